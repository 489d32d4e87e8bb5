// libFuzzer target: the POP3 protocol layer fetching and deleting from a server whose every
// byte is the fuzzer's input. Whatever the bytes, each step must end with a result code,
// without hanging, reading past what it holds or growing without bound.
#include <cstddef>
#include <cstdint>

#include "FuzzedPeer.h"
#include "mMessage822.h"
#include "npPOP3Client.h"

namespace {

// At most this many messages are fetched, whatever count the input claims.
constexpr uint64 kMessagesTried = 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::talkToInput(data, size, [](sSocket& socket) {
        npPOP3Client::Configuration configuration;
        configuration.userName = fuzzing::ownedCopy("fuzz");
        configuration.password = fuzzing::ownedCopy("secret");
        configuration.serverAddress = fuzzing::ownedCopy("127.0.0.1");
        configuration.domainName = fuzzing::ownedCopy("fuzz.client");
        configuration.autoConnect = false;
        npPOP3Client layer(&configuration);
        if (layer.OpenSession(&socket) != 0)
            return;
        uint64 count = 0;
        uint64 total = 0;
        layer.GetMailboxStatus(&socket, &count, &total);
        for (uint64 number = 1; number <= count && number <= kMessagesTried; number++) {
            uint64 listed = 0;
            layer.GetMessageListing(&socket, number, &listed);
            mMessage822 message;
            if (layer.ReceiveMessage(&socket, number, &message) == 0)
                layer.DeleteMessage(&socket, number);
        }
        layer.CloseSession(&socket);
    });
    return 0;
}
