// A library window on a display: its size limits from its objects, and real pointer clicks and
// keys reaching an object's routes.
#include <string>

#include <gtest/gtest.h>

#include "BApplication.h"
#include "CapturingFilter.h"
#include "ShownWindowTest.h"
#include "X11TestSupport.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fObject.h"

namespace {

using namespace x11_test;

// This initializer runs before main(), so the environment is registered when the tests start; the
// framework owns the object and deletes it.
DisplayEnvironment* display =
    static_cast<DisplayEnvironment*>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment));

// An object that needs at least 120 × 40, draws nothing and takes every mouse event.
class SizedObject : public fObject {
public:
    VORN_CLASS_INFO(SizedObject, fObject)
    SizedObject() : fObject("Sized") {
        setWeights(1);
        // Virtual calls made during this constructor reach the overrides below, as the object is
        // already a SizedObject here; a class derived from it would not have its own overrides
        // called yet.
        recalculateSizeLimits();
        setSize(getPreferredSize());
    }
    void drawObject(const fRegion&, bool) override {}
    void calculateMinimumSize() override { setMinimumSize(fPoint(120, 40)); }
    void calculatePreferredSize() override { setPreferredSize(fPoint(200, 80)); }
    bool mouseDown(long, const fPoint&, long) override { return true; }
    bool mouseUp(long, const fPoint&, long) override { return true; }
};

class X11LibraryWindowTest : public gui_testing::ShownWindowTest {
protected:
    // Tests send real input, so the window must be on the display to be clicked and active to get
    // keys. The title is how the X tools find it.
    void SetUp() override {
        object = new SizedObject;
        show(object);
        id = windowId(window->getWindow()->Title());
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(waitUntil([&] { return field(windowInfo(id), "Map State:") == "IsViewable"; }));
        ASSERT_TRUE(waitUntil([&] { return window->getWindow()->IsActive(); }));
    }

    // The "fLocation" and "fClicks" of a captured route message.
    static std::pair<fPoint, int32> locationAndClicks(const BMessage& message) {
        BPoint where;
        // Stays 0 when the message has no click count, which matches no expected value.
        int32 clicks = 0;
        message.FindPoint(fFields::Location, &where);
        message.FindInt32(fFields::Clicks, &clicks);
        return {fPoint(where.x, where.y), clicks};
    }

    SizedObject* object = nullptr;
    std::string id;
};

TEST_F(X11LibraryWindowTest, DisplayShowsTheWindowWhereItIsWithItsObjectsLimits) {
    BRect frame = window->getWindow()->Frame();
    std::string info = windowInfo(id);
    EXPECT_EQ(field(info, "Absolute upper-left X:"), std::to_string(int(kWindowLeft)));
    EXPECT_EQ(field(info, "Absolute upper-left Y:"), std::to_string(int(kWindowTop)));
    // Frame() measures from the first pixel to the last, so the display's size in pixels is one
    // more. The size limits below differ by one in the same way: a smallest width of 120 would
    // show as 121.
    EXPECT_EQ(field(info, "Width:"), std::to_string(int(frame.Width()) + 1));
    EXPECT_EQ(field(info, "Height:"), std::to_string(int(frame.Height()) + 1));
    float minWidth, maxWidth, minHeight, maxHeight;
    window->getWindow()->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
    EXPECT_GE(minWidth, 120);
    EXPECT_GE(minHeight, 40);
    std::string properties = run("xprop -id " + id);
    EXPECT_EQ(field(properties, "program specified minimum size:"),
              std::to_string(int(minWidth) + 1) + " by " + std::to_string(int(minHeight) + 1));
    EXPECT_EQ(field(properties, "program specified maximum size:"),
              std::to_string(int(maxWidth) + 1) + " by " + std::to_string(int(maxHeight) + 1));
    // The class names the application: its signature's subtype, then the whole signature.
    app_info running;
    ASSERT_EQ(be_app->GetAppInfo(&running), B_OK);
    std::string signature = running.signature;
    // With a signature such as "application/name" the first string is "name". Without a slash,
    // npos + 1 wraps to 0 and the whole signature is expected twice.
    EXPECT_EQ(field(properties, "WM_CLASS(STRING) ="),
              "\"" + signature.substr(signature.find('/') + 1) + "\", \"" + signature + "\"");
}

TEST_F(X11LibraryWindowTest, ClicksOnTheDisplayFireTheObjectsMouseRoutes) {
    gui_testing::CapturingFilter *downs = nullptr, *ups = nullptr;
    locked([&] {
        downs = captureRoutes(*object, fEvents::MouseButtonDown);
        ups = captureRoutes(*object, fEvents::MouseButtonUp);
    });
    fPoint inWindow(30, 20);
    // xdotool takes screen positions, so the window's corner is added; the messages are expected
    // to give the point back in the window's terms, (30, 20).
    std::string screen = std::to_string(int(kWindowLeft + inWindow.x)) + " " +
                         std::to_string(int(kWindowTop + inWindow.y));
    run("xdotool mousemove --sync " + screen + " click 1");
    // The release is the last event of a click, so once it has been captured the press can be
    // checked without waiting.
    ASSERT_TRUE(waitUntil([&] { return ups->count() == 1; }));
    ASSERT_EQ(downs->count(), 1u);
    EXPECT_EQ(locationAndClicks(downs->captured()[0]), std::make_pair(inWindow, int32(1)));
    EXPECT_EQ(locationAndClicks(ups->captured()[0]).first, inWindow);

    // Two clicks within the click speed are a double click; the pause between them outlasts
    // the mouse thread's sampling even on a slow machine, so each click is a sample of its own.
    run("sleep 1; xdotool click --repeat 2 --delay 250 1");
    ASSERT_TRUE(waitUntil([&] { return ups->count() == 3; }));
    ASSERT_EQ(downs->count(), 3u);
    // Index 2 is the second press of the pair, index 0 being the single click further up. The
    // sleep of one second before the pair keeps that click out of the count, which could otherwise
    // reach 3.
    EXPECT_EQ(locationAndClicks(downs->captured()[2]), std::make_pair(inWindow, int32(2)));
}

TEST_F(X11LibraryWindowTest, ControlCOnTheDisplayRaisesCopyInTheFocusObject) {
    gui_testing::CapturingFilter* copies = nullptr;
    locked([&] { copies = captureRoutes(*object, fEvents::Copy); });
    BMessage request(fEvents::RouteMessage);
    request.AddInt32(fFields::Action, static_cast<int32>(fEvents::RequestFocus));
    request.AddPointer(fFields::TargetPointer, window);
    request.AddPointer(fFields::SourcePointer, object);
    // The request is only queued here, and the key must not come before it is handled, hence the
    // settle().
    window->getWindow()->PostMessage(&request);
    settle();
    run("xdotool key ctrl+c");
    EXPECT_TRUE(waitUntil([&] { return copies->count() == 1; }));
}

} // namespace
