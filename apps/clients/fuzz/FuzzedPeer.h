// For the protocol layers' fuzzers: a peer whose every byte is the fuzzer's input, delivered
// over a socket pair and then closed, while the layer under test talks to it.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include "sSocket.h"

namespace fuzzing {

// The peer's side: writes the input, then reads and discards what the client sends until it
// closes.
inline void serveInput(int descriptor, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t sent = send(descriptor, data + done, size - done, MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        done += static_cast<size_t>(sent);
    }
    shutdown(descriptor, SHUT_WR);
    char sink[4096];
    while (recv(descriptor, sink, sizeof(sink), 0) > 0) {
    }
    close(descriptor);
}

// Runs talk(socket) on a connected socket with a 1 s time-out whose peer serves the input;
// the socket is dropped afterwards and the peer joined.
template <typename Talk> void talkToInput(const uint8_t* data, size_t size, Talk talk) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    std::thread peer(serveInput, pair[1], data, size);
    {
        sockaddr_in address;
        memset(&address, 0, sizeof(address));
        sSocket socket(pair[0], address, 0);
        socket.setTimeOut(1);
        talk(socket);
        socket.dropConnection();
    }
    peer.join();
}

// A copy of text in memory of new[], as the layers' configurations own their strings.
inline char* ownedCopy(const char* text) {
    char* copy = new char[strlen(text) + 1];
    strcpy(copy, text);
    return copy;
}

} // namespace fuzzing
