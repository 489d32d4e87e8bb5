// Fixtures of the application tests: a fresh volume root per test, peer processes started
// from the app_peer program, and an application whose loop runs in a thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ApplicationPort.h"
#include "BApplication.h"
#include "BMessage.h"
#include "BMessageFilter.h"
#include "BRoster.h"
#include "OS.h"
#include "ScratchFolder.h"
#include "TestFiles.h"

extern char** environ;

namespace application_testing {

constexpr const char* kPeerSignature = "application/x-vnd.Kessaly-test-peer";
constexpr const char* kClientSignature = "application/x-vnd.Kessaly-test-client";
// What the peer sends back for 'ECHO', and the field naming where to.
constexpr uint32 kEcho = 'ECHO';
constexpr uint32 kEchoReply = 'ECHR';
constexpr const char* kReplyToField = "replyTo";

using testing_support::kLongWait;
using testing_support::readFile;
using testing_support::waitUntil;
constexpr auto kLongWaitChrono = std::chrono::microseconds(kLongWait);

inline bool writeFile(const std::string& path, const std::string& content, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    close(fd);
    return ok && chmod(path.c_str(), mode) == 0;
}

// A fresh KESSALY_ROOT (and no KESSALY_APP_TABLE) for one test; both are restored and the
// folder removed afterwards. Also kills a test peer the test left running.
class TemporaryRoot {
public:
    TemporaryRoot() : volume("kessaly-app") {
        const char* table = getenv("KESSALY_APP_TABLE");
        hadTable = table != NULL;
        if (hadTable)
            savedTable = table;
        unsetenv("KESSALY_APP_TABLE");
    }

    ~TemporaryRoot() {
        team_id leftOver = be_roster->TeamFor(kPeerSignature);
        if (leftOver > 0 && leftOver != getpid())
            kill(leftOver, SIGKILL);
        if (hadTable)
            setenv("KESSALY_APP_TABLE", savedTable.c_str(), 1);
        else
            unsetenv("KESSALY_APP_TABLE");
    }

    TemporaryRoot(const TemporaryRoot&) = delete;
    TemporaryRoot& operator=(const TemporaryRoot&) = delete;

    const std::string& path() const { return volume.root(); }

private:
    testing_support::ScratchVolume volume; // the root, and KESSALY_ROOT while it lives
    std::string savedTable;
    bool hadTable = false;
};

// An app_peer process started directly, with the environment of this one plus the given
// variables. Killed, if still running, when the object goes.
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, NULL, 0);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool start(const char* signature, const std::string& logPath = std::string()) {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != NULL; entry++) {
            std::string variable = *entry;
            if (variable.rfind("KESSALY_PEER_", 0) != 0)
                variables.push_back(variable);
        }
        variables.push_back(std::string("KESSALY_PEER_SIGNATURE=") + signature);
        if (!logPath.empty())
            variables.push_back("KESSALY_PEER_LOG=" + logPath);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(NULL);
        char* arguments[] = {const_cast<char*>(APP_PEER_PATH), NULL};
        pid_t started;
        if (posix_spawn(&started, APP_PEER_PATH, NULL, NULL, arguments, envp.data()) != 0)
            return false;
        child = started;
        return true;
    }

    // Starts the peer and waits until the roster finds it running as this process.
    bool startRunning(const char* signature, const std::string& logPath = std::string()) {
        return start(signature, logPath) &&
               waitUntil([&] { return be_roster->TeamFor(signature) == child; });
    }

    pid_t pid() const { return child; }

    // Stops the process with SIGSTOP and waits until every thread of it stopped: the signal
    // alone takes effect some time after kill returns.
    bool stop() {
        if (kill(child, SIGSTOP) != 0)
            return false;
        for (;;) {
            int status;
            pid_t changed = waitpid(child, &status, WUNTRACED);
            if (changed == child)
                return WIFSTOPPED(status);
            if (changed < 0 && errno != EINTR)
                return false;
        }
    }

    // True once the process ended within timeout, its wait status in *status.
    bool waitForExit(int* status, bigtime_t timeout = kLongWait) {
        bool ended = waitUntil(
            [&] {
                pid_t done = waitpid(child, status, WNOHANG);
                return done == child || (done < 0 && errno != EINTR);
            },
            timeout);
        if (ended)
            child = -1;
        return ended;
    }

