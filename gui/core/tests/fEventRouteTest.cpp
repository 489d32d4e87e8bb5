// Event routes and the group dispatcher: the route message's fields, finding the target by
// signature, name and pointer among real windows and the application, windows sending to each
// other from their own threads, routes to and from another process, and the dispatcher.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BList.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "BRoster.h"
#include "GuiTestSupport.h"
#include "fArgument.h"
#include "fDeleteNameFilter.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fFactory.h"
#include "fGroupDispatcher.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::CapturingFilter;
using gui_testing::closeWindow;
using gui_testing::ProbeObject;
using gui_testing::RecordingWindow;
using gui_testing::showWindowWith;
using gui_testing::syncWindow;
using gui_testing::waitUntil;
using testing_support::readFile;

// Sends routes and checks which object, window or application receives the message. A route fills
// in its fields, lets its filters change the message and then looks for a target by signature,
// name or pointer. Delivery happens in the threads of the windows and the application, so tests
// must sync or wait before they count, and they tell messages apart by their action codes. The
// last tests run a second process and follow it through the lines of its log file.
int32 actionOf(const BMessage& message) {
    int32 action = 0;
    // The result is not checked: a message without an action reads as 0, which matches none of the
    // codes used here.
    message.FindInt32(fFields::Action, &action);
    return action;
}

// Counts just the route messages with this action, so other messages that a window or the
// application received meanwhile do not disturb the result. The field is a signed int32 and the
// codes are unsigned, hence the cast.
size_t countWithAction(const std::vector<BMessage>& messages, uint32 action) {
    size_t count = 0;
    for (const BMessage& message : messages)
        count += message.what == fEvents::RouteMessage &&
                         static_cast<uint32>(actionOf(message)) == action
                     ? 1
                     : 0;
    return count;
}

