// Input through a shown window, all of it posted as the platform delivers it: keys to the
// default button or the focus object, mouse samples turned into presses with click counts,
// releases and movements, focus requests, drops, and objects that leave the window while it
// still points at them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppDefs.h"
#include "BMessage.h"
#include "BMessageFilter.h"
#include "BWindow.h"
#include "GuiTestSupport.h"
#include "InputDevices.h"
#include "InterfaceDefs.h"
#include "fEventCodes.h"
#include "fHorizontalGroup.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::closeWindow;
using gui_testing::ProbeButton;
using gui_testing::ProbeGroup;
using gui_testing::ProbeMenu;
using gui_testing::ProbeObject;
using gui_testing::RecordingWindow;
using gui_testing::syncWindow;
using gui_testing::waitUntil;

using Log = std::vector<std::string>;

// Added by sample() to turn window coordinates into screen coordinates: a point (10, 10) in the
// window is posted as (110, 60). With both parts nonzero, a location left unconverted would miss
// the object aimed at.
const fPoint kWindowPosition(100, 50);
// Time stamps are in microseconds. Clicks are stamped from this fixed base and not from the clock,
// so the click counts do not depend on how fast the test runs.
constexpr int64 kStart = 10000000;
// Well inside and well beyond the platform's click speed (500 ms).
constexpr int64 kQuickly = 100000;
constexpr int64 kAfterAPause = 700000;

// Sits behind the window's filter and notes the codes of the messages it let through.
class PassedFilter : public BMessageFilter {
public:
    PassedFilter() : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE) {}
    // Runs in the window's thread while tests call count() from their own, hence the lock. The
    // answer lets the message continue, so noting it does not change its delivery.
    filter_result Filter(BMessage* message, BHandler**) override {
        std::lock_guard<std::mutex> lock(mutex);
        passed.push_back(message->what);
        return B_DISPATCH_MESSAGE;
    }
    // Counts from the moment the filter was installed. Nothing resets the list, so a later check
    // sees the earlier messages too.
    size_t count(uint32 what) const {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<size_t>(std::count(passed.begin(), passed.end(), what));
    }

private:
    // Mutable because count() is const and still has to lock.
    mutable std::mutex mutex;
    std::vector<uint32> passed; // guarded by mutex
};

// A probe that runs a test's step in one of its hooks and notes its focus changes, with the
// message that brought them, in a journal shared by several probes.
class JournalObject : public ProbeObject {
public:
    // A null journal turns the focus notes off; with a journal, messages must be set as well,
    // since only journal is tested. The vectors are locals of a test and die before the fixture
    // closes the window, so such a test has to end with no focus on these objects, or a late
    // change would write into a dead vector.
    JournalObject(const char* name, std::vector<std::string>* journal,
                  std::vector<BMessage>* messages)
        : ProbeObject(name, fPoint(20, 20), fPoint(20, 20), fPoint(20, 20)), journal(journal),
          messages(messages) {}

    // Writes before the base class reacts. The two vectors grow together, so messages[i] belongs
    // to journal[i]. No lock guards them: the tests read them after toWindow() has waited for the
    // window.
    bool setFocus(bool focus) override {
        if (journal != nullptr) {
            journal->push_back(std::string(getName()) + (focus ? " gains" : " loses"));
            // The message is copied because the current one is gone once its dispatch ends. An
            // empty message stands in when there is none, which keeps the two lists equally long.
            messages->push_back(getCurrentMessage() != nullptr ? *getCurrentMessage() : BMessage());
        }
        return ProbeObject::setFocus(focus);
    }
    bool mouseUp(long button, const fPoint& where, long clicks) override {
        // The base class logs the release first, so the entry exists even if the step then
        // rearranges the tree. Its answer is kept and returned unchanged, whatever the step does.
        bool answer = ProbeObject::mouseUp(button, where, clicks);
        if (onMouseUp)
            onMouseUp();
        return answer;
    }

    // Empty unless a test sets it, and then called in the window's thread in the middle of a
    // dispatch.
    std::function<void()> onMouseUp;

private:
    std::vector<std::string>* journal;
    std::vector<BMessage>* messages;
};

