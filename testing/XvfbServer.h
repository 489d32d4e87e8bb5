// A virtual X server of a test's own: started on a free display number it reports, ended (and
// waited for) when the object goes or stop is called. It dies with the test process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_support {

class XvfbServer {
public:
    // Without sharedMemory the server offers no MIT-SHM.
    explicit XvfbServer(bool sharedMemory = true) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        std::string fd = std::to_string(ends[1]);
        const char* argv[] = {"Xvfb",      "-displayfd", fd.c_str(),
                              "-screen",   "0",          "1024x768x24",
                              "-nolisten", "tcp",        sharedMemory ? "+extension" : "-extension",
                              "MIT-SHM",   nullptr};
        pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls until exec.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            fcntl(ends[1], F_SETFD, 0);
            int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execvp("Xvfb", const_cast<char* const*>(argv));
            _exit(127);
        }
        close(ends[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd wait{ends[0], POLLIN, 0};
        while (pid > 0 && poll(&wait, 1, kStartTimeoutMs) > 0) {
            char c;
            if (read(ends[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(ends[0]);
        if (!number.empty())
            name = ":" + number;
        else
            stop();
    }
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return name; }

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

private:
    static constexpr int kStartTimeoutMs = 20000;

    pid_t pid = -1;
    std::string name;
};

} // namespace testing_support
