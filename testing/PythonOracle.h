// Runs a Python script as a reference implementation for table tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "CommandOutput.h"

namespace testing_support {

// Runs script with input on standard input and returns its standard output; sets ok to false
// when Python could not run or exited non-zero.
inline std::string runPython(const std::string& script, const std::string& input, bool& ok) {
    char scriptPath[] = "/tmp/kessaly-oracle-XXXXXX";
    char inputPath[] = "/tmp/kessaly-oracle-in-XXXXXX";
    int scriptFd = mkstemp(scriptPath);
    int inputFd = mkstemp(inputPath);
    ok = false;
    if (scriptFd < 0 || inputFd < 0)
        return {};
    close(scriptFd);
    close(inputFd);
    std::ofstream(scriptPath, std::ios::binary) << script;
    std::ofstream(inputPath, std::ios::binary) << input;

    const char* python = std::getenv("KESSALY_PYTHON");
    std::string command =
        std::string(python != nullptr ? python : "python3") + " " + scriptPath + " < " + inputPath;
    std::string output = commandOutput(command, ok);
    unlink(scriptPath);
    unlink(inputPath);
    return output;
}

} // namespace testing_support