// Each case sets up the route, puts its own fields in the message, has the route add its fields
// and checks the outcome. The route starts with an event and nothing else, so the first case shows
// what is added without any setting.
TEST(fEventRouteFieldsTest, RouteMessagesCarryTheRoutesFieldsReplacingTheirOwn) {
    ProbeObject target, source;
    struct Case {
        const char* what;
        std::function<void(fEventRoute&)> configure;
        std::function<void(BMessage&)> fill;
        std::function<void(const BMessage&)> check;
    };
    const Case cases[] = {
        {"an event without an action", [](fEventRoute&) {}, [](BMessage&) {},
         [](const BMessage& message) {
             int32 event;
             EXPECT_EQ(message.FindInt32(fFields::Event, &event), B_OK);
             EXPECT_EQ(static_cast<uint32>(event), fEvents::MouseButtonDown);
             EXPECT_FALSE(message.HasInt32(fFields::Action));
             EXPECT_TRUE(message.HasInt64(fFields::TimeStamp));
             EXPECT_FALSE(message.HasString(fFields::TargetName));
             EXPECT_FALSE(message.HasPointer(fFields::TargetPointer));
             EXPECT_FALSE(message.HasString(fFields::SourceName));
             EXPECT_FALSE(message.HasPointer(fFields::SourcePointer));
         }},
        {"no event, an action",
         [](fEventRoute& route) {
             // None means that there is no event, so the field is left out rather than added with
             // a special value.
             route.setEvent(fEvents::None);
             route.setAction('fBUT');
         },
         [](BMessage&) {},
         [](const BMessage& message) {
             EXPECT_FALSE(message.HasInt32(fFields::Event));
             EXPECT_EQ(static_cast<uint32>(actionOf(message)), uint32('fBUT'));
         }},
        {"names and pointers where set",
         [&](fEventRoute& route) {
             route.setTargetName("t");
             route.setSourceName("s");
             route.setTargetPointer(&target);
             route.setSourcePointer(&source);
         },
         [](BMessage&) {},
         [&](const BMessage& message) {
             const char* text;
             void* pointer;
             ASSERT_EQ(message.FindString(fFields::TargetName, &text), B_OK);
             EXPECT_STREQ(text, "t");
             ASSERT_EQ(message.FindString(fFields::SourceName, &text), B_OK);
             EXPECT_STREQ(text, "s");
             ASSERT_EQ(message.FindPointer(fFields::TargetPointer, &pointer), B_OK);
             EXPECT_EQ(pointer, &target);
             ASSERT_EQ(message.FindPointer(fFields::SourcePointer, &pointer), B_OK);
             EXPECT_EQ(pointer, &source);
         }},
        {"fields of the same name and type replaced, others kept",
         [](fEventRoute& route) { route.setTargetName("new"); },
         [](BMessage& message) {
             // These old values stand in the message before the route adds its own; "extra" is a
             // name the route does not use.
             message.AddInt32(fFields::Event, 7);
             message.AddString(fFields::TargetName, "old");
             message.AddInt64(fFields::TimeStamp, 1);
             message.AddString("extra", "kept");
         },
         [](const BMessage& message) {
             int32 count = 0;
             type_code type;
             ASSERT_EQ(message.GetInfo(fFields::Event, &type, &count), B_OK);
             // A BMessage can hold several values under one name. A count of 1 shows that the old
             // event was replaced and that the new one was not added behind it.
             EXPECT_EQ(count, 1);
             const char* text;
             ASSERT_EQ(message.FindString(fFields::TargetName, &text), B_OK);
             EXPECT_STREQ(text, "new");
             int64 stamp = 0;
             message.FindInt64(fFields::TimeStamp, &stamp);
             // The seeded stamp was 1, so a greater value must have come from the route.
             EXPECT_GT(stamp, 1);
             ASSERT_EQ(message.FindString("extra", &text), B_OK);
             EXPECT_STREQ(text, "kept");
         }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        fEventRoute route(fEvents::MouseButtonDown);
        entry.configure(route);
        // The code 'abcd' is there to be overwritten: adding the fields also turns the message
        // into a route message.
        BMessage message('abcd');
        entry.fill(message);
        route.addDefaultFields(&message);
        EXPECT_EQ(message.what, fEvents::RouteMessage);
        entry.check(message);
    }
}

TEST(fEventRouteFieldsTest, TemplatesAndFiltersShapeTheMessageBeforeItsTargetIsSought) {
    fEventRoute route('fBUT');
    // getMessage gives a new message that the caller must delete. Without a template it is an
    // empty route message.
    std::unique_ptr<BMessage> empty(route.getMessage());
    EXPECT_EQ(empty->what, fEvents::RouteMessage);
    auto* model = new BMessage('tmpl');
    model->AddString("from", "template");
    route.setTemplateMessage(model);
    std::unique_ptr<BMessage> copy(route.getMessage());
    // The copy keeps the template's own code. It becomes a route message later, when the route
    // adds its fields, as the captured message below shows.
    EXPECT_EQ(copy->what, uint32('tmpl'));
    EXPECT_NE(copy.get(), model);

    // The route owns its filters and runs them in the order of adoption. The capturing one comes
    // first, so it still sees "from", which the second one removes. The bare pointer is good for
    // as long as the route lives.
    auto* capture = new CapturingFilter;
    route.adoptMessageFilter(capture);
    route.adoptMessageFilter(new fDeleteNameFilter("from"));
    // Without any target the route sends nothing, after its filters saw the message.
    EXPECT_FALSE(route.sendMessage(nullptr, nullptr));
    BMessage event('evnt');
    event.AddString("from", "event");
    // A message handed to sendMessage is used in place of the template, so "from" now reads
    // "event".
    EXPECT_FALSE(route.sendMessage(&event, nullptr));
    std::vector<BMessage> seen = capture->captured();
    // Both sends answered false, and yet both messages were captured: the filters run before the
    // search for a target fails.
    ASSERT_EQ(seen.size(), 2u);
    const char* from;
    ASSERT_EQ(seen[0].FindString("from", &from), B_OK);
    EXPECT_STREQ(from, "template");
    EXPECT_EQ(seen[0].what, fEvents::RouteMessage);
    ASSERT_EQ(seen[1].FindString("from", &from), B_OK);
    EXPECT_STREQ(from, "event");
}

TEST(fEventRouteFieldsTest, ScriptMethodsAndPrintingWithNullTexts) {
    auto route = std::unique_ptr<fEventRoute>(
        static_cast<fEventRoute*>(fFactory::getFactory()->createInstance("EventRoute")));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->getEvent(), fEvents::None);
    auto callText = [&](const char* method, const char* text) {
        // The argument and the list live on the stack, which is enough because they are needed
        // just during the call.
        fArgument argument(text);
        BList arguments;
        arguments.AddItem(&argument);
        return route->doMethod(method, arguments).getValid();
    };
    // A text in single quotes is read as a four-character code, so the method ends up with the
    // same number as the literal 'fBUT'.
    EXPECT_TRUE(callText("Event", "'fBUT'"));
    EXPECT_EQ(route->getEvent(), uint32('fBUT'));
    EXPECT_TRUE(callText("Action", "'fDSB'"));
    EXPECT_TRUE(callText("TargetName", "Lamp"));
    EXPECT_TRUE(callText("LaunchTarget", "false"));
    EXPECT_FALSE(route->getLaunchTarget());
    // Accepted, and no template is made from a text.
    EXPECT_TRUE(callText("TemplateMessage", "anything"));
    EXPECT_EQ(route->getTemplateMessage(), nullptr);
    // A filter or a target has to be given as an object, so a text is refused here, unlike for the
    // template above.
    EXPECT_FALSE(callText("MessageFilter", "x"));
    EXPECT_FALSE(callText("Target", "x"));

    testing::internal::CaptureStderr();
    route->printToStream();
    std::string printed = testing::internal::GetCapturedStderr();
    // The whole output is fixed, including what stands for missing values: "(null)" for a text and
    // "(nil)" for a pointer.
    EXPECT_EQ(printed, "fEventRoute::printToStream()\n"
                       "\tfEvent: 'fBUT'\n"
                       "\tfAction: 'fDSB'\n"
                       "\tfTargetSignature: (null)\n"
                       "\tfTargetName: Lamp\n"
                       "\tfTargetPointer: (nil)\n"
                       "\tfSourceName: (null)\n"
                       "\tfSourcePointer: (nil)\n"
                       "\tfTemplateMessage: (nil)\n");
}