// Each test builds a tree, calls show() once, and then posts input through the helpers below. They
// return only after the window has handled it, so logs can be compared right away without polling.
class fWindowInputTest : public ApplicationTest {
protected:
    ~fWindowInputTest() override {
        // This body runs before the base fixture is torn down, so the window closes while the
        // application still exists. The pointer is null if a test ends before show().
        if (window != nullptr)
            closeWindow(window);
        // The pointer and keys are simulated state outside the fixture, so it is reset for the
        // next test.
        input_devices::reset();
    }

    // The window's state, read under its lock.
    template <class Read> auto underLock(Read read) {
        // The result of read is copied into value before the lock is released. As a void result
        // could not be stored, callers that only set something return true.
        BWindow* platformWindow = window->getWindow();
        platformWindow->Lock();
        auto value = read();
        platformWindow->Unlock();
        return value;
    }

    // Shows a window at kWindowPosition holding root, and waits until it is active.
    void show(fObject* root) {
        // The position is set before showing, so the window already stands where sample() assumes
        // it.
        window = new RecordingWindow;
        window->moveWindowTo(kWindowPosition);
        gui_testing::showWindowWith(root, nullptr, window);
        passed = new PassedFilter;
        // Added after the window has its own filter, so messages which that filter stops do not
        // reach this one.
        window->getWindow()->AddCommonFilter(passed);
        // Presses in an inactive window are passed over, so a test starting too early would lose
        // its first click. The lock is taken anew for each poll, which gives the window's thread
        // room to handle the activation in between.
        ASSERT_TRUE(
            waitUntil([&] { return underLock([&] { return window->getWindowActivated(); }); }));
        syncWindow(window);
    }

    // Posts a mouse sample at where (window coordinates) to the application, which copies it to
    // the window, and waits until the window handled it.
    void sample(std::vector<uint32> events, std::vector<int32> buttons, fPoint where, int64 time,
                int32 workspace = 0) {
        // One message can carry several events. Button numbers are a separate list that the press
        // and release events use up in order: {MouseMoved, MouseButtonDown, MouseButtonUp} with
        // {2, 1} means a press of button 2 and a release of button 1. A movement uses none.
        BMessage message(fEvents::MouseSample);
        for (uint32 event : events)
            message.AddInt32(fFields::Event, static_cast<int32>(event));
        for (int32 button : buttons)
            message.AddInt32(fFields::MouseButton, button);
        message.AddInt64(fFields::TimeStamp, time);
        message.AddInt32(fFields::Workspace, workspace);
        message.AddPoint(fFields::Location, BPoint(where + kWindowPosition));
        application->PostMessage(&message);
        // The order matters: the copy for the window is posted only when the application handles
        // the message. Waiting for the window first could return before the copy is in its queue.
        application->sync();
        syncWindow(window);
    }
    // Press and release are two samples, one microsecond apart, so the release is dispatched on
    // its own and a following click is timed from press to press.
    void click(fObject* object, int64 time, int32 button = 1) {
        sample({fEvents::MouseButtonDown}, {button}, centre(object), time);
        sample({fEvents::MouseButtonUp}, {button}, centre(object), time + 1);
    }
    // Takes the real clock, since the time of a movement plays no part in what these tests expect.
    void move(fPoint where) { sample({fEvents::MouseMoved}, {}, where, system_time()); }

    void key(const char* character, uint32 modifiers = 0) {
        // One call produces both the key down and the key up, as the logs in the key tests show.
        input_devices::pressKey(window->getWindow(), character, modifiers);
        syncWindow(window);
    }

    // Posts a route message to the window itself, as a route whose target is the window.
    void toWindow(uint32 action, const fObject* sourcePointer, const char* sourceName = nullptr) {
        // For a focus request the source is the object that wants the focus, given by address, by
        // name or both. A null argument leaves its field out. The route goes straight to the
        // platform window, so one wait is enough here, unlike in sample().
        BMessage route(fEvents::RouteMessage);
        route.AddInt32(fFields::Action, static_cast<int32>(action));
        route.AddPointer(fFields::TargetPointer, window);
        if (sourcePointer != nullptr)
            route.AddPointer(fFields::SourcePointer, sourcePointer);
        if (sourceName != nullptr)
            route.AddString(fFields::SourceName, sourceName);
        window->getWindow()->PostMessage(&route);
        syncWindow(window);
    }

