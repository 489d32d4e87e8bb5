// Runs a shell command for a test and collects what it writes to standard output.
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

// The standard output of command; ok is false when it could not run or exited non-zero.
inline std::string commandOutput(const std::string& command, bool& ok) {
    std::string output;
    ok = false;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        ok = pclose(pipe) == 0;
    }
    return output;
}

} // namespace testing_support
