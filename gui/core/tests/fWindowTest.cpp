// Windows in a test application: the new window, properties, layout on the platform window,
// pixels after showing, searching, child windows, the window messages of the filter, and
// destruction by every road.
#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AppDefs.h"
#include "BList.h"
#include "BMessage.h"
#include "GuiTestSupport.h"
#include "fArgument.h"
#include "fButton.h"
#include "fEventCodes.h"
#include "fMenu.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::closeWindow;
using gui_testing::ProbeObject;
using gui_testing::RecordingWindow;
using gui_testing::showWindowWith;
using gui_testing::syncWindow;
using gui_testing::waitUntil;

// Calls a method by name with its arguments as text, the object argument first if there is one.
// Only the validity of the answer is returned, so false means that the object did not accept the
// call.
bool callWith(fObject& object, const char* method, std::vector<const char*> texts,
              fClassInfo* argument = nullptr) {
    // BList keeps bare pointers and frees nothing, so the arguments are owned here until the call
    // is over. Growth of the vector moves the owners but not the arguments, so addresses already
    // in the list stay good.
    std::vector<std::unique_ptr<fArgument>> owned;
    BList arguments;
    if (argument != nullptr) {
        owned.push_back(std::make_unique<fArgument>(argument));
        arguments.AddItem(owned.back().get());
    }
    for (const char* text : texts) {
        owned.push_back(std::make_unique<fArgument>(text));
        arguments.AddItem(owned.back().get());
    }
    return object.doMethod(method, arguments).getValid();
}

// Alpha is left out of the comparison.
bool sameColor(rgb_color pixel, fColor color) {
    return pixel.red == color.red && pixel.green == color.green && pixel.blue == color.blue;
}

// Addresses the route by name or by pointer; a null argument leaves that field out. It does not
// wait, so callers follow it with syncWindow().
void postRoute(fWindow* window, uint32 action, const char* targetName, const void* pointer) {
    BMessage route(fEvents::RouteMessage);
    route.AddInt32(fFields::Action, static_cast<int32>(action));
    if (targetName != nullptr)
        route.AddString(fFields::TargetName, targetName);
    if (pointer != nullptr)
        route.AddPointer(fFields::TargetPointer, pointer);
    window->getWindow()->PostMessage(&route);
}

class TestButton : public fButton {
public:
    // The cast selects the constructor that takes a text pointer, here without a text.
    TestButton() : fButton(static_cast<const char*>(nullptr)) {}
    // The override below records the calls in order and does not pass them to the base class.
    VORN_CLASS_INFO(TestButton, fButton)
    void setDefaultButton(bool on) override { calls.push_back(on); }
    void drawObject(const fRegion&, bool) override {}
    std::vector<bool> calls;
};

// Counts the requests to hide and does nothing else. The count is atomic because the window's
// thread raises it while the test reads it.
class TestMenu : public fMenu {
public:
    VORN_CLASS_INFO(TestMenu, fMenu)
    bool hideMenu() override {
        hidden++;
        return true;
    }
    std::atomic<int> hidden{0};
};

using fWindowTest = ApplicationTest;

TEST_F(fWindowTest, NewWindowIsHiddenTinyAndListed) {
    auto* window = new fWindow;
    BWindow* platformWindow = window->getWindow();
    EXPECT_TRUE(platformWindow->IsHidden());
    // The window has no object yet, so there is nothing to give it a size.
    EXPECT_EQ(window->getSize(), fPoint(0, 0));
    // The library's size (0, 0) less one, held at the platform's least: one pixel.
    EXPECT_EQ(platformWindow->Frame().Width(), 0);
    EXPECT_EQ(platformWindow->Frame().Height(), 0);
    EXPECT_EQ(window->getHorizontalBorder(), 0);
    // The constructor alone put the window on the application's list. The lookup answers with the
    // platform window through which an object is reached.
    EXPECT_EQ(application->locateObject(window), platformWindow);
    EXPECT_EQ(window->getWindowType(), B_TITLED_WINDOW);
    EXPECT_EQ(window->getWindowLook(), platformWindow->Look());
    EXPECT_EQ(window->getWindowFeel(), platformWindow->Feel());
    EXPECT_NE(window->getDrawingContext(), nullptr);
    closeWindow(window);
}