    static fPoint centre(const fObject* object) {
        fRectangle frame = object->getObjectFrame();
        // Rounded down to whole pixels, so edges 1 and 22 give 11 and not 11.5, and the text form
        // of the point stays short.
        return fPoint(std::floor((frame.left + frame.right) / 2),
                      std::floor((frame.top + frame.bottom) / 2));
    }
    static std::string text(fPoint point) {
        char buffer[64];
        // Has to match the way a probe writes points in its log, such as (-1,-1): %g prints whole
        // numbers without a fraction.
        snprintf(buffer, sizeof buffer, "(%g,%g)", point.x, point.y);
        return buffer;
    }
    static bool logged(const ProbeObject* object, const std::string& entry) {
        // Kept in a local because begin() and end() must come from the same vector.
        Log log = object->log();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    // Minimum, preferred and maximum size are equal, so layout cannot stretch or shrink the probe.
    static ProbeObject* probe(const char* name) {
        return new ProbeObject(name, fPoint(20, 20), fPoint(20, 20), fPoint(20, 20));
    }
    static fHorizontalGroup* row(std::vector<fObject*> children) {
        auto* group = new fHorizontalGroup;
        for (fObject* child : children)
            group->addObject(child);
        return group;
    }

    // Null until show().
    RecordingWindow* window = nullptr;
    PassedFilter* passed = nullptr; // owned by the platform window
};

// --- Keys ---

TEST_F(fWindowInputTest, EnterGoesToTheDefaultButtonAndOtherKeysToTheFocusObject) {
    ProbeObject* field = probe("Field");
    auto* button = new ProbeButton("OK");
    show(row({field, button}));
    // Focus is on the field throughout, so the Enter below reaches the button only because it is
    // the default one.
    toWindow(fEvents::RequestFocus, field);
    // The window's thread reads the default button when a key arrives, so it is changed under the
    // lock. The button learns of it at once, which is its "default on" entry.
    underLock([&] {
        window->setDefaultButton(button);
        return true;
    });

    key("\n");
    key("a");
    // Whole logs are compared, which also shows that neither object saw the other's key.
    EXPECT_EQ(button->log(), (Log{"default on", "keyDown \n", "keyUp \n"}));
    EXPECT_EQ(field->log(), (Log{"focus on", "keyDown a", "keyUp a"}));

    underLock([&] {
        window->setDefaultButton(nullptr);
        return true;
    });
    // Leaves only the coming Enter in the log, so the comparison can be exact.
    field->clearLog();
    key("\n");
    EXPECT_EQ(field->log(), (Log{"keyDown \n", "keyUp \n"}));
    EXPECT_EQ(button->log().back(), "default off");
}

TEST_F(fWindowInputTest, KeysWithoutAReceiverOrWithoutBytesChangeNothing) {
    ProbeObject* field = probe("Field");
    show(row({field}));
    // No focus and not Enter: the key down goes on to the platform window, the key up never.
    key("a");
    EXPECT_TRUE(field->log().empty());
    EXPECT_EQ(passed->count(B_KEY_DOWN), 1u);
    EXPECT_EQ(passed->count(B_KEY_UP), 0u);

    toWindow(fEvents::RequestFocus, field);
    field->clearLog();
    // Both messages lack the character bytes. The list spells out uint32 because its elements must
    // share one type.
    for (uint32 what : {uint32(B_KEY_DOWN), uint32(B_KEY_UP)}) {
        BMessage withoutBytes(what);
        withoutBytes.AddInt32(fFields::Modifiers, 0);
        window->getWindow()->PostMessage(&withoutBytes);
    }
    syncWindow(window);
    EXPECT_TRUE(field->log().empty());
    // Still the one from the "a" above: the key down without bytes was stopped by the window's
    // filter and did not add to the count.
    EXPECT_EQ(passed->count(B_KEY_DOWN), 1u);
}

TEST_F(fWindowInputTest, AnUntakenKeyClimbsEachAncestorOnce) {
    ProbeObject* field = probe("Field");
    auto* inner = new ProbeGroup("inner");
    auto* outer = new ProbeGroup("outer");
    // The tree is outer, inner, field, so a key given to the field has two ancestors to climb.
    inner->addObject(field);
    outer->addObject(inner);
    show(outer);
    toWindow(fEvents::RequestFocus, field);

    // Tab, taken by nobody: each object raises 'fTFN' on itself once as the key passes.
    key("\t");
    EXPECT_EQ(field->log(), (Log{"focus on", "keyDown \t", "received fTFN", "keyUp \t"}));
    for (ProbeGroup* ancestor : {inner, outer}) {
        // Exact counts catch a key that climbs twice. If the raised 'fTFN' climbed as well, inner
        // would see it twice, from the field and itself, and outer three times.
        std::vector<uint32> codes = ancestor->codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), fEvents::KeyDown), 1)
            << ancestor->getName();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), fEvents::FocusNext), 1)
            << ancestor->getName();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), fEvents::KeyUp), 1) << ancestor->getName();
    }
}

