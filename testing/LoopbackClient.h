// A plain POSIX TCP client for tests of servers on the loopback interface: sends bytes, reads
// CR LF lines with a time-out, and sees when the server closes. Also a free port to listen on
// and the count of this process's open descriptors.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "OS.h"

namespace testing_support {

constexpr uint32_t loopbackNumber = 0x7f000001;

// A port nothing listens on now, picked by the system; the caller listens on it soon after.
inline uint16_t freePort() {
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(loopbackNumber);
    bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    close(descriptor);
    return ntohs(address.sin_port);
}

// Entries of /proc/self/fd, the one that lists them excluded.
inline int openDescriptors() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.')
                count++;
        }
        closedir(folder);
        count--;
    }
    return count;
}

class LoopbackClient {
public:
    LoopbackClient() = default;
    // Connects, retrying while nothing listens yet (a server that is still starting), for up
    // to timeout microseconds.
    explicit LoopbackClient(uint16_t port, bigtime_t timeout = 20000000) {
        const bigtime_t deadline = system_time() + timeout;
        while (!connectTo(port) && system_time() < deadline)
            snooze(10000);
    }
    ~LoopbackClient() { closeNow(); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // One try.
    bool connectTo(uint16_t port) {
        closeNow();
        descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(loopbackNumber);
        connected =
            connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        return connected;
    }
    bool isConnected() const { return connected; }

    bool send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t sent =
                ::send(descriptor, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }
    bool sendLine(const std::string& text) { return send(text + "\r\n"); }

    // The next line without its CR LF; nullopt when none came within timeout microseconds or
    // the server closed first (closedByPeer tells which).
    std::optional<std::string> readLine(bigtime_t timeout = 20000000) {
        const bigtime_t deadline = system_time() + timeout;
        for (;;) {
            size_t end = pending.find("\r\n");
            if (end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                return line;
            }
            if (!receiveSome(deadline))
                return std::nullopt;
        }
    }
    // Lines up to and including one that is exactly last.
    std::string readUntil(const std::string& last, bigtime_t timeout = 20000000) {
        std::string text;
        while (std::optional<std::string> line = readLine(timeout)) {
            text += *line + "\r\n";
            if (*line == last)
                break;
        }
        return text;
    }
    // An SMTP reply: its lines up to one whose code is followed by a blank, joined by CR LF;
    // "(closed)" is appended when the server closed (or was silent) first.
    std::string smtpReply(bigtime_t timeout = 20000000) {
        std::string text;
        while (std::optional<std::string> line = readLine(timeout)) {
            text += *line;
            if (line->size() < 4 || (*line)[3] != '-')
                return text;
            text += "\r\n";
        }
        return text + "(closed)";
    }
    std::string smtpCommand(const std::string& line, bigtime_t timeout = 20000000) {
        sendLine(line);
        return smtpReply(timeout);
    }
    // True once the server closed the connection (within timeout); bytes that come first are
    // kept for readLine.
    bool waitClosed(bigtime_t timeout = 20000000) {
        const bigtime_t deadline = system_time() + timeout;
        while (!closedByPeer) {
            if (!receiveSome(deadline))
                return closedByPeer;
        }
        return true;
    }
    // True when nothing at all arrived within timeout and the connection is still open.
    bool staysSilent(bigtime_t timeout) {
        size_t before = pending.size();
        receiveSome(system_time() + timeout);
        return pending.size() == before && !closedByPeer;
    }
    bool closed() const { return closedByPeer; }
    const std::string& unread() const { return pending; }

    void closeNow() {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        connected = false;
    }
    int socketDescriptor() const { return descriptor; }

private:
    // One receive within the deadline; false on time-out or when the server closed.
    bool receiveSome(bigtime_t deadline) {
        if (descriptor < 0 || closedByPeer)
            return false;
        pollfd entry = {descriptor, POLLIN, 0};
        bigtime_t left = deadline - system_time();
        int milliseconds = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
        int ready = poll(&entry, 1, milliseconds);
        if (ready <= 0)
            return false;
        char chunk[65536];
        ssize_t got = recv(descriptor, chunk, sizeof chunk, 0);
        if (got <= 0) {
            closedByPeer = true;
            return false;
        }
        pending.append(chunk, static_cast<size_t>(got));
        return true;
    }

    int descriptor = -1;
    bool connected = false;
    bool closedByPeer = false;
    std::string pending;
};

} // namespace testing_support
