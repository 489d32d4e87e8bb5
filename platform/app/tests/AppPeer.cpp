// A small application for the tests that need a second process: it echoes 'ECHO' messages to
// the signature they name and notes its life, line by line, in the file KESSALY_PEER_LOG.
#include <cstdlib>
#include <map>
#include <string>

#include "BApplication.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "PeerLog.h"

namespace {

constexpr const char* kDefaultSignature = "application/x-vnd.Kessaly-test-peer";
constexpr bigtime_t kReplyTimeout = 5000000;

void note(const std::string& line) {
    testing_support::appendPeerLogLine("KESSALY_PEER_LOG", line);
}

std::string codeText(uint32 what) {
    char text[5] = {char(what >> 24), char(what >> 16), char(what >> 8), char(what), '\0'};
    return text;
}

class Peer : public BApplication {
public:
    explicit Peer(const char* signature) : BApplication(signature) {}

    void ReadyToRun() override { note("ready"); }

    bool QuitRequested() override {
        note("quit-requested");
        return BApplication::QuitRequested();
    }

    void MessageReceived(BMessage* message) override {
        note("message " + codeText(message->what));
        if (message->what != 'ECHO') {
            BApplication::MessageReceived(message);
            return;
        }
        const char* replyTo;
        if (message->FindString("replyTo", &replyTo) != B_OK)
            return;
        BMessage reply(*message);
        reply.what = 'ECHR';
        // One connection per sender, kept: the benchmarks echo many times.
        BMessenger& messenger = senders[replyTo];
        if (!messenger.IsValid())
            messenger = BMessenger(replyTo);
        if (messenger.SendMessage(&reply, NULL, kReplyTimeout) != B_OK)
            note("reply failed");
    }

private:
    std::map<std::string, BMessenger> senders;
};

} // namespace

int main() {
    const char* signature = getenv("KESSALY_PEER_SIGNATURE");
    if (signature == NULL || signature[0] == '\0')
        signature = kDefaultSignature;
    {
        // Exits with status 1 when the signature is already running.
        Peer peer(signature);
        peer.Run();
    }
    note("ended");
    return 0;
}