TEST_F(fWindowInputTest, CommandCRaisesCopyOnAPlainObjectAndPassesTheKeyOn) {
    ProbeObject* field = probe("Field");
    auto* group = new ProbeGroup("group");
    group->addObject(field);
    show(group);
    toWindow(fEvents::RequestFocus, field);
    key("c", B_COMMAND_KEY);
    // 'fCPY' stands where the "keyDown c" entry would be, while the key up arrives as usual.
    EXPECT_EQ(field->log(), (Log{"focus on", "received fCPY", "keyUp c"}));
    std::vector<uint32> codes = group->codes();
    // Raising the copy code does not end the climb: the group still sees the key down once.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), fEvents::KeyDown), 1);
}

// --- Mouse samples ---

TEST_F(fWindowInputTest, RepeatedPressesOnOneObjectCountClicks) {
    ProbeObject* left = probe("Left");
    ProbeObject* right = probe("Right");
    show(row({left, right}));
    struct Step {
        ProbeObject* object;
        int64 time;
        long clicks;
    };
    // From 10.0 s the presses fall at 10.0, 10.1 and 10.2, counting 1, 2, 3. The one at 10.9 comes
    // 700 ms after the last and starts again at 1. At 11.0 the object changes, so the count is 1
    // although only 100 ms passed, and at 11.1 it changes back, which gives 1 again.
    const Step steps[] = {
        {left, kStart, 1},
        {left, kStart + kQuickly, 2},
        {left, kStart + 2 * kQuickly, 3},
        {left, kStart + 2 * kQuickly + kAfterAPause, 1},
        {right, kStart + 3 * kQuickly + kAfterAPause, 1},
        {left, kStart + 4 * kQuickly + kAfterAPause, 1},
    };
    for (const Step& step : steps) {
        step.object->clearLog();
        click(step.object, step.time);
        std::string where = text(centre(step.object));
        std::string clicks = std::to_string(step.clicks);
        // The release repeats the click count of its press. No "entered" entry appears because
        // these samples carry no movement.
        EXPECT_EQ(step.object->log(),
                  (Log{"mouseDown 1 " + where + " " + clicks, "mouseUp 1 " + where + " " + clicks}))
            << step.object->getName() << " at " << step.time;
    }
}

TEST_F(fWindowInputTest, APressInAnInactiveWindowIsPassedOverButItsReleaseArrives) {
    ProbeObject* left = probe("Left");
    ProbeObject* right = probe("Right");
    show(row({left, right}));
    // Not released yet, so left remains the object that holds button 1 when the window loses its
    // activation.
    sample({fEvents::MouseButtonDown}, {1}, centre(left), kStart);
    window->getWindow()->Activate(false);
    ASSERT_TRUE(
        waitUntil([&] { return underLock([&] { return !window->getWindowActivated(); }); }));

    left->clearLog();
    sample({fEvents::MouseButtonDown}, {1}, centre(right), kStart + kQuickly);
    sample({fEvents::MouseButtonUp}, {1}, centre(right), kStart + 2 * kQuickly);
    // The release goes to the object of the last press taken, and to the one under the pointer.
    EXPECT_EQ(left->log().size(), 1u);
    // rfind() with position 0 asks whether the entry starts with this text; place and click count
    // are left open.
    EXPECT_EQ(left->log().front().rfind("mouseUp 1 ", 0), 0u);
    EXPECT_EQ(right->log().size(), 1u);
    // A single entry, and that one a release, shows that the press on right was not delivered.
    EXPECT_EQ(right->log().front().rfind("mouseUp 1 ", 0), 0u);
}

