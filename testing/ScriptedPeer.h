// A loopback server for exact protocol dialogues inside a test: each accepted connection plays
// the next script of sends, reads and closes, and every byte it received is kept.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackClient.h"

namespace testing_support {

class ScriptedPeer {
public:
    struct Step {
        enum Kind { Send, SendRaw, Read, Close };
        Kind kind;
        std::string text;
    };
    using Script = std::vector<Step>;

    static Step send(const std::string& line) { return {Step::Send, line}; }
    static Step sendRaw(const std::string& bytes) { return {Step::SendRaw, bytes}; }
    // Waits for one line from the client.
    static Step read() { return {Step::Read, ""}; }
    static Step close() { return {Step::Close, ""}; }

    // One script per connection, in the order they come; a connection past the last script
    // is closed at once. After its script a connection reads until the client closes.
    explicit ScriptedPeer(std::vector<Script> scripts) : scripts(std::move(scripts)) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(loopbackNumber);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener, 8) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            listenPort = ntohs(address.sin_port);
        worker = std::thread([this] { serve(); });
    }
    ~ScriptedPeer() {
        stopping = true;
        worker.join();
        ::close(listener);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    uint16_t port() const { return listenPort; }
    // Every byte received on every connection, in order.
    std::string received() const {
        std::lock_guard<std::mutex> lock(receivedLock);
        return bytes;
    }
    int connections() const { return accepted; }

private:
    static constexpr int kPollMilliseconds = 20;

    // Waits for readability until stopping; false when stopping came first.
    bool waitReadable(int descriptor) {
        while (!stopping) {
            pollfd entry = {descriptor, POLLIN, 0};
            if (poll(&entry, 1, kPollMilliseconds) > 0)
                return true;
        }
        return false;
    }

    void serve() {
        while (waitReadable(listener)) {
            int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            size_t index = static_cast<size_t>(accepted++);
            if (index < scripts.size())
                play(connection, scripts[index]);
            ::close(connection);
        }
    }

    // Reads into pending until a line end or the peer's close; false on close.
    bool readLine(int connection, std::string& pending) {
        for (;;) {
            size_t end = pending.find("\r\n");
            if (end != std::string::npos) {
                pending.erase(0, end + 2);
                return true;
            }
            if (!waitReadable(connection))
                return false;
            char chunk[65536];
            ssize_t got = recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            pending.append(chunk, static_cast<size_t>(got));
            std::lock_guard<std::mutex> lock(receivedLock);
            bytes.append(chunk, static_cast<size_t>(got));
        }
    }

    void play(int connection, const Script& script) {
        std::string pending;
        for (const Step& step : script) {
            switch (step.kind) {
            case Step::Send: {
                std::string line = step.text + "\r\n";
                ::send(connection, line.data(), line.size(), MSG_NOSIGNAL);
                break;
            }
            case Step::SendRaw:
                ::send(connection, step.text.data(), step.text.size(), MSG_NOSIGNAL);
                break;
            case Step::Read:
                if (!readLine(connection, pending))
                    return;
                break;
            case Step::Close:
                return;
            }
        }
        while (readLine(connection, pending)) {
        }
    }

    std::vector<Script> scripts;
    int listener = -1;
    uint16_t listenPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    mutable std::mutex receivedLock;
    std::string bytes; // receivedLock
    std::thread worker;
};

} // namespace testing_support
