// The second process of the route tests: an application of the signature in
// KESSALY_ROUTE_PEER_SIGNATURE whose window holds an object "PeerTarget". It notes its start and
// every event reaching that object, one line each, in the file KESSALY_ROUTE_PEER_LOG. A 'SEND'
// message makes it send the route message the test describes back to the sender.
#include <cstdlib>
#include <string>

#include "BMessage.h"
#include "BMessenger.h"
#include "PeerLog.h"
#include "fApplication.h"
#include "fEventCodes.h"
#include "fObject.h"
#include "fWindow.h"

namespace {

constexpr const char* kTargetName = "PeerTarget";

void note(const std::string& line) {
    testing_support::appendPeerLogLine("KESSALY_ROUTE_PEER_LOG", line);
}

std::string codeText(uint32 code) {
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
            static_cast<char>(code >> 8), static_cast<char>(code)};
}

class NotingObject : public fObject {
public:
    explicit NotingObject(const char* name = nullptr) : fObject(name) {}
    VORN_CLASS_INFO(NotingObject, fObject)

    void messageReceived(unsigned long code, BMessage*) override {
        note("event " + codeText(static_cast<uint32>(code)));
    }
    void drawObject(const fRegion&, bool) override {}
};

class Peer : public fApplication {
public:
    explicit Peer(const char* signature) : fApplication(signature) {}

    void ReadyToRun() override {
        auto* window = new fWindow;
        window->setObject(new NotingObject(kTargetName));
        window->showWindow();
        note("ready");
    }

    // 'SEND' with "replyTo" (the sender's signature) and the fields of the route message to
    // send: "name" (its "fTargetName"), "action", "pointer" and "signature" (its
    // "fTargetSignature").
    void MessageReceived(BMessage* message) override {
        if (message->what != 'SEND') {
            note("message " + codeText(message->what));
            return;
        }
        const char* replyTo = nullptr;
        const char* name = nullptr;
        const char* signature = nullptr;
        void* pointer = nullptr;
        int32 action = 0;
        if (message->FindString("replyTo", &replyTo) != B_OK)
            return;
        BMessage route(fEvents::RouteMessage);
        if (message->FindString("name", &name) == B_OK)
            route.AddString(fFields::TargetName, name);
        if (message->FindInt32("action", &action) == B_OK)
            route.AddInt32(fFields::Action, action);
        if (message->FindPointer("pointer", &pointer) == B_OK) {
            route.AddPointer(fFields::TargetPointer, pointer);
            route.AddPointer(fFields::SourcePointer, pointer);
        }
        if (message->FindString("signature", &signature) == B_OK)
            route.AddString(fFields::TargetSignature, signature);
        BMessenger sender(replyTo);
        note(sender.SendMessage(&route) == B_OK ? "sent" : "not sent");
    }
};

} // namespace

int main() {
    note("started");
    const char* signature = getenv("KESSALY_ROUTE_PEER_SIGNATURE");
    if (signature == nullptr || signature[0] == '\0')
        return 1;
    {
        // Exits with status 1 when the signature runs already.
        Peer peer(signature);
        peer.Run();
    }
    note("ended");
    return 0;
}
