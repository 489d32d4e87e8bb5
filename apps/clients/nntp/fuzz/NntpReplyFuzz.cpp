// libFuzzer target: the NNTP protocol layer logging in, posting, changing group and fetching
// from a server whose every byte is the fuzzer's input. Whatever the bytes, each step must end
// with a result code, without hanging, reading past what it holds or growing without bound.
#include <cstddef>
#include <cstdint>

#include "FuzzedPeer.h"
#include "mMessage822.h"
#include "npNNTPClient.h"

namespace {

// At most this many articles are stepped to, whatever numbers the input gives.
constexpr int kArticlesTried = 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::talkToInput(data, size, [](sSocket& socket) {
        npNNTPClient::Configuration configuration;
        configuration.host = fuzzing::ownedCopy("127.0.0.1");
        configuration.userName = fuzzing::ownedCopy("fuzz");
        configuration.password = fuzzing::ownedCopy("secret");
        configuration.autoConnect = false;
        npNNTPClient layer(&configuration);
        if (layer.OpenSession(&socket) != 0)
            return;
        mMessage822 article;
        for (const char* line : {"Newsgroups: misc.test", "Subject: fuzz", "", "body", ".dot"})
            article.AddLine(line);
        layer.SendMessage(&socket, &article);
        uint64 count = 0;
        uint64 first = 0;
        uint64 last = 0;
        if (layer.ChangeGroup(&socket, "misc.test", &count, &first, &last) != 0)
            return;
        layer.IgnoreMessage(&socket, first);
        for (int step = 0; step < kArticlesTried; step++) {
            uint64 number = 0;
            if (layer.GetNextMessageNumber(&socket, &number) != 0)
                break;
            mMessage822 fetched;
            layer.ReceiveMessage(&socket, number, &fetched);
        }
        layer.CloseSession(&socket);
    });
    return 0;
}