TEST_F(fWindowTest, PropertiesGoToThePlatformWindowAndALookOrFeelUnsetsTheType) {
    auto* window = new fWindow;
    BWindow* platformWindow = window->getWindow();
    // The properties are set by name and text, so both the conversion of the text and its effect
    // on the platform window are checked.
    EXPECT_TRUE(callWith(*window, "Title", {"Status"}));
    EXPECT_STREQ(platformWindow->Title(), "Status");
    EXPECT_TRUE(callWith(*window, "Type", {"20"}));
    EXPECT_EQ(platformWindow->Type(), B_BORDERED_WINDOW);
    EXPECT_EQ(window->getWindowType(), B_BORDERED_WINDOW);
    EXPECT_TRUE(callWith(*window, "Look", {"19"}));
    // Look and feel can form a pair that no type stands for, so setting one alone marks the type
    // as unset with -1.
    EXPECT_EQ(window->getWindowType(), static_cast<window_type>(-1));
    EXPECT_EQ(window->getWindowLook(), B_NO_BORDER_WINDOW_LOOK);
    EXPECT_EQ(platformWindow->Look(), B_NO_BORDER_WINDOW_LOOK);
    // Sets a type again, otherwise the -1 left by the look would hide whether the feel unsets it
    // too.
    EXPECT_TRUE(callWith(*window, "Type", {"1"}));
    EXPECT_TRUE(callWith(*window, "Feel", {"4"}));
    EXPECT_EQ(window->getWindowType(), static_cast<window_type>(-1));
    EXPECT_EQ(platformWindow->Feel(), B_FLOATING_APP_WINDOW_FEEL);
    EXPECT_TRUE(callWith(*window, "Flags", {"2"}));
    EXPECT_EQ(platformWindow->Flags(), uint32(B_NOT_RESIZABLE));
    EXPECT_TRUE(callWith(*window, "MoveTo", {"30", "40"}));
    EXPECT_EQ(platformWindow->Frame().LeftTop(), BPoint(30, 40));
    EXPECT_TRUE(callWith(*window, "MoveBy", {"5", "-5"}));
    // (30, 40) moved by (5, -5).
    EXPECT_EQ(platformWindow->Frame().LeftTop(), BPoint(35, 35));
    // A surplus argument makes the call invalid, and the window is shown only by the next one.
    EXPECT_FALSE(callWith(*window, "Show", {"now"}));
    EXPECT_TRUE(callWith(*window, "Show", {}));
    EXPECT_FALSE(platformWindow->IsHidden());
    EXPECT_TRUE(callWith(*window, "Hide", {}));
    EXPECT_TRUE(platformWindow->IsHidden());
    // The library's title becomes null, but the platform window keeps the last one it was given.
    window->setWindowTitle(nullptr);
    EXPECT_EQ(window->getWindowTitle(), nullptr);
    EXPECT_STREQ(platformWindow->Title(), "Status");
    closeWindow(window);
}

TEST_F(fWindowTest, ChildLimitsBecomeThePlatformLimitsOneLess) {
    // A child of 118 by 38 gains a border pixel on each side, which makes 120 by 40, and the
    // platform counts one less: 119 and 39. A weight of 0 fixes that direction at the preferred
    // size, so 150 becomes both limits, 149. The window starts at the minimum where it has weight
    // and at the preferred size where it has none.
    struct Case {
        double horizontalWeight, verticalWeight;
        float minWidth, maxWidth, minHeight, maxHeight;
        fPoint size;
    };
    // Child: minimum (120, 40), preferred (150, 60), maximum (502, 302), borders included.
    const Case cases[] = {
        {100, 100, 119, 501, 39, 301, {120, 40}},
        {0, 100, 149, 149, 39, 301, {150, 40}},
        {100, 0, 119, 501, 59, 59, {120, 60}},
    };
    for (const Case& entry : cases) {
        // A new window for each case, so limits and size start from nothing.
        auto* window = new fWindow;
        // Sizes without the borders: minimum, preferred, maximum.
        auto* child = new ProbeObject(nullptr, {118, 38}, {148, 58}, {500, 300});
        child->setHorizontalWeight(entry.horizontalWeight);
        child->setVerticalWeight(entry.verticalWeight);
        // The weights are set before this call, which lays the window out without it being shown.
        window->setObject(child);
        float minWidth, maxWidth, minHeight, maxHeight;
        window->getWindow()->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
        EXPECT_EQ(minWidth, entry.minWidth);
        EXPECT_EQ(maxWidth, entry.maxWidth);
        EXPECT_EQ(minHeight, entry.minHeight);
        EXPECT_EQ(maxHeight, entry.maxHeight);
        EXPECT_EQ(window->getSize(), entry.size);
        EXPECT_EQ(child->getSize(), entry.size);
        // The platform's width is the distance between the first and last pixel, one less than
        // their number.
        EXPECT_EQ(window->getWindow()->Frame().Width() + 1, entry.size.x);
        closeWindow(window);
    }
}

