// Fixtures of the storage tests: a fresh boot volume per test and a second process to share it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BNode.h"
#include "TemporaryVolume.h"
#include "TypeConstants.h"

extern char** environ;

namespace storage_testing {

// Creates (or replaces) a file with the content; false on failure.
inline bool writeFile(const std::string& path, const std::string& content = std::string()) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    close(fd);
    return ok;
}

// Writes a string attribute with its NUL.
inline ssize_t writeString(BNode& node, const char* name, const std::string& value) {
    return node.WriteAttr(name, B_STRING_TYPE, 0, value.c_str(), value.size() + 1);
}

// The whole value of an attribute as bytes, or an empty optional-like marker via ok.
inline std::string readValue(const BNode& node, const char* name, bool* ok = nullptr) {
    attr_info info;
    if (node.GetAttrInfo(name, &info) != B_OK) {
        if (ok != nullptr)
            *ok = false;
        return std::string();
    }
    std::string value(static_cast<size_t>(info.size), '\0');
    ssize_t length = node.ReadAttr(name, info.type, 0, value.data(), value.size());
    if (ok != nullptr)
        *ok = length == info.size;
    if (length >= 0)
        value.resize(static_cast<size_t>(length));
    return value;
}

// Starts the helper program with the arguments (the volume comes from the environment);
// its standard output goes to outputFd when that is not negative.
inline pid_t startHelper(const std::vector<std::string>& arguments, int outputFd = -1) {
    std::vector<std::string> all = {STORAGE_TEST_HELPER};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The helper's exit status (-1 when it did not exit normally).
inline int waitHelper(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs the helper to its end; its standard output goes to output.
inline int runHelper(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = startHelper(arguments, pipeFds[1]);
    close(pipeFds[1]);
    std::string collected;
    char buffer[4096];
    ssize_t length;
    while ((length = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
        collected.append(buffer, static_cast<size_t>(length));
    close(pipeFds[0]);
    if (output != nullptr)
        *output = collected;
    return waitHelper(pid);
}

} // namespace storage_testing