// Three shown windows a, b and c, each with a probe of that name.
class fEventRouteTest : public ApplicationTest {
protected:
    // The base class has its application running by now, which the windows need. Probe and window
    // share an index, so probes[1], named b, stands in windows[1].
    fEventRouteTest() {
        for (int index = 0; index < 3; index++) {
            std::string name(1, static_cast<char>('a' + index));
            probes[index] = new ProbeObject(name.c_str());
            windows[index] = new RecordingWindow;
            showWindowWith(probes[index], nullptr, windows[index]);
        }
    }
    // The windows close here, before the base class's destructor runs and takes the application
    // down.
    ~fEventRouteTest() override {
        for (fWindow* window : windows)
            closeWindow(window);
    }

    // Waits for the application first and the windows after it, as the application may pass a
    // message on to a window.
    void syncAll() {
        application->sync();
        for (fWindow* window : windows)
            syncWindow(window);
    }

    ProbeObject* probes[3] = {};
    RecordingWindow* windows[3] = {};
};

// Each case sets a few possible targets on the route and on the message and names the one place
// that may receive the result. All five other places are checked for zero as well, so a message
// that arrives twice or at the wrong object is noticed.
TEST_F(fEventRouteTest, TargetsAreFoundByTheFirstRuleThatApplies) {
    const std::string ownSignature = gui_testing::TestApplication::uniqueSignature();
    enum Receiver { ProbeA, ProbeB, ProbeC, Application, WindowB, Nobody };
    struct Case {
        const char* what;
        const char* routeName;
        int routePointer; // probe index, −1 none, 3 an object in no window
        bool routeSignature;
        bool deleteTargetName;
        const char* messageName;
        bool messageSignature;
        bool sent;
        Receiver receiver;
    };
    // In the case with the filter, the route's name b goes into the message and is taken out
    // again. The route still finds window b by its own name, ahead of its pointer to c. The
    // message no longer names an object there, so the window gets it and not probe b.
    const Case cases[] = {
        {"the message's signature, then the name through that application", "b", -1, false, false,
         nullptr, true, true, ProbeB},
        {"the route's signature without a target", nullptr, -1, true, false, nullptr, false, true,
         Application},
        {"the message's name before the route's pointer", nullptr, 0, false, false, "b", false,
         true, ProbeB},
        {"neither name nor pointer", nullptr, -1, false, false, nullptr, false, false, Nobody},
        {"the route's name when a filter took the message's", "b", 2, false, true, nullptr, false,
         true, WindowB},
        {"the route's pointer", nullptr, 2, false, false, nullptr, false, true, ProbeC},
        {"a name no window holds", "nobody", -1, false, false, nullptr, false, false, Nobody},
        {"a pointer no window holds", nullptr, 3, false, false, nullptr, false, false, Nobody},
        {"the application's own signature as a name", ownSignature.c_str(), -1, false, false,
         nullptr, false, true, Application},
    };
    ProbeObject outside("outside");
    uint32 action = 'fR00';
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        // The logs are not cleared between cases, so each case gets its own code: 'fR01' for the
        // first up to 'fR09' for the ninth. What an earlier case left behind is then not counted.
        action++;
        fEventRoute route('fGO!');
        route.setAction(action);
        // A signature may otherwise make the route start a program; here it must do with what is
        // running.
        route.setLaunchTarget(false);
        if (entry.routeName != nullptr)
            route.setTargetName(entry.routeName);
        // Index 3 selects the object that stands in no window, and -1 leaves the route without a
        // pointer.
        if (entry.routePointer >= 0)
            route.setTargetPointer(entry.routePointer < 3 ? probes[entry.routePointer] : &outside);
        if (entry.routeSignature)
            route.setTargetSignature(ownSignature.c_str());
        if (entry.deleteTargetName)
            route.adoptMessageFilter(new fDeleteNameFilter(fFields::TargetName));
        BMessage message(fEvents::RouteMessage);
        if (entry.messageName != nullptr)
            message.AddString(fFields::TargetName, entry.messageName);
        if (entry.messageSignature)
            message.AddString(fFields::TargetSignature, ownSignature.c_str());

        EXPECT_EQ(route.sendMessage(&message, windows[0]), entry.sent);
        syncAll();
        syncAll(); // what the application posted on, too
        EXPECT_EQ(probes[0]->countReceived(action), entry.receiver == ProbeA ? 1u : 0u);
        EXPECT_EQ(probes[1]->countReceived(action), entry.receiver == ProbeB ? 1u : 0u);
        EXPECT_EQ(probes[2]->countReceived(action), entry.receiver == ProbeC ? 1u : 0u);
        EXPECT_EQ(countWithAction(application->received(), action),
                  entry.receiver == Application ? 1u : 0u);
        EXPECT_EQ(countWithAction(windows[1]->received(), action),
                  entry.receiver == WindowB ? 1u : 0u);
    }
}