TEST_F(fWindowTest, ShownTreeIsDrawnPixelForPixel) {
    auto* group = new fHorizontalGroup;
    group->setBackgroundColor(fColor(10, 20, 30, 255));
    auto* red = new ProbeObject(nullptr, {10, 10}, {10, 10}, {10, 10});
    auto* blue = new ProbeObject(nullptr, {10, 10}, {10, 10}, {10, 10});
    // A probe fills its inner frame with its text color, which tells the two children apart below.
    red->setTextColor(fColor(255, 0, 0, 255));
    blue->setTextColor(fColor(0, 0, 255, 255));
    group->addObject(red);
    group->addObject(blue);
    fWindow* window = showWindowWith(group);
    BWindow* platformWindow = window->getWindow();
    // Two children of 10 plus 2 border pixels, a gap of 2 and the group's own border of 2 make 28;
    // the height is 12 plus 2. The places below are counted from this layout, so the test stops if
    // it differs.
    ASSERT_EQ(window->getSize(), fPoint(28, 14));

    // Across a row, pixel 0 is the group's border, 1 to 12 the first child with 2 to 11 inside, 13
    // and 14 the gap, 15 to 26 the second child with 16 to 25 inside, and 27 the border again.
    // Both corners of each inner frame are probed, so a shift by one pixel shows.
    struct Probe {
        int32 x, y;
        fColor color;
    };
    const Probe probes[] = {
        {0, 0, fColor(216, 216, 216, 255)}, // the group's border: the window's background
        {27, 13, fColor(216, 216, 216, 255)},
        {1, 1, fColor(10, 20, 30, 255)},  // a child's border: the group's background
        {13, 5, fColor(10, 20, 30, 255)}, // the gap between the children
        {2, 2, fColor(255, 0, 0, 255)},   // the first child's inner frame
        {11, 11, fColor(255, 0, 0, 255)},
        {16, 2, fColor(0, 0, 255, 255)}, // the second's
        {25, 11, fColor(0, 0, 255, 255)},
        {26, 12, fColor(10, 20, 30, 255)},
    };
    for (const Probe& probe : probes) {
        rgb_color pixel = platformWindow->pixelAt(probe.x, probe.y);
        EXPECT_TRUE(sameColor(pixel, probe.color))
            << probe.x << "," << probe.y << ": " << int(pixel.red) << " " << int(pixel.green) << " "
            << int(pixel.blue);
    }
    closeWindow(window);
}

TEST_F(fWindowTest, SearchesFindTheWindowFirstAndChildWindowsLast) {
    auto* parent = new fWindow;
    // The window and an object in it share this name, and "x" exists in both windows, so the
    // answers reveal the order of the search.
    parent->setName("same");
    auto* group = new fHorizontalGroup;
    auto* inParent = new ProbeObject("x");
    group->addObject(new ProbeObject("same"));
    group->addObject(inParent);
    parent->setObject(group);

    auto* child = new fWindow;
    auto* childGroup = new fHorizontalGroup;
    auto* inChild = new ProbeObject("x");
    auto* onlyInChild = new ProbeObject("y");
    childGroup->addObject(inChild);
    childGroup->addObject(onlyInChild);
    child->setObject(childGroup);
    parent->addWindow(child);

    EXPECT_EQ(parent->findObject("same"), parent);
    // The window's own tree comes before its child windows, which hold an "x" as well.
    EXPECT_EQ(parent->findObject("x"), inParent);
    EXPECT_EQ(parent->findObject("y"), onlyInChild);
    // Given a pointer, the search only answers whether the object is there. It covers the contents
    // of a child window and the child window itself.
    EXPECT_TRUE(parent->findObject(onlyInChild));
    EXPECT_TRUE(parent->findObject(child));
    // The upward search leaves child windows out, although findObject() finds "y" in one.
    EXPECT_EQ(parent->upFindObject("y", nullptr), nullptr);
    // The second argument is the part already searched. "x" lies in that group, so it is skipped
    // and nothing is found.
    EXPECT_EQ(parent->upFindObject("x", group), nullptr);
    // Going up from the object, its sibling in the group is met before the window of the same
    // name.
    EXPECT_EQ(inParent->upFindObject("same", nullptr), group->getObject(0));
    closeWindow(parent);
}

