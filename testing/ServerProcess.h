// A server program run by a test in a process of its own: its environment, limits and
// preloaded libraries set by the test, its standard output and error caught in files, and its
// end awaited with its exit status.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OS.h"
#include "ScratchFolder.h"
#include "TestFiles.h"

namespace testing_support {

class ServerProcess {
public:
    explicit ServerProcess(std::string program) : program(std::move(program)) {}
    // A process still running is killed with its whole process group, so a script's servers
    // do not outlive a test that failed before stopping it.
    ~ServerProcess() {
        if (pid > 0) {
            if (kill(-pid, SIGKILL) != 0)
                kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Set before start; the test's own environment is inherited otherwise.
    void setEnvironment(const std::string& name, const std::string& value) {
        environment[name] = value;
    }
    void setFileSizeLimit(rlim_t bytes) { fileSizeLimit = bytes; }

    bool start() {
        // Everything the child needs is made before the fork: between fork and exec it may
        // only make async-signal-safe calls, as other threads of the test may hold locks.
        std::vector<std::string> entries;
        for (char** entry = environ; *entry != nullptr; entry++) {
            std::string text(*entry);
            if (environment.count(text.substr(0, text.find('='))) == 0)
                entries.push_back(text);
        }
        for (const auto& [name, value] : environment)
            entries.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        char* argv[] = {program.data(), nullptr};
        const std::string output = folder.path("stdout");
        const std::string errors = folder.path("stderr");
        const bool limited = fileSizeLimit.has_value();
        const rlimit limit = {limited ? *fileSizeLimit : 0, limited ? *fileSizeLimit : 0};
        pid = fork();
        if (pid > 0) {
            // Also here, so the group exists whichever of the two runs first.
            setpgid(pid, pid);
            return true;
        }
        if (pid < 0)
            return false;
        // A process group of its own, led by the child.
        setpgid(0, 0);
        if (limited)
            setrlimit(RLIMIT_FSIZE, &limit);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    // Sends the signal and waits up to timeout microseconds for the end; the exit status, or
    // nullopt when it did not end or ended by a signal.
    std::optional<int> stop(int signal = SIGTERM, bigtime_t timeout = kLongWait) {
        if (pid <= 0)
            return std::nullopt;
        kill(pid, signal);
        return waitForExit(timeout);
    }
    std::optional<int> waitForExit(bigtime_t timeout = kLongWait) {
        const bigtime_t deadline = system_time() + timeout;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (system_time() >= deadline)
                return std::nullopt;
            snooze(10000);
        }
        pid = -1;
        if (!WIFEXITED(status))
            return std::nullopt;
        return WEXITSTATUS(status);
    }
    std::string output() const { return readFile(folder.path("stdout")); }
    std::string errors() const { return readFile(folder.path("stderr")); }
    pid_t processID() const { return pid; }

private:
    std::string program;
    std::map<std::string, std::string> environment;
    std::optional<rlim_t> fileSizeLimit;
    ScratchFolder folder{"kessaly-process"};
    pid_t pid = -1;
};

} // namespace testing_support