TEST_F(fEventRouteTest, RouteMessagesPostedToTheApplicationReachTheirTargetsWindow) {
    BMessage byName(fEvents::RouteMessage);
    byName.AddString(fFields::TargetName, "c");
    byName.AddInt32(fFields::Action, 'fNAM');
    // PostMessage queues a copy, so the local message may go out of scope at once.
    application->PostMessage(&byName);
    BMessage byPointer(fEvents::RouteMessage);
    // The address can be used as a target because sender and receiver are the same process.
    byPointer.AddPointer(fFields::TargetPointer, probes[1]);
    byPointer.AddInt32(fFields::Action, 'fPTR');
    application->PostMessage(&byPointer);
    BMessage untargeted(fEvents::RouteMessage);
    untargeted.AddInt32(fFields::Action, 'fNON');
    application->PostMessage(&untargeted);
    syncAll();
    syncAll();
    EXPECT_EQ(probes[2]->countReceived('fNAM'), 1u);
    EXPECT_EQ(probes[1]->countReceived('fPTR'), 1u);
    // With neither name nor pointer the message is not passed on and ends with the application
    // itself.
    EXPECT_EQ(countWithAction(application->received(), 'fNON'), 1u);
}

TEST_F(fEventRouteTest, WindowsSendingToEachOtherFromTheirOwnThreadsNeverDeadlock) {
    constexpr int kRounds = 1000;
    // a's route for 'fGO!' hits b, b's hits a; each round is started in its own window.
    for (int index = 0; index < 2; index++) {
        auto* route = new fEventRoute('fGO!');
        route->setTargetName(index == 0 ? "b" : "a");
        route->setAction('fHIT');
        // A window's objects may be touched from another thread just while the window is locked,
        // and this runs in the test's thread.
        ASSERT_TRUE(windows[index]->getWindow()->Lock());
        probes[index]->addEventRoute(route);
        windows[index]->getWindow()->Unlock();
    }
    // Each round makes a send to b and b send to a at about the same time. If a window held its
    // own lock while it waited for the other's, the two could block each other, and a thousand
    // rounds give that many chances.
    for (int round = 0; round < kRounds; round++) {
        for (int index = 0; index < 2; index++) {
            BMessage start(fEvents::RouteMessage);
            // The start message names the probe in its own window. The probe's route answers to
            // 'fGO!' and sends 'fHIT' to the other window, from the thread of the window it stands
            // in.
            start.AddString(fFields::TargetName, index == 0 ? "a" : "b");
            start.AddInt32(fFields::Action, 'fGO!');
            windows[index]->getWindow()->PostMessage(&start);
        }
    }
    // Both counts must reach 1000 exactly: a lost message and a doubled one both keep this from
    // becoming true.
    bool delivered = waitUntil([&] {
        return probes[0]->countReceived('fHIT') == kRounds &&
               probes[1]->countReceived('fHIT') == kRounds;
    });
    if (!delivered) {
        // Windows waiting for each other would also keep the test from closing them.
        fprintf(stderr, "deadlock: the routes were not all delivered in time\n");
        std::abort();
    }
    EXPECT_EQ(probes[0]->countReceived('fHIT'), static_cast<size_t>(kRounds));
    EXPECT_EQ(probes[1]->countReceived('fHIT'), static_cast<size_t>(kRounds));
}

