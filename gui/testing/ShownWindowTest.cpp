// The shown-window fixture.
#include "ShownWindowTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "BMallocIO.h"
#include "BWindow.h"
#include "InputDevices.h"
#include "WindowSupport.h"
#include "fBuilder.h"
#include "fEventCodes.h"
#include "fEventRoute.h"

namespace gui_testing {

namespace {

// Off every fixture window, near the screen's corner.
constexpr float kParkingSpot = 2;
// Several mouse-thread cycles (a movement is reported within three).
constexpr bigtime_t kSamplingWait = 500000;

} // namespace

// The base makes the test face the system font before it builds the application, so text in these
// windows measures by the constants of TestFace.h. At size 12, "OK" is 9 + 9 = 18 wide.
ShownWindowTest::ShownWindowTest() : ApplicationTest(SystemFonts::TestFace) {}

// This body runs before the base destructor, which ends the application, so the pointer devices
// are put back while the mouse thread's application still exists.
ShownWindowTest::~ShownWindowTest() {
    input_devices::reset();
}

fWindow* ShownWindowTest::show(fObject* tree) {
    // The field is set before waitForSampling, whose settle works on it.
    window = new fWindow;
    window->moveWindowTo(fPoint(kWindowLeft, kWindowTop));
    showWindowWith(tree, nullptr, window);
    waitForSampling();
    return window;
}

fWindow* ShownWindowTest::showDescription(const std::string& text, const char* name) {
    BMallocIO input;
    input.WriteAt(0, text.data(), text.size());
    // The import reads a stream, so it is left at its start whatever the write did to the
    // position.
    input.Seek(0, SEEK_SET);
    fBuilder builder;
    EXPECT_TRUE(builder.importGUIDescription(&input)) << text;
    fClassInfo* made = builder.createInstance(name);
    window = dynamic_cast<fWindow*>(made);
    // The cast gives null both when no object was made and when the object is not a window;
    // deleting null does nothing. The field stays null after this, so the helpers that use the
    // window must not be called.
    if (window == nullptr) {
        delete made;
        ADD_FAILURE() << name << " is no window";
        return nullptr;
    }
    window->moveWindowTo(fPoint(kWindowLeft, kWindowTop));
    window->showWindow();
    waitForFirstDrawing(window);
    waitForSampling();
    return window;
}

// The flag is read under the lock because the window's thread may be changing it. The settle at
// the end lets the window finish what the activation brought along.
void ShownWindowTest::waitUntilActive() const {
    EXPECT_TRUE(waitUntil([&] {
        bool active = false;
        locked([&] { active = window->getWindowActivated(); });
        return active;
    }));
    settle();
}

rgb_color ShownWindowTest::pixel(int32 x, int32 y) const {
    return window->getWindow()->pixelAt(x, y);
}

bool ShownWindowTest::pixelIs(int32 x, int32 y, fColor color) const {
    rgb_color found = pixel(x, y);
    return found.red == color.red && found.green == color.green && found.blue == color.blue;
}

// Both edges are inclusive: a box drawn in columns 10 to 14 gives left 10 and right 14, so its
// width is right - left + 1 = 5.
fRectangle ShownWindowTest::boundsOf(fColor color) const {
    BRect frame = window->getWindow()->Bounds();
    fRectangle bounds;
    bool found = false;
    for (int32 y = 0; y <= static_cast<int32>(frame.bottom); y++) {
        for (int32 x = 0; x <= static_cast<int32>(frame.right); x++) {
            if (!pixelIs(x, y, color))
                continue;
            // The first match replaces the default rectangle, whose edges must not enter the
            // minima and maxima below.
            if (!found)
                bounds = fRectangle(x, y, x, y);
            bounds.left = std::min<double>(bounds.left, x);
            bounds.right = std::max<double>(bounds.right, x);
            bounds.top = std::min<double>(bounds.top, y);
            bounds.bottom = std::max<double>(bounds.bottom, y);
            found = true;
        }
    }
    return bounds;
}

// Adding to a field that exists appends a second value, so fields must not already hold an action
// or a target name.
void ShownWindowTest::sendAction(const char* target, uint32 action, const BMessage& fields) const {
    BMessage route(fields);
    route.what = fEvents::RouteMessage;
    route.AddInt32(fFields::Action, static_cast<int32>(action));
    route.AddString(fFields::TargetName, target);
    window->getWindow()->PostMessage(&route);
    settle();
}

// Call it outside locked: the window's thread needs that lock to work through its queue, and
// waiting with it held would only run into the time limit.
void ShownWindowTest::settle() const {
    syncWindow(window);
}

void ShownWindowTest::snapshot(const char* name) const {
    const char* directory = getenv("KESSALY_SNAPSHOT_DIR");
    // An unset and an empty variable both turn snapshots off.
    if (directory == nullptr || *directory == '\0')
        return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string path = std::string(directory) + "/" + test->test_suite_name() + "." + test->name() +
                       "-" + name + ".png";
    window->getWindow()->writeToPNG(path.c_str());
}

CapturingFilter* ShownWindowTest::captureRoutes(fObject& widget, uint32 event) const {
    auto* route = new fEventRoute(event);
    auto* filter = new CapturingFilter;
    // The filter is in place before the widget gets the route, so no message can pass uncaptured.
    // Once the window is shown, the caller runs this within locked, since it changes the widget.
    route->adoptMessageFilter(filter);
    route->setTargetPointer(window);
    widget.addEventRoute(route);
    return filter;
}

// --- Input ---

size_t ShownWindowTest::samplesWith(uint32 event) const {
    // One sample can carry several event codes, and each match counts. The total matters only
    // against an earlier one: callers take it before they act and wait until it has grown.
    size_t found = 0;
    for (const BMessage& sample : application->mouseSamples()) {
        int32 code;
        for (int32 index = 0; sample.FindInt32(fFields::Event, index, &code) == B_OK; index++) {
            if (static_cast<uint32>(code) == event)
                found++;
        }
    }
    return found;
}

void ShownWindowTest::waitForSampling() {
    if (sampling)
        return;
    // A movement reported proves a poll before it and one after.
    BPoint parked(kParkingSpot, kParkingSpot);
    // The spot alternates between x = 3 and x = 2, so each try is a real movement even if the
    // thread took the previous one as its start. A try without a report ends after half a second
    // and the next begins.
    sampling = waitUntil([&] {
        parked.x = parked.x == kParkingSpot ? kParkingSpot + 1 : kParkingSpot;
        // Counted before the pointer moves, or a quick report would already be in the count and
        // the wait would miss it.
        size_t before = samplesWith(fEvents::MouseMoved);
        input_devices::setPointer(parked, 0);
        return waitUntil([&] { return samplesWith(fEvents::MouseMoved) > before; }, kSamplingWait);
    });
    ASSERT_TRUE(sampling) << "the mouse thread reports nothing";
    // The parking movement is carried through the application and the window here, so its handling
    // does not mix with the test's own input.
    application->sync();
    settle();
}

// The input must really cause event: a move to where the pointer already is, for instance, brings
// no new MouseMoved, and the wait below fails.
void ShownWindowTest::pointer(fPoint where, uint32 buttons, uint32 event) {
    waitForSampling();
    pointerAt = where;
    size_t before = samplesWith(event);
    // The devices take screen coordinates: (10, 5) in the window becomes (40 + 10, 30 + 5) = (50,
    // 35).
    input_devices::setPointer(
        BPoint(static_cast<float>(kWindowLeft + where.x), static_cast<float>(kWindowTop + where.y)),
        buttons);
    ASSERT_TRUE(waitUntil([&] { return samplesWith(event) > before; }));
    // The application copies the sample to its windows, then the window handles it.
    application->sync();
    settle();
}

void ShownWindowTest::press(fPoint where, uint32 buttons) {
    pointer(where, buttons, fEvents::MouseButtonDown);
}

void ShownWindowTest::dragTo(fPoint where, uint32 buttons) {
    pointer(where, buttons, fEvents::MouseMoved);
}

void ShownWindowTest::release(fPoint where) {
    pointer(where, 0, fEvents::MouseButtonUp);
}

void ShownWindowTest::click(const fObject& object) {
    fPoint where = centre(object);
    // A pointer already at the centre would produce no movement, and waiting for one would fail.
    if (pointerAt != where)
        pointer(where, 0, fEvents::MouseMoved);
    press(where);
    release(where);
}

// Keys skip the input devices' sampling and the application's loop. The message goes straight into
// the window's queue, so settle alone is enough to wait for it.
void ShownWindowTest::key(uint32 what, const char* character) {
    BMessage message;
    input_devices::makeKeyMessage(&message, what, character);
    window->getWindow()->PostMessage(&message);
    settle();
}

void ShownWindowTest::pressKey(const char* character) {
    key(B_KEY_DOWN, character);
    key(B_KEY_UP, character);
}

// Source and target are pointers here, not names: the window is the target and object the one that
// wants the focus. It must stay alive until settle returns.
void ShownWindowTest::focus(const fObject* object) {
    BMessage route(fEvents::RouteMessage);
    route.AddInt32(fFields::Action, static_cast<int32>(fEvents::RequestFocus));
    route.AddPointer(fFields::TargetPointer, window);
    route.AddPointer(fFields::SourcePointer, object);
    window->getWindow()->PostMessage(&route);
    settle();
}

// Rounded down to a whole pixel: a frame from 10 to 19 has its middle at 14.5 and gives 14.
fPoint ShownWindowTest::centre(const fObject& object) {
    fRectangle frame = object.getObjectFrame();
    return fPoint(std::floor((frame.left + frame.right) / 2),
                  std::floor((frame.top + frame.bottom) / 2));
}

} // namespace gui_testing
