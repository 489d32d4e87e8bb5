// The event model on objects in a real window: how each event is decoded into the hooks, what
// it answers, which events reach the parent, and the routes an event fires.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "GuiTestSupport.h"
#include "InterfaceDefs.h"
#include "fEventCodes.h"
#include "fEventRoute.h"

namespace {

using gui_testing::CapturingFilter;
using gui_testing::ProbeGroup;
using gui_testing::ProbeObject;

// A window (never shown: this thread holds its lock) with a probe group holding a probe.
class fObjectEventsTest : public testing::Test {
protected:
    // The member initialisers below have already built all three objects when this body runs. The
    // child sits in the group and the group in the window, so an event sent to the child has both
    // a window and a parent to go to.
    fObjectEventsTest() {
        group->addObject(child);
        window->setObject(group);
    }
    // The window alone is handed over. The group and the child went into its tree in the
    // constructor and are not deleted here.
    ~fObjectEventsTest() override { gui_testing::closeWindow(window); }

    // GoogleTest builds a new fixture for each test, so routes, logs and the enabled state do not
    // carry over from one test to the next.
    fWindow* window = new fWindow;
    ProbeGroup* group = new ProbeGroup("group");
    ProbeObject* child = new ProbeObject("child");
};

// One row of the table: what goes into the message, what the child's key hooks answer, and what
// must come of it. An empty optional leaves its field out of the message, which is not the same as
// a zero. With modifiers 0 the key "a" reaches keyDown, without the field it reaches no hook.
struct EventCase {
    const char* what;
    uint32 code;
    std::optional<std::string> bytes;
    std::optional<int32> modifiers;
    bool withLocation;
    std::optional<uint32> transit;
    // Decides the outcome just where a key hook is called. The rows for a key without bytes or
    // without modifiers set it to true and still expect handled to be false, because the hook that
    // would give this answer is not reached.
    bool keyAnswer;
    std::vector<std::string> log; // what reached the child's hooks
    bool handled;                 // dispatchMessage's answer
    // In the table this is the opposite of handled: what dispatchMessage leaves untaken goes on to
    // the group.
    bool reachesParent;           // through processEvent
};

// Builds the message for a row. The event code is not stored in it: the message's own code is
// RouteMessage throughout, and the test passes the event code beside it.
BMessage messageFor(const EventCase& entry) {
    BMessage message(fEvents::RouteMessage);
    if (entry.bytes)
        message.AddString(fFields::Bytes, entry.bytes->c_str());
    // Tests whether the optional holds a value, not whether that value is nonzero, so modifiers of
    // 0 are still added as a field.
    if (entry.modifiers)
        message.AddInt32(fFields::Modifiers, *entry.modifiers);
    // The point is the same for all rows that have one, and it comes back in the expected log as
    // (3,4).
    if (entry.withLocation)
        message.AddPoint(fFields::Location, BPoint(3, 4));
    // The transit codes are unsigned while the message field is an int32, hence the cast.
    if (entry.transit)
        message.AddInt32(fFields::Transit, static_cast<int32>(*entry.transit));
    return message;
}

// Each row is sent twice. Calling dispatchMessage directly shows the decoding and its answer.
// Sending it through processEvent then shows whether the group gets what the child did not take.
TEST_F(fObjectEventsTest, EventsAreDecodedIntoTheHooksAndUntakenOnesBubble) {
    const int32 command = B_COMMAND_KEY, shift = B_SHIFT_KEY;
    // With Command held, Tab, c, v and x become codes for messageReceived and keyDown is not
    // called. Without Command, Tab goes to keyDown first and turns into fTFN, or fTFP with Shift,
    // after the hook has answered false. Mouse events need a location, and a move also needs a
    // transit before a hook is called, though a move with a location and no transit still counts
    // as handled.
    const EventCase cases[] = {
        {"Command-Tab",
         fEvents::KeyDown,
         "\t",
         command,
         false,
         {},
         false,
         {"received fTFN"},
         false,
         true},
        {"Command-Shift-Tab",
         fEvents::KeyDown,
         "\t",
         command | shift,
         false,
         {},
         false,
         {"received fTFP"},
         false,
         true},
        {"Command-c",
         fEvents::KeyDown,
         "c",
         command,
         false,
         {},
         false,
         {"received fCPY"},
         false,
         true},
        {"Command-v",
         fEvents::KeyDown,
         "v",
         command,
         false,
         {},
         false,
         {"received fPST"},
         false,
         true},
        {"Command-x",
         fEvents::KeyDown,
         "x",
         command,
         false,
         {},
         false,
         {"received fCUT"},
         false,
         true},
        {"Command with another key",
         fEvents::KeyDown,
         "q",
         command,
         false,
         {},
         true,
         {"keyDown q"},
         true,
         false},
        {"a key taken", fEvents::KeyDown, "a", 0, false, {}, true, {"keyDown a"}, true, false},
        {"a key not taken", fEvents::KeyDown, "a", 0, false, {}, false, {"keyDown a"}, false, true},
        {"Tab not taken",
         fEvents::KeyDown,
         "\t",
         0,
         false,
         {},
         false,
         {"keyDown \t", "received fTFN"},
         false,
         true},
        {"Shift-Tab not taken",
         fEvents::KeyDown,
         "\t",
         shift,
         false,
         {},
         false,
         {"keyDown \t", "received fTFP"},
         false,
         true},
        {"a key without bytes", fEvents::KeyDown, {}, 0, false, {}, true, {}, false, true},
        {"a key without modifiers", fEvents::KeyDown, "a", {}, false, {}, true, {}, false, true},
        {"a key released", fEvents::KeyUp, "a", {}, false, {}, true, {"keyUp a"}, true, false},
        {"a release without bytes", fEvents::KeyUp, {}, {}, false, {}, true, {}, false, true},
        {"focus gained",
         fEvents::KeyboardFocusGained,
         {},
         {},
         false,
         {},
         false,
         {"focus on"},
         true,
         false},
        {"focus lost",
         fEvents::KeyboardFocusLost,
         {},
         {},
         false,
         {},
         false,
         {"focus off"},
         true,
         false},
        {"a code beginning fO", 'fOOO', {}, {}, false, {}, false, {"received fOOO"}, false, true},
        {"a press",
         fEvents::MouseButtonDown,
         {},
         {},
         true,
         {},
         false,
         {"mouseDown 0 (3,4) 0"},
         false,
         true},
        {"a press without a location",
         fEvents::MouseButtonDown,
         {},
         {},
         false,
         {},
         false,
         {},
         false,
         true},
        {"a release",
         fEvents::MouseButtonUp,
         {},
         {},
         true,
         {},
         false,
         {"mouseUp 0 (3,4) 0"},
         false,
         true},
        {"entering",
         fEvents::MouseMoved,
         {},
         {},
         true,
         fEvents::MouseEntered,
         false,
         {"entered"},
         true,
         false},
        {"moving within",
         fEvents::MouseMoved,
         {},
         {},
         true,
         fEvents::MouseWithin,
         false,
         {"within"},
         true,
         false},
        {"leaving",
         fEvents::MouseMoved,
         {},
         {},
         true,
         fEvents::MouseExited,
         false,
         {"exited"},
         true,
         false},
        {"a move without a transit", fEvents::MouseMoved, {}, {}, true, {}, false, {}, true, false},
        {"a move without a location",
         fEvents::MouseMoved,
         {},
         {},
         false,
         {},
         false,
         {},
         false,
         true},
        {"another mouse code", 'fMZZ', {}, {}, true, {}, false, {"received fMZZ"}, true, false},
        {"a drop", fEvents::MessageDropped, {}, {}, false, {}, false, {"dropped"}, false, true},
        {"disable", fEvents::Disable, {}, {}, false, {}, false, {}, true, false},
        {"enable", fEvents::Enable, {}, {}, false, {}, false, {}, true, false},
        {"a widget's code", 'fBUT', {}, {}, false, {}, false, {"received fBUT"}, true, false},
    };
    // The rows share one child and one group, so what a row leaves behind is still there for the
    // next. The disable row comes directly before the enable row, which leaves the child enabled
    // for the last one.
    for (const EventCase& entry : cases) {
        child->keyAnswer = entry.keyAnswer;
        BMessage message = messageFor(entry);
        // Cleared before the direct call and compared before processEvent, which delivers the same
        // event again and would add to the log.
        child->clearLog();
        EXPECT_EQ(child->dispatchMessage(entry.code, &message), entry.handled) << entry.what;
        EXPECT_EQ(child->log(), entry.log) << entry.what;

        // The group's list of codes is not cleared between rows, so its length is noted here and
        // the entries after it belong to this row.
        size_t before = group->codes().size();
        // The answer is true for all rows, whether the child or the group ended up with the event,
        // so it cannot tell the two apart. The group's codes have to be searched for that.
        EXPECT_TRUE(child->processEvent(entry.code, &message)) << entry.what;
        std::vector<uint32> reached = group->codes();
        bool parentGotIt = false;
        // Looks for this row's code among the new entries instead of testing for growth, so a
        // different code arriving at the group does not count. If nothing was added, the loop does
        // not run and the answer stays false.
        for (size_t index = before; index < reached.size(); index++)
            parentGotIt = parentGotIt || reached[index] == entry.code;
        EXPECT_EQ(parentGotIt, entry.reachesParent) << entry.what;
    }
    // These two events are taken without a hook call, as the empty logs in the table show, so
    // their effect is read from the enabled state. Disabling first makes sure the later true is
    // not just the state the child started in. Neither needs a message.
    child->processEvent(fEvents::Disable, nullptr);
    EXPECT_FALSE(child->getEnabled());
    child->processEvent(fEvents::Enable, nullptr);
    EXPECT_TRUE(child->getEnabled());
}

TEST_F(fObjectEventsTest, CurrentMessageIsSetOnlyWhileAnEventIsProcessed) {
    // Looks at the current message from inside a hook, while processEvent is still running.
    class Watcher : public ProbeObject {
    public:
        void messageReceived(unsigned long code, BMessage* message) override {
            // Compares addresses, so a copy with the same contents would not pass.
            seen = getCurrentMessage() == message;
            ProbeObject::messageReceived(code, message);
        }
        // Starts false, so the test also fails if the hook is not called at all.
        bool seen = false;
    };
    auto* watcher = new Watcher;
    // The watcher needs a place in the window's tree, because an object outside a window refuses
    // its events.
    group->addObject(watcher);
    BMessage message('fBUT');
    EXPECT_TRUE(watcher->processEvent('fBUT', &message));
    EXPECT_TRUE(watcher->seen);
    // Once processEvent has returned, the pointer must be gone, since the message is a local of
    // the caller and may end before the object does.
    EXPECT_EQ(watcher->getCurrentMessage(), nullptr);
}

TEST_F(fObjectEventsTest, MatchingRoutesFireInOrderAndTheEventStopsThere) {
    // One filter serves three routes, so the messages they send gather in a single list in the
    // order of firing.
    auto* capture = new CapturingFilter;
    // Both routes wait for the same event and differ in their action alone, which tells later
    // which one fired first.
    for (uint32 action : {'fAA1', 'fAA2'}) {
        auto* route = new fEventRoute(fEvents::MouseButtonDown);
        route->setAction(action);
        route->addMessageFilter(capture);
        child->addEventRoute(route);
    }
    // The filter has to belong to a route that is still there at the end of the test. The press
    // routes are removed halfway through while the filter is read up to the last line, so the
    // release route adopts it and the press routes merely refer to it.
    auto* other = new fEventRoute(fEvents::MouseButtonUp);
    other->adoptMessageFilter(capture); // deleted with this route
    child->addEventRoute(other);

    BMessage press(fEvents::RouteMessage);
    press.AddPoint(fFields::Location, BPoint(1, 1));
    // A field the routes know nothing about, to show that what they send carries the event's own
    // fields along with the action.
    press.AddString("extra", "kept");
    size_t before = group->codes().size();
    EXPECT_TRUE(child->processEvent(fEvents::MouseButtonDown, &press));
    // mouseDown answered false, but routes fired: the parent does not get the press.
    EXPECT_EQ(group->codes().size(), before);
    std::vector<BMessage> sent = capture->captured();
    // The entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(sent.size(), 2u);
    int32 action;
    ASSERT_EQ(sent[0].FindInt32(fFields::Action, &action), B_OK);
    EXPECT_EQ(static_cast<uint32>(action), 'fAA1');
    ASSERT_EQ(sent[1].FindInt32(fFields::Action, &action), B_OK);
    EXPECT_EQ(static_cast<uint32>(action), 'fAA2');
    const char* extra = nullptr;
    ASSERT_EQ(sent[0].FindString("extra", &extra), B_OK);
    EXPECT_STREQ(extra, "kept");

    // Only the others remain once the presses' routes are removed.
    child->removeEventRoutes(fEvents::MouseButtonDown);
    // The same press now finds no route. As mouseDown answers false, it goes up and is the last
    // code the group received, while the filter still holds two messages.
    EXPECT_TRUE(child->processEvent(fEvents::MouseButtonDown, &press));
    EXPECT_EQ(capture->captured().size(), 2u);
    EXPECT_EQ(group->codes().back(), fEvents::MouseButtonDown);
    // The code argument picks the route, so the press message can be used again for a release. The
    // remaining route fires and brings the count to three.
    EXPECT_TRUE(child->processEvent(fEvents::MouseButtonUp, &press));
    EXPECT_EQ(capture->captured().size(), 3u);
}

// Uses no fixture, because the object must have no window. The code that is answered with true
// inside a window is answered with false here, and neither the route nor a hook sees it.
TEST(fObjectEventsLoneTest, ObjectOutsideAWindowTakesNoEventAndFiresNoRoute) {
    ProbeObject object;
    auto* route = new fEventRoute('fBUT');
    auto* capture = new CapturingFilter;
    route->adoptMessageFilter(capture);
    object.addEventRoute(route);
    EXPECT_FALSE(object.processEvent('fBUT', nullptr));
    EXPECT_TRUE(capture->captured().empty());
    EXPECT_TRUE(object.log().empty());
}

} // namespace