TEST_F(fEventRouteTest, DispatcherSendsToEveryMemberButTheSource) {
    // Not deleted by the test: the dispatcher ends itself when its last member is removed in code,
    // at the end of this test.
    auto* dispatcher = new fGroupDispatcher;
    for (ProbeObject* probe : probes)
        dispatcher->addToGroup(probe);
    // The last argument is the source. It is a member as well, and it is left out so that it does
    // not hear its own change.
    dispatcher->sendMessage('fCHG', 'fDSP', nullptr, probes[1]);
    syncAll();
    syncAll();
    EXPECT_EQ(probes[0]->countReceived('fDSP'), 1u);
    EXPECT_EQ(probes[1]->countReceived('fDSP'), 0u);
    EXPECT_EQ(probes[2]->countReceived('fDSP'), 1u);
    // Each receiver finds its own address as the target and that of probe b as the source, so the
    // message is addressed anew for each member.
    for (int index : {0, 2}) {
        BMessage received = probes[index]->lastReceived();
        void* pointer = nullptr;
        ASSERT_EQ(received.FindPointer(fFields::TargetPointer, &pointer), B_OK);
        EXPECT_EQ(pointer, probes[index]);
        ASSERT_EQ(received.FindPointer(fFields::SourcePointer, &pointer), B_OK);
        EXPECT_EQ(pointer, probes[1]);
    }

    // Emptied by script it stays, for whoever called; a stranger is refused.
    auto callRemove = [&](fObject* object) {
        fArgument argument(object);
        BList arguments;
        arguments.AddItem(&argument);
        return dispatcher->doMethod("RemoveObject", arguments).getValid();
    };
    ProbeObject stranger;
    EXPECT_FALSE(callRemove(&stranger));
    EXPECT_TRUE(callRemove(probes[0]));
    EXPECT_TRUE(callRemove(probes[1]));
    EXPECT_TRUE(callRemove(probes[2]));
    // Still usable with no members left, because they were removed by script. The next lines rely
    // on this when they fill it again.
    EXPECT_EQ(dispatcher->getMemberCount(), 0u);
    // Removing the last member in code deletes it (the sanitizer sees no leak).
    dispatcher->addToGroup(probes[0]);
    dispatcher->addToGroup(probes[2]);
    // Removing an object that is no member changes nothing, so the count goes from 2 to 1 with the
    // next call and not here.
    dispatcher->removeFromGroup(&stranger);
    dispatcher->removeFromGroup(probes[0]);
    EXPECT_EQ(dispatcher->getMemberCount(), 1u);
    // The dispatcher is gone after this line and its pointer must not be used again.
    dispatcher->removeFromGroup(probes[2]);
}

