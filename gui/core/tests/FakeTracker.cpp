// A stand-in for the mouse tracking application in the mouse-input tests: an application of its
// signature that notes its start and every registration ('fMAA') and deregistration ('fMRA')
// with its "Target", one line each, in the file KESSALY_FAKE_TRACKER_LOG. A 'tSMP' message
// makes it send the mouse sample it carries ("sample") as 'fTHR' to the signature "to", or else
// to the application registered last, and note whether that worked.
#include <cstdlib>
#include <string>

#include "BApplication.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "OS.h"
#include "PeerLog.h"

namespace {

constexpr const char* kSignature = "application/x-vnd.Tarvenix.Skelvin";
constexpr uint32 kRegister = 'fMAA';
constexpr uint32 kUnregister = 'fMRA';
constexpr uint32 kSendSample = 'tSMP';
constexpr uint32 kMouseSample = 'fTHR';
constexpr bigtime_t kSendTimeout = 2000000;

void note(const std::string& line) {
    testing_support::appendPeerLogLine("KESSALY_FAKE_TRACKER_LOG", line);
}

class Tracker : public BApplication {
public:
    Tracker() : BApplication(kSignature) {}

    void ReadyToRun() override { note("ready"); }

    void MessageReceived(BMessage* message) override {
        const char* target = NULL;
        switch (message->what) {
        case kRegister:
        case kUnregister:
            if (message->FindString("Target", &target) != B_OK)
                target = "(none)";
            note(std::string(message->what == kRegister ? "fMAA " : "fMRA ") + target);
            if (message->what == kRegister)
                registered = target;
            return;
        case kSendSample:
            sendSample(message);
            return;
        default:
            BApplication::MessageReceived(message);
            return;
        }
    }

private:
    void sendSample(BMessage* request) {
        BMessage sample;
        if (request->FindMessage("sample", &sample) != B_OK)
            return;
        sample.what = kMouseSample;
        if (!sample.HasInt64("fTimeStamp"))
            sample.AddInt64("fTimeStamp", system_time());
        const char* to = NULL;
        std::string receiver = request->FindString("to", &to) == B_OK ? to : registered;
        BMessenger messenger(receiver.c_str());
        note(messenger.SendMessage(&sample, NULL, kSendTimeout) == B_OK ? "sent" : "not sent");
    }

    std::string registered;
};

} // namespace

int main() {
    note("started");
    {
        // Exits with status 1 when the signature runs already.
        Tracker tracker;
        tracker.Run();
    }
    return 0;
}