TEST_F(fWindowInputTest, AButtonOutOfRangeIsReportedAndPassedOver) {
    ProbeObject* left = probe("Left");
    show(row({left}));
    // The capture encloses only the sample, which waits for the window, so the report has been
    // written by the time the text is fetched.
    testing::internal::CaptureStderr();
    // Buttons pair with events in order. The bad press must still use up its 10, or the second
    // press would be paired with it instead of 2.
    sample({fEvents::MouseButtonDown, fEvents::MouseButtonDown}, {10, 2}, centre(left), kStart);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("fWindow::handleMouseEvents() Mouse button 10 is out of range!\n"),
              std::string::npos);
    ASSERT_EQ(left->log().size(), 1u);
    EXPECT_EQ(left->log().front().rfind("mouseDown 2 ", 0), 0u);
}

TEST_F(fWindowInputTest, OnAnotherWorkspaceOnlyReleasesArriveAndNowhere) {
    ProbeObject* left = probe("Left");
    show(row({left}));
    sample({fEvents::MouseButtonDown}, {1}, centre(left), kStart);
    left->clearLog();
    // The last argument puts the sample on workspace 1, after a press on workspace 0. The movement
    // and the press of button 2 are dropped, yet that press still uses up its number, which leaves
    // 1 for the release.
    sample({fEvents::MouseMoved, fEvents::MouseButtonDown, fEvents::MouseButtonUp}, {2, 1},
           centre(left), kStart + kQuickly, 1);
    // (-1,-1) stands for no place in the window, since the pointer is elsewhere. The click count
    // is that of the earlier press.
    EXPECT_EQ(left->log(), (Log{"mouseUp 1 (-1,-1) 1"}));
}

TEST_F(fWindowInputTest, MovingAcrossObjectsExitsOneAndEntersTheNext) {
    ProbeObject* left = probe("Left");
    ProbeObject* right = probe("Right");
    show(row({left, right}));
    move(centre(left));
    // One pixel further is still inside the 20 by 20 probe, so this is "within" and not a second
    // "entered".
    move(centre(left) + fPoint(1, 1));
    move(centre(right));
    EXPECT_EQ(left->log(), (Log{"entered", "within", "exited"}));
    EXPECT_EQ(right->log(), (Log{"entered"}));
    EXPECT_EQ(underLock([&] { return window->getObjectUnderPointer(); }), right);
}

TEST_F(fWindowInputTest, AnActiveMenuTakesEveryPress) {
    ProbeObject* outside = probe("Outside");
    ProbeObject* item = probe("Item");
    // The item answers its mouse events with true, which keeps them from going on to the menu.
    item->mouseAnswer = true;
    auto* menu = new ProbeMenu("Menu");
    menu->addObject(item);
    show(row({outside, menu}));
    underLock([&] {
        window->setActiveMenu(menu);
        return true;
    });
    click(outside, kStart);
    click(item, kStart + kAfterAPause);
    EXPECT_TRUE(outside->log().empty());
    std::vector<uint32> codes = menu->codes();
    // Two clicks but only one pair: it comes from the click outside, which the menu received in
    // place of the object under the pointer. The click on the item stayed with the item.
    EXPECT_EQ(codes, (std::vector<uint32>{fEvents::MouseButtonDown, fEvents::MouseButtonUp}));
    EXPECT_EQ(item->log().size(), 2u);
    toWindow(fEvents::CloseMenu, nullptr);
    EXPECT_EQ(menu->hidden.load(), 1);
}

// --- Objects leaving the window ---

