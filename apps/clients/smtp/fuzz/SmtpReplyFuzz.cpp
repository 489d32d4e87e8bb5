// libFuzzer target: the SMTP protocol layer sending one message to a server whose every byte
// is the fuzzer's input, delivered over a socket pair and then closed. Whatever the bytes, the
// layer must end with a result code, without hanging or touching memory it does not own.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include "mMessage822.h"
#include "npSMTPClient.h"
#include "sSocket.h"

namespace {

// The server side: writes the input, then reads and discards what the client sends until it
// closes.
void serve(int descriptor, const uint8_t* data, size_t size) {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    std::thread server(serve, pair[1], data, size);
    {
        sockaddr_in peer;
        memset(&peer, 0, sizeof(peer));
        sSocket socket(pair[0], peer, 0);
        socket.setTimeOut(1);
        npSMTPClient::Configuration configuration;
        configuration.address = new char[10];
        memcpy(configuration.address, "127.0.0.1", 10);
        configuration.domainName = new char[12];
        memcpy(configuration.domainName, "fuzz.client", 12);
        npSMTPClient layer(&configuration);
        mMessage822 message;
        for (const char* line : {"From: A <a@example.com>", "Subject: fuzz", "", "body", ".dot"})
            message.AddLine(line);
        message.AddRecipient("one@example.com");
        message.AddRecipient("two@example.com");
        // A second message on what is left of the session, or on a failed reconnect.
        for (int round = 0; round < 2; round++)
            layer.SendMessage(&socket, &message);
        socket.dropConnection();
    }
    server.join();
    return 0;
}
