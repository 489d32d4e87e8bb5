// libFuzzer target: the SMTP protocol layer sending one message to a server whose every byte
// is the fuzzer's input. Whatever the bytes, the layer must end with a result code, without
// hanging or touching memory it does not own.
#include <cstddef>
#include <cstdint>

#include "FuzzedPeer.h"
#include "mMessage822.h"
#include "npSMTPClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::talkToInput(data, size, [](sSocket& socket) {
        npSMTPClient::Configuration configuration;
        configuration.address = fuzzing::ownedCopy("127.0.0.1");
        configuration.domainName = fuzzing::ownedCopy("fuzz.client");
        npSMTPClient layer(&configuration);
        mMessage822 message;
        for (const char* line : {"From: A <a@example.com>", "Subject: fuzz", "", "body", ".dot"})
            message.AddLine(line);
        message.AddRecipient("one@example.com");
        message.AddRecipient("two@example.com");
        // A second message on what is left of the session, or on a failed reconnect.
        for (int round = 0; round < 2; round++)
            layer.SendMessage(&socket, &message);
    });
    return 0;
}