TEST_F(fWindowInputTest, AnObjectRemovedAndDeletedIsNeverReachedAgain) {
    ProbeObject* stays = probe("Stays");
    ProbeObject* leaves = probe("Leaves");
    auto* button = new ProbeButton("Button");
    fHorizontalGroup* group = row({stays, leaves, button});
    show(group);
    fPoint where = centre(leaves);
    // These three steps make the window point at leaves as the object under the pointer, the
    // holder of button 1 and the focus object. The button below adds the default button.
    move(where);
    sample({fEvents::MouseButtonDown}, {1}, where, kStart);
    toWindow(fEvents::RequestFocus, leaves);
    // Everything happens under one lock, so no message can be dispatched while the tree is half
    // changed.
    underLock([&] {
        window->setDefaultButton(button);
        group->removeObject(leaves);
        group->removeObject(button);
        return true;
    });
    // Deleted only after it has left the group, so the group does not keep its address.
    delete leaves;
    delete button;
    EXPECT_EQ(underLock([&] { return window->getObjectUnderPointer(); }), nullptr);
    EXPECT_EQ(underLock([&] { return window->getFocusObject(); }), nullptr);
    EXPECT_EQ(underLock([&] { return window->getDefaultButton(); }), nullptr);
    EXPECT_EQ(underLock([&] { return window->getMouseButtonState(1).object; }), nullptr);

    // The release, a movement and keys find nobody of the freed objects.
    sample({fEvents::MouseButtonUp, fEvents::MouseMoved}, {1}, where, kStart + kQuickly);
    key("\n");
    key("a");
    move(centre(stays));
    // The single entry is from the last movement; the keys had no receiver and did not fall to a
    // remaining object.
    EXPECT_EQ(stays->log(), (Log{"entered"}));
}

TEST_F(fWindowInputTest, AnObjectRemovedDuringADispatchIsPassedOverByItsLaterSteps) {
    // Without a journal, as only the mouse hook matters here.
    auto* pressed = new JournalObject("Pressed", nullptr, nullptr);
    ProbeObject* under = probe("Under");
    fHorizontalGroup* group = row({pressed, under});
    show(group);
    // The release goes to the pressed object first, which takes the other one away.
    pressed->onMouseUp = [&] {
        // No extra lock is taken: the step runs in the window's thread during its dispatch.
        // Removal comes before deletion so that the group holds no dead child.
        group->removeObject(under);
        delete under;
    };
    sample({fEvents::MouseButtonDown}, {1}, centre(pressed), kStart);
    // centre(under) is worked out before the message is posted, while the object still exists. The
    // release is due to pressed and then to under, and the movement to under, so both later steps
    // meet an object that is already gone.
    sample({fEvents::MouseButtonUp, fEvents::MouseMoved}, {1}, centre(under), kStart + kQuickly);
    // The press and its release, and nothing of the movement.
    EXPECT_EQ(pressed->log().size(), 2u);
    EXPECT_EQ(group->getObjectCount(), 1u);
}

TEST_F(fWindowInputTest, AWindowForgetsTheObjectsOfAnotherWindowWhenTold) {
    auto* elsewhere = new ProbeButton("Elsewhere");
    fWindow* other = gui_testing::showWindowWith(row({elsewhere}));
    show(row({probe("Here")}));
    // Makes window point into the tree of another window, which its own tree changes would not
    // clear.
    underLock([&] {
        window->setDefaultButton(elsewhere);
        return true;
    });
    BWindow* otherWindow = other->getWindow();
    // Both windows are locked, as the call concerns the tree of one and the pointers of the other.
    // They are released in reverse order.
    otherWindow->Lock();
    window->getWindow()->Lock();
    // The argument is the row and not the button itself, so the window has to drop pointers to
    // objects below the one it is told of.
    window->forgetObject(other->getObject());
    window->getWindow()->Unlock();
    otherWindow->Unlock();
    EXPECT_EQ(underLock([&] { return window->getDefaultButton(); }), nullptr);
    // The fixture closes only its own window.
    closeWindow(other);
}

// --- Focus requests ---