TEST_F(fWindowTest, ChildWindowsLeaveTheApplicationAndCloseWithTheirParent) {
    std::atomic<int> destroyed{0};
    auto* parent = new fWindow;
    auto* child = new RecordingWindow;
    child->destroyed = &destroyed;
    auto* inChild = new ProbeObject("inChild");
    child->setObject(inChild);
    EXPECT_EQ(application->locateObject(child), child->getWindow());

    // The child window is passed as an object argument, which leads to the same result as
    // addWindow().
    EXPECT_TRUE(callWith(*parent, "ChildWindow", {}, child));
    EXPECT_EQ(child->getParentWindow(), parent);
    // Reached only through its parent now.
    EXPECT_EQ(application->locateObject(child), parent->getWindow());
    // What the child window contains is reached through the parent as well.
    EXPECT_EQ(application->locateObject("inChild"), parent->getWindow());
    parent->removeWindow(child);
    // A window without a parent names itself, not null. Removal also puts it back on the
    // application's list, as the next check shows.
    EXPECT_EQ(child->getParentWindow(), child);
    EXPECT_EQ(application->locateObject(child), child->getWindow());
    parent->addWindow(child);
    // A child window leaving the list, the last but its parent, quits nothing.
    application->sync();
    EXPECT_EQ(application->quitRequests.load(), 0);

    closeWindow(parent);
    // Exactly once: the parent takes its child window along, and nothing destroys it a second
    // time.
    EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(fWindowTest, ClosingAChildWindowLeavesItsParentAlone) {
    std::atomic<int> destroyed{0};
    fWindow* parent = showWindowWith(new ProbeObject("inParent"));
    auto* child = new RecordingWindow;
    child->destroyed = &destroyed;
    auto* inChild = new ProbeObject("inChild");
    child->setObject(inChild);
    parent->addWindow(child);
    // Shown, so the child runs in its own thread when it is closed, apart from its parent.
    child->showWindow();

    closeWindow(child);
    EXPECT_EQ(destroyed.load(), 1);
    // The search goes by name because inChild is freed by now. It also shows that the parent no
    // longer holds the dead child window.
    EXPECT_EQ(parent->findObject("inChild"), nullptr);
    EXPECT_EQ(application->locateObject("inChild"), nullptr);
    EXPECT_EQ(application->locateObject("inParent"), parent->getWindow());
    application->sync();
    EXPECT_EQ(application->quitRequests.load(), 0);
    closeWindow(parent);
}

TEST_F(fWindowTest, OnlyTheLastClosingWindowAsksTheApplicationToQuit) {
    auto* window = new fWindow;
    // Taking a live window off the list never quits the program.
    EXPECT_TRUE(application->removeWindow(window));
    EXPECT_FALSE(application->removeWindow(window));
    application->sync();
    EXPECT_EQ(application->quitRequests.load(), 0);
    application->addWindow(window);
    // Adding it twice must leave one entry. With two, closing the window would leave the list
    // filled and the request expected at the end would not come.
    application->addWindow(window);
    auto* other = new fWindow;
    // The first window is still listed, so this one closes without a request.
    closeWindow(other);
    application->sync();
    EXPECT_EQ(application->quitRequests.load(), 0);
    closeWindow(window);
    application->sync();
    EXPECT_EQ(application->quitRequests.load(), 1);
}

TEST_F(fWindowTest, WindowMessagesSetSizeAndPosition) {
    auto* child = new ProbeObject(nullptr, {10, 10}, {20, 20}, {400, 400});
    fWindow* window = showWindowWith(child);
    BWindow* platformWindow = window->getWindow();

    BMessage resized(B_WINDOW_RESIZED);
    // The platform sends the distance between edges, so 99 and 49 become a size of 100 by 50.
    resized.AddInt32("width", 99);
    resized.AddInt32("height", 49);
    platformWindow->PostMessage(&resized);
    BMessage moved(B_WINDOW_MOVED);
    moved.AddPoint("where", BPoint(30, 40));
    platformWindow->PostMessage(&moved);
    // Without "where" the message changes nothing and is dispatched.
    platformWindow->PostMessage(B_WINDOW_MOVED);
    syncWindow(window);
    // The values belong to the window's thread, so they are read together under its lock.
    ASSERT_TRUE(platformWindow->Lock());
    EXPECT_EQ(window->getSize(), fPoint(100, 50));
    EXPECT_EQ(child->getSize(), fPoint(100, 50));
    EXPECT_EQ(window->getPosition(), fPoint(30, 40));
    // The child's position is relative to the window, so moving the window leaves it unchanged.
    EXPECT_EQ(child->getPosition(), fPoint(0, 0));
    // The frame is in the window's own coordinates and includes its last pixel, hence 99 and 49.
    EXPECT_EQ(window->getObjectFrame(), fRectangle(0, 0, 99, 49));
    platformWindow->Unlock();

    BMessage activated(B_WINDOW_ACTIVATED);
    activated.AddBool("active", true);
    platformWindow->PostMessage(&activated);
    syncWindow(window);
    // The window passes its activation on to its object.
    EXPECT_TRUE(child->getWindowActivated());
    closeWindow(window);
}

TEST_F(fWindowTest, RoutesToTheWindowByTitleOrPointerReachItsOwnCodes) {
    auto* window = new RecordingWindow;
    // "Main" is the title, and the first route finds the window by it.
    showWindowWith(new ProbeObject, "Main", window);
    BWindow* platformWindow = window->getWindow();

    postRoute(window, fEvents::HideWindow, "Main", nullptr);
    syncWindow(window);
    EXPECT_TRUE(platformWindow->IsHidden());
    // The handler answers false for 'fHWN', so the message reaches MessageReceived too.
    ASSERT_EQ(window->received().size(), 1u);
    EXPECT_EQ(window->received()[0].what, fEvents::RouteMessage);

    // By pointer the window takes it and nothing else sees it.
    postRoute(window, fEvents::ShowWindow, nullptr, window);
    syncWindow(window);
    EXPECT_FALSE(platformWindow->IsHidden());
    // Still the one from before, so the route by pointer ended in the filter.
    EXPECT_EQ(window->received().size(), 1u);

    // Without an action the message is dispatched untouched, past MessageReceived.
    BMessage plain(fEvents::RouteMessage);
    plain.AddString(fFields::TargetName, "Main");
    platformWindow->PostMessage(&plain);
    // A message of the program's own goes to MessageReceived.
    platformWindow->PostMessage('user');
    syncWindow(window);
    // Only the 'user' message was added; the route without an action is not among them.
    ASSERT_EQ(window->received().size(), 2u);
    EXPECT_EQ(window->received()[1].what, uint32('user'));

    auto* menu = new TestMenu;
    window->setActiveMenu(menu);
    postRoute(window, fEvents::CloseMenu, nullptr, window);
    syncWindow(window);
    EXPECT_EQ(menu->hidden.load(), 1);
    // The test owns this menu, since it was not added to a group. The window has to let go of it
    // before it is deleted, and under the lock, so that the window's thread cannot be using it.
    ASSERT_TRUE(platformWindow->Lock());
    window->setActiveMenu(nullptr);
    platformWindow->Unlock();
    delete menu;
    closeWindow(window);
}

TEST_F(fWindowTest, DefaultButtonsAreToldWhenTheyStartAndStop) {
    auto* window = new fWindow;
    // On the stack and in no window, so the window must point at neither of them when the test
    // ends. The last call with null sees to that.
    TestButton first, second;
    window->setDefaultButton(&first);
    window->setDefaultButton(&second);
    window->setDefaultButton(nullptr);
    // Told true when it becomes the default and false when the second one replaces it.
    EXPECT_EQ(first.calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(second.calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(window->getDefaultButton(), nullptr);
    closeWindow(window);
}

TEST_F(fWindowTest, RefusedQuitRequestKeepsTheWindow) {
    std::atomic<int> destroyed{0};
    auto* window = new RecordingWindow;
    window->destroyed = &destroyed;
    window->refusesToQuit = true;
    showWindowWith(new ProbeObject, nullptr, window);
    window->getWindow()->PostMessage(B_QUIT_REQUESTED);
    // The wait works only because the window's thread is still running after the refusal.
    syncWindow(window);
    EXPECT_EQ(destroyed.load(), 0);
    window->refusesToQuit = false;
    window->getWindow()->PostMessage(B_QUIT_REQUESTED);
    // The window is deleted by its own thread at some later moment, so the counter is polled and
    // the window pointer is not used any more.
    EXPECT_TRUE(waitUntil([&] { return destroyed.load() == 1; }));
}

// Notes, when a route passes it, whether its window was still listed by the application (1)
// or not (0).
class ListedCheck : public fMessageFilter {
public:
    // Keeps bare pointers, so the application, the window and the counter must outlive the moment
    // when the route fires.
    ListedCheck(fApplication* application, const fWindow* window, std::atomic<int>* listed)
        : application(application), window(window), listed(listed) {}
    VORN_ABSTRACT_CLASS_INFO(ListedCheck, fMessageFilter)
    fClassInfo* createInstance() const override { return nullptr; }
    bool filterMessage(BMessage*) override {
        *listed = application->locateObject(window) != nullptr ? 1 : 0;
        // False lets the route go on, so the sink still receives its message.
        return false;
    }

private:
    fApplication* application;
    const fWindow* window;
    std::atomic<int>* listed;
};

// A platform window that may have been deleted: the looper calls consult the registry, and
// the sanitizer's type check must not read the dead object.
__attribute__((no_sanitize("vptr"), noinline)) bool lockPossiblyDead(BWindow* platformWindow) {
    // A false answer is what the tests below take as proof that the platform window is gone.
    return platformWindow->Lock();
}

TEST_F(fWindowTest, ClosingFiresWindowClosedRoutesThenLeavesTheListAndQuitsChildren) {
    std::atomic<int> childrenDestroyed{0};
    // Starts at -1, so a filter that was not asked at all differs from both of its answers.
    std::atomic<int> listedWhenFired{-1};
    auto* sink = new ProbeObject("sink");
    // The sink sits in a second window that stays open, so the route has a living target while the
    // first one closes.
    fWindow* other = showWindowWith(sink);

    auto* group = new fHorizontalGroup;
    group->addObject(new ProbeObject("a"));
    group->addObject(new ProbeObject("b"));
    fWindow* window = showWindowWith(group);
    BWindow* platformWindow = window->getWindow();
    auto* route = new fEventRoute(fEvents::WindowClosed);
    route->setTargetName("sink");
    route->setAction('fCLS');
    // The route adopts the filter, so the test does not delete it.
    route->adoptMessageFilter(new ListedCheck(application.get(), window, &listedWhenFired));
    // The window is already shown and its thread runs, so routes and child windows are added under
    // its lock.
    ASSERT_TRUE(platformWindow->Lock());
    window->addEventRoute(route);
    // Two child windows, so closing has to go on after the first has left the parent's list.
    for (int index = 0; index < 2; index++) {
        auto* child = new RecordingWindow;
        child->destroyed = &childrenDestroyed;
        child->setObject(new ProbeObject);
        window->addWindow(child);
        child->showWindow();
    }
    platformWindow->Unlock();

    closeWindow(window);
    EXPECT_EQ(childrenDestroyed.load(), 2);
    // The route fired while the window could still be found through the application, so its
    // receivers can look it up.
    EXPECT_EQ(listedWhenFired.load(), 1);
    // The message is delivered in the thread of the sink's window, perhaps after the closing is
    // done, hence the polling.
    EXPECT_TRUE(waitUntil([&] { return sink->countReceived('fCLS') == 1; }));
    EXPECT_FALSE(lockPossiblyDead(platformWindow));
    // The contents went with the window, and the application does not find them by name.
    EXPECT_EQ(application->locateObject("a"), nullptr);
    closeWindow(other);
}

TEST_F(fWindowTest, WindowDeletedByItsOwnerTakesItsPlatformWindowAlong) {
    // Directly, never shown.
    auto* lone = new fWindow;
    BWindow* lonePlatformWindow = lone->getWindow();
    // Named so that it can be looked for after the pointer has gone dead.
    lone->setName("lone");
    delete lone;
    EXPECT_FALSE(lockPossiblyDead(lonePlatformWindow));
    EXPECT_EQ(application->locateObject("lone"), nullptr);

    // As a group's child, as a description file can make it.
    {
        fHorizontalGroup group;
        // The group deletes the window at the end of this scope. Nothing is compared here; the
        // step passes if the destruction runs through.
        group.addObject(new fWindow);
    }

    // Directly while it is shown and its thread runs.
    std::atomic<int> destroyed{0};
    auto* shown = new RecordingWindow;
    shown->destroyed = &destroyed;
    showWindowWith(new ProbeObject, nullptr, shown);
    BWindow* platformWindow = shown->getWindow();
    // As any use from another thread, under the window's lock.
    ASSERT_TRUE(platformWindow->Lock());
    // Deleted with the lock held and without an unlock after it, because the platform window that
    // owns the lock goes along.
    delete shown;
    // The destructor has finished when delete returns, so no polling is needed, unlike after a
    // quit request.
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(lockPossiblyDead(platformWindow));
}

} // namespace
