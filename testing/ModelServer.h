// A model server of testing/fake_servers (fake_pop3.py, fake_nntp.py) run for a test: its
// JSON configuration in a scratch folder (read anew for every connection), its port, and the
// byte transcripts of its connections.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ScratchFolder.h"
#include "TestFiles.h"

namespace testing_support {

class ModelServer {
public:
    // script: a path of fake_servers; configuration: the JSON text (its "transcripts" key is
    // added by the fixture, pointing into its folder).
    ModelServer(const std::string& script, const std::string& configuration) {
        configure(configuration);
        int output[2];
        if (pipe(output) != 0)
            return;
        const char* python = std::getenv("KESSALY_PYTHON");
        std::string interpreter = python != nullptr ? python : "python3";
        std::string configPath = folder.path("config.json");
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            dup2(output[1], STDOUT_FILENO);
            close(output[0]);
            close(output[1]);
            execlp(interpreter.c_str(), interpreter.c_str(), script.c_str(), configPath.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(output[1]);
        if (pid < 0) {
            close(output[0]);
            return;
        }
        setpgid(pid, pid);
        FILE* stream = fdopen(output[0], "r");
        if (stream == nullptr || fscanf(stream, "%hu", &listenPort) != 1)
            listenPort = 0;
        if (stream != nullptr)
            fclose(stream);
    }
    ~ModelServer() {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ModelServer(const ModelServer&) = delete;
    ModelServer& operator=(const ModelServer&) = delete;

    // 0 when the server did not start.
    uint16_t port() const { return listenPort; }
    // Replaces the configuration; connections made from now on read it. The JSON text must be
    // an object.
    void configure(const std::string& configuration) {
        std::string text = configuration;
        size_t open = text.find('{');
        if (open != std::string::npos) {
            bool empty = text[text.find_first_not_of(" \n", open + 1)] == '}';
            text.insert(open + 1, "\"transcripts\": \"" + folder.path("transcripts") + "\"" +
                                      (empty ? "" : ", "));
        }
        std::string temporary = folder.path("config.json.new");
        std::ofstream(temporary, std::ios::binary) << text;
        std::rename(temporary.c_str(), folder.path("config.json").c_str());
    }
    // What connection number (from 1) sent ("in") or received ("out"); "" when there was none.
    std::string transcript(int number, const char* direction = "in") const {
        return readFile(folder.path("transcripts/" + std::to_string(number) + "." + direction));
    }
    // The connections made so far.
    int connections() const {
        int count = 0;
        while (access(folder.path("transcripts/" + std::to_string(count + 1) + ".in").c_str(),
                      F_OK) == 0)
            count++;
        return count;
    }
    // Every byte the clients sent, connection after connection.
    std::string allReceived() const {
        std::string all;
        for (int number = 1; number <= connections(); number++)
            all += transcript(number);
        return all;
    }
    std::string path(const std::string& relative) const { return folder.path(relative); }

private:
    ScratchFolder folder{"kessaly-model"};
    pid_t pid = -1;
    uint16_t listenPort = 0;
};

} // namespace testing_support