private:
    pid_t child = -1;
};

// An application that records the messages it receives and whether they came from another
// process. Its loop runs in a thread of its own between startLoop() and the destructor.
class RecordingApplication : public BApplication {
public:
    struct Received {
        BMessage message;
        bool remote;
    };

    explicit RecordingApplication(const char* signature, status_t* error)
        : BApplication(signature, error) {
        AddCommonFilter(new BMessageFilter(B_ANY_DELIVERY, B_REMOTE_SOURCE, markRemote));
    }

    ~RecordingApplication() override {
        if (loop.joinable()) {
            Quit();
            loop.join();
        }
    }

    void startLoop() {
        // The constructing thread holds the lock; the loop thread starts once it is free.
        Unlock();
        loop = std::thread([this] { Run(); });
    }

    void MessageReceived(BMessage* message) override {
        bool remote = message->HasBool(kRemoteMark);
        message->RemoveName(kRemoteMark);
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back({*message, remote});
        changed.notify_all();
    }

    // The first message of that code, waiting for it as long as it takes.
    bool waitFor(uint32 what, Received* found) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kLongWaitChrono, [&] {
            for (const Received& entry : received) {
                if (entry.message.what == what) {
                    *found = entry;
                    return true;
                }
            }
            return false;
        });
    }

    size_t count(uint32 what) {
        std::lock_guard<std::mutex> lock(mutex);
        size_t total = 0;
        for (const Received& entry : received)
            total += entry.message.what == what ? 1 : 0;
        return total;
    }

private:
    static constexpr const char* kRemoteMark = "test:remote";

    static filter_result markRemote(BMessage* message, BHandler**, BMessageFilter*) {
        message->AddBool(kRemoteMark, true);
        return B_DISPATCH_MESSAGE;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Received> received; // guarded by mutex
    std::thread loop;
};

// The socket address of the application of signature.
inline bool socketAddress(const char* signature, sockaddr_un* address) {
    std::string path;
    if (application_port::socketPathFor(signature, &path) != B_OK)
        return false;
    *address = {};
    address->sun_family = AF_UNIX;
    memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket bound at the signature's address, in a runtime folder made as an application makes
// it, or -1.
inline int bindRaw(const char* signature) {
    std::string folder;
    sockaddr_un address;
    if (application_port::makeRuntimeFolder(&folder) != B_OK || !socketAddress(signature, &address))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A socket file at the signature's address that nobody listens on, as a crashed application
// leaves behind.
inline bool makeStaleSocket(const char* signature) {
    int fd = bindRaw(signature);
    if (fd < 0)
        return false;
    close(fd);
    std::string path;
    struct stat info;
    return application_port::socketPathFor(signature, &path) == B_OK &&
           stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A plain client socket connected to the application of signature, or -1.
inline int connectRaw(const char* signature) {
    sockaddr_un address;
    if (!socketAddress(signature, &address))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    timeval limit = {20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    return fd;
}

inline std::string frameHeader(uint32 magic, uint32 kind, uint32 length) {
    uint32 fields[3] = {magic, kind, length};
    return std::string(reinterpret_cast<const char*>(fields), sizeof(fields));
}

// Reads one whole frame from a raw socket: false when the peer closed or time ran out first.
inline bool readRawFrame(int fd, uint32* kind, std::string* payload) {
    auto readExactly = [fd](char* data, size_t size) {
        while (size > 0) {
            ssize_t got = recv(fd, data, size, 0);
            if (got <= 0)
                return false;
            data += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    };
    uint32 header[3];
    if (!readExactly(reinterpret_cast<char*>(header), sizeof(header)) ||
        header[0] != application_port::kFrameMagic || header[2] > 65536)
        return false;
    payload->resize(header[2]);
    if (!readExactly(payload->data(), header[2]))
        return false;
    *kind = header[1];
    return true;
}

// True when the peer closes the raw socket without sending anything more.
inline bool closesWithoutReply(int fd) {
    char byte;
    return recv(fd, &byte, 1, 0) == 0;
}

} // namespace application_testing
