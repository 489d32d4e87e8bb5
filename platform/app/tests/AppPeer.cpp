// A small application for the tests that need a second process: it echoes 'ECHO' messages to
// the signature they name and notes its life, line by line, in the file KESSALY_PEER_LOG.
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

#include "BApplication.h"
#include "BMessage.h"
#include "BMessenger.h"

namespace {

constexpr const char* kDefaultSignature = "application/x-vnd.Kessaly-test-peer";
constexpr bigtime_t kReplyTimeout = 5000000;

void note(const std::string& line) {
    const char* path = getenv("KESSALY_PEER_LOG");
    if (path == NULL || path[0] == '\0')
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::string text = line + "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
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