TEST_F(fWindowInputTest, FocusMovesWithLossBeforeGainAndOnlyOnAChange) {
    std::vector<std::string> journal;
    std::vector<BMessage> messages;
    auto* first = new JournalObject("First", &journal, &messages);
    auto* second = new JournalObject("Second", &journal, &messages);
    show(row({first, second}));
    toWindow(fEvents::RequestFocus, first);
    toWindow(fEvents::RequestFocus, second);
    // Second already has the focus, so nothing is noted, and the name "First" does not move it
    // either.
    toWindow(fEvents::RequestFocus, second, "First");
    EXPECT_EQ(journal, (Log{"First gains", "First loses", "Second gains"}));
    ASSERT_EQ(messages.size(), 3u);
    // The loss told to First also names Second as source and target. The entries refer into
    // messages, so they hold only until the next focus change appends to it; the loop is over by
    // then.
    const struct {
        const BMessage& message;
        uint32 action;
    } expected[] = {{messages[1], fEvents::KeyboardFocusLost},
                    {messages[2], fEvents::KeyboardFocusGained}};
    for (const auto& entry : expected) {
        void* source = nullptr;
        void* target = nullptr;
        int32 event = 0, action = 0;
        EXPECT_EQ(entry.message.FindPointer(fFields::SourcePointer, &source), B_OK);
        EXPECT_EQ(entry.message.FindPointer(fFields::TargetPointer, &target), B_OK);
        EXPECT_EQ(entry.message.FindInt32(fFields::Event, &event), B_OK);
        EXPECT_EQ(entry.message.FindInt32(fFields::Action, &action), B_OK);
        EXPECT_EQ(source, second);
        EXPECT_EQ(target, second);
        // The event keeps the cause, the request, while the action says whether the focus was lost
        // or gained.
        EXPECT_EQ(static_cast<uint32>(event), fEvents::RequestFocus);
        EXPECT_EQ(static_cast<uint32>(action), entry.action);
        EXPECT_TRUE(entry.message.HasInt64(fFields::TimeStamp));
    }

    toWindow(fEvents::ReleaseFocus, nullptr);
    EXPECT_EQ(journal.back(), "Second loses");
    EXPECT_EQ(underLock([&] { return window->getFocusObject(); }), nullptr);
}

TEST_F(fWindowInputTest, AFocusRequestTrustsAnAddressOnlyOnceTheWindowHoldsIt) {
    std::vector<std::string> journal;
    std::vector<BMessage> messages;
    auto* first = new JournalObject("First", &journal, &messages);
    auto* second = new JournalObject("Second", &journal, &messages);
    show(row({first, second}));
    // Lives on the stack and belongs to no window, so its address is a real one that the window
    // does not hold.
    ProbeObject stranger("Stranger");
    // A foreign address with a name: the name decides.
    toWindow(fEvents::RequestFocus, &stranger, "First");
    // A held address wins over the name.
    toWindow(fEvents::RequestFocus, second, "First");
    // A foreign address alone names nobody: the focus is taken away.
    toWindow(fEvents::RequestFocus, &stranger);
    // The first request gives one entry, the second a loss and a gain, and the third only a loss.
    EXPECT_EQ(journal, (Log{"First gains", "First loses", "Second gains", "Second loses"}));
    EXPECT_EQ(underLock([&] { return window->getFocusObject(); }), nullptr);
    EXPECT_TRUE(stranger.log().empty());
}

// --- Drops ---

TEST_F(fWindowInputTest, ADraggedMessageDropsOnTheDeepestObjectUnderThePointer) {
    ProbeObject* left = probe("Left");
    ProbeObject* deep = probe("Deep");
    show(row({left, row({deep})}));
    // The simulated pointer works in screen coordinates, so the window's position is added. The
    // probe lies in a row inside a row, which makes the search go down two levels.
    BPoint over(centre(deep) + kWindowPosition);
    // The button has to be down before the drag starts, because letting it go is what drops the
    // message.
    input_devices::setPointer(over, B_PRIMARY_MOUSE_BUTTON);
    BMessage payload('tDRG');
    payload.AddString("text", "dragged");
    input_devices::startDrag(&payload, nullptr, BPoint(0, 0));
    testing::internal::CaptureStderr();
    // Same place with no button held: this is the drop. The capture already runs, since the
    // window's thread may write its report at once.
    input_devices::setPointer(over, 0);
    // The drop arrives through the window's thread with nothing to wait on directly, so the log is
    // polled. The wait for the window after it lets the rest of that dispatch finish before the
    // text and the received messages are read.
    ASSERT_TRUE(waitUntil([&] { return logged(deep, "dropped"); }));
    syncWindow(window);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("fWindow::Filter() Message was dropped!\n"), std::string::npos);
    EXPECT_NE(errors.find("[ProbeObject]"), std::string::npos);
    EXPECT_FALSE(logged(left, "dropped"));
    // Then the message goes its way like any other.
    std::vector<BMessage> received = window->received();
    EXPECT_TRUE(std::any_of(received.begin(), received.end(),
                            [](const BMessage& message) { return message.what == 'tDRG'; }));
}

} // namespace
