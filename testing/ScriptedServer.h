// The scripted line-protocol server (fake_servers/scripted_server.py) run by a test: the
// script of each connection given as JSON text, the port it listens on, the bytes each
// connection received, and whether every step ran.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "OS.h"
#include "ScratchFolder.h"
#include "TestFiles.h"

namespace testing_support {

// Script steps as JSON texts, for building a connection's list.
inline std::string jsonText(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char digits[] = "0123456789abcdef";
            quoted += "\\u00";
            quoted += digits[c >> 4];
            quoted += digits[c & 15];
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}
inline std::string sendStep(const std::string& line) {
    return "{\"send\": " + jsonText(line) + "}";
}
inline std::string expectStep(const std::string& line) {
    return "{\"expect\": " + jsonText(line) + "}";
}
// A connection's list of steps.
inline std::string steps(const std::vector<std::string>& list) {
    std::string text = "[";
    for (size_t index = 0; index < list.size(); index++)
        text += (index ? ", " : "") + list[index];
    return text + "]";
}

class ScriptedServer {
public:
    ScriptedServer() {}
    ~ScriptedServer() { stop(); }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // Starts the server on connections (one JSON list of steps per connection, in accept
    // order) and waits for its port; false when it did not come up.
    bool start(const std::vector<std::string>& connections) {
        std::string text = "[";
        for (size_t index = 0; index < connections.size(); index++)
            text += (index ? ",\n" : "") + connections[index];
        text += "]";
        std::ofstream(folder.path("script.json"), std::ios::binary) << text;
        const char* python = getenv("KESSALY_PYTHON");
        std::string interpreter = python != nullptr ? python : "/usr/bin/python3";
        std::string script = KESSALY_SCRIPTED_SERVER;
        std::string scriptFile = folder.path("script.json");
        std::string records = recordFolder();
        std::vector<char*> arguments = {interpreter.data(), script.data(), scriptFile.data(),
                                        records.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, folder.path("stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, folder.path("stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        int spawned = posix_spawn(&pid, interpreter.c_str(), &actions, &attributes,
                                  arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            pid = -1;
            return false;
        }
        return waitUntil([&] {
            std::string output = readFile(folder.path("stdout"));
            if (output.find('\n') == std::string::npos)
                return false;
            listenPort = static_cast<uint16>(std::stoi(output));
            return true;
        });
    }
    uint16 port() const { return listenPort; }

    // Every byte connection number (from 0) received so far.
    std::string received(int connection) const {
        return readFile(recordFolder() + "/connection-" + std::to_string(connection));
    }
    // Whether connection number (from 0) was accepted.
    bool connected(int connection) const {
        return access((recordFolder() + "/connection-" + std::to_string(connection)).c_str(),
                      F_OK) == 0;
    }
    // Whether the connection's script has run through.
    bool done(int connection) const {
        return access(
                   (recordFolder() + "/connection-" + std::to_string(connection) + ".done").c_str(),
                   F_OK) == 0;
    }
    // The reason of the first mismatch, empty while there is none.
    std::string failure() const { return readFile(recordFolder() + "/failure"); }
    // Whether the server ran into a mismatch and ended.
    bool failed() const { return !failure().empty(); }
    // A path in the test's folder, for waitFile and expectData steps.
    std::string path(const std::string& name) const { return folder.path(name); }

    // Whether the server has ended by itself (its status is then kept for stop).
    bool exited() {
        if (pid <= 0)
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid)
            return false;
        exitStatus = WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        pid = -1;
        return true;
    }
    // Ends the server and its group; its exit status when it ended by itself (1 after a
    // mismatch), nullopt when it had to be stopped.
    std::optional<int> stop() {
        if (exited())
            return exitStatus;
        int status = 0;
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return exitStatus;
    }

private:
    std::string recordFolder() const { return folder.path("records"); }

    ScratchFolder folder{"kessaly-scripted"};
    pid_t pid = -1;
    uint16 listenPort = 0;
    std::optional<int> exitStatus;
};

} // namespace testing_support