// Another process: the route peer, and a second signature that launches the same program (whose
// start the peer's log would show).
class fEventRoutePeerTest : public ApplicationTest {
protected:
    static constexpr const char* kPeerSignature = "application/x-vnd.Kessaly-gui-route-peer";
    static constexpr const char* kProbeSignature = "application/x-vnd.Kessaly-gui-launch-probe";

    fEventRoutePeerTest()
        : log(volume.path("peer.log")), peerEnvironment(KESSALY_ROUTE_PEER_TABLE, kPeerSignature,
                                                        log, {kPeerSignature, kProbeSignature}) {}

    // Counts whole lines. A match must be followed by a line end and must start the file or follow
    // one: "ready" in "not ready\nready\n" is found at 4 and at 10, and just the second counts. A
    // last line that the peer has not finished yet has no line end and is left out.
    size_t linesOf(const std::string& line) const {
        std::string content = readFile(log);
        size_t count = 0;
        for (size_t at = content.find(line + "\n"); at != std::string::npos;
             at = content.find(line + "\n", at + 1))
            count += at == 0 || content[at - 1] == '\n' ? 1 : 0;
        return count;
    }

    // Has to be declared before peerEnvironment: members are initialised in this order, and the
    // environment is given this path.
    std::string log;
    gui_testing::RoutePeerEnvironment peerEnvironment;
};

TEST_F(fEventRoutePeerTest, RouteBySignatureLaunchesThePeerOnlyWhenAllowed) {
    fEventRoute route('fGO!');
    route.setTargetSignature(kPeerSignature);
    route.setTargetName("PeerTarget");
    route.setAction('fPNG');
    route.setLaunchTarget(false);
    // Launching is off and the peer is not running, so there is nobody to send to. The negative
    // team number then shows that the attempt did not start it.
    EXPECT_FALSE(route.sendMessage(nullptr, nullptr));
    EXPECT_LT(be_roster->TeamFor(kPeerSignature), 0);

    route.setLaunchTarget(true);
    EXPECT_TRUE(route.sendMessage(nullptr, nullptr));
    // The peer handles the message in its own process, so its log is the evidence and has to be
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return linesOf("event fPNG") == 1; }));
    // Running now: reached again without a launch.
    route.setLaunchTarget(false);
    // A second action gives a log line of its own, so the first message cannot be taken for this
    // one.
    route.setAction('fPN2');
    EXPECT_TRUE(route.sendMessage(nullptr, nullptr));
    EXPECT_TRUE(waitUntil([&] { return linesOf("event fPN2") == 1; }));
    // One start for two messages: the second one reached the process that was already there.
    EXPECT_EQ(linesOf("started"), 1u);
}

TEST_F(fEventRoutePeerTest, PeersMessageNeverReachesAnObjectByAddressNorLaunchesAnything) {
    auto* relay = new ProbeObject("Relay");
    auto* local = new ProbeObject("Local");
    auto* group = new fHorizontalGroup;
    group->addObject(relay);
    group->addObject(local);
    fWindow* window = showWindowWith(group);
    // Relay passes what reaches it as 'fRLY' on, with its own action.
    auto* route = new fEventRoute('fRLY');
    // The route has an action and no target. The incoming message still carries the name Relay, so
    // what the route sends comes back to relay, as 'fSNK'. No route answers to that code, so the
    // chain ends there.
    route->setAction('fSNK');
    ASSERT_TRUE(window->getWindow()->Lock());
    relay->addEventRoute(route);
    window->getWindow()->Unlock();

    team_id peer = -1;
    ASSERT_EQ(be_roster->Launch(kPeerSignature, nullptr, &peer), B_OK);
    // The peer has to be up before it can take a request; its log tells when.
    ASSERT_TRUE(waitUntil([&] { return linesOf("ready") == 1; }));
    // Asks the peer for a message back to this application, with the name Relay, the address of
    // another object here and the signature of a program that is not running. The name alone may
    // take effect.
    BMessage request('SEND');
    request.AddString("replyTo", gui_testing::TestApplication::uniqueSignature().c_str());
    request.AddString("name", "Relay");
    request.AddInt32("action", 'fRLY');
    // A real address in this process, so following it would show up at once in the log of local.
    request.AddPointer("pointer", local);
    request.AddString("signature", kProbeSignature);
    ASSERT_EQ(BMessenger(kPeerSignature).SendMessage(&request), B_OK);
    ASSERT_TRUE(waitUntil([&] { return relay->countReceived('fSNK') == 1; }));

    // The name worked across processes; the address and the signature did not survive.
    EXPECT_EQ(relay->countReceived('fRLY'), 1u);
    BMessage passedOn = relay->lastReceived();
    EXPECT_FALSE(passedOn.HasString(fFields::TargetSignature));
    void* pointer = nullptr;
    // This pointer is no leftover from the peer: relay's own route added it here when it sent the
    // message on.
    ASSERT_EQ(passedOn.FindPointer(fFields::SourcePointer, &pointer), B_OK);
    EXPECT_EQ(pointer, relay);
    EXPECT_FALSE(passedOn.HasPointer(fFields::TargetPointer));
    // Messages still queued in the window must be handled first, or an empty log would prove
    // nothing.
    syncWindow(window);
    EXPECT_TRUE(local->log().empty());
    // Neither a team for the second signature nor another start in the log: the signature that
    // came with the message launched nothing.
    EXPECT_LT(be_roster->TeamFor(kProbeSignature), 0);
    EXPECT_EQ(linesOf("started"), 1u);

    // A pointer alone names nothing here: the message ends with the program's own handling.
    BMessage byPointer('SEND');
    byPointer.AddString("replyTo", gui_testing::TestApplication::uniqueSignature().c_str());
    // An action of its own keeps this message apart from the first exchange, and no name goes with
    // it.
    byPointer.AddInt32("action", 'fADR');
    byPointer.AddPointer("pointer", local);
    ASSERT_EQ(BMessenger(kPeerSignature).SendMessage(&byPointer), B_OK);
    BMessage arrived;
    // Its arrival at the application shows that the address was not taken as a target, and the
    // checks below show that the field was removed on the way in.
    ASSERT_TRUE(application->waitForReceived(fEvents::RouteMessage, &arrived));
    EXPECT_EQ(actionOf(arrived), int32('fADR'));
    EXPECT_FALSE(arrived.HasPointer(fFields::TargetPointer));
    EXPECT_TRUE(local->log().empty());
    closeWindow(window);
}

} // namespace
