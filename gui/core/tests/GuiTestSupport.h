// Fixtures of the GUI core's tests: an object that records what reaches it and states the sizes
// it is given, a group that records the events passing through it, a drawing context that
// records every call, a message filter that captures route messages, and the test process's
// application object with its loop in a thread of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "ScratchFolder.h"
#include "TestFiles.h"
#include "fApplication.h"
#include "fButton.h"
#include "fDrawingContext.h"
#include "fHorizontalGroup.h"
#include "fMenu.h"
#include "fMessageFilter.h"
#include "fObject.h"
#include "fWindow.h"

// Readable values in the tests' failure messages.
inline void PrintTo(const fPoint& point, std::ostream* stream) {
    *stream << "(" << point.x << ", " << point.y << ")";
}
inline void PrintTo(const fRectangle& rectangle, std::ostream* stream) {
    *stream << "(" << rectangle.left << ", " << rectangle.top << ")-(" << rectangle.right << ", "
            << rectangle.bottom << ")";
}
inline void PrintTo(const fColor& color, std::ostream* stream) {
    *stream << "(" << int(color.red) << ", " << int(color.green) << ", " << int(color.blue) << ", "
            << int(color.alpha) << ")";
}

namespace gui_testing {

using testing_support::kLongWait;
using testing_support::waitUntil;

// The four characters of a code.
std::string codeText(uint32 code);

// A leaf that states the content sizes it is given, fills its inner frame with its text colour
// when drawn, and records every hook and code that reaches it, one entry each ("keyDown a",
// "mouseDown 1 (3,4) 2", "received fXYZ", "entered", ...). Thread-safe to read.
class ProbeObject : public fObject {
public:
    explicit ProbeObject(const char* name = nullptr, fPoint minimum = fPoint(0, 0),
                         fPoint preferred = fPoint(0, 0), fPoint maximum = fPoint(4000, 4000));

    VORN_CLASS_INFO(ProbeObject, fObject)

    void calculateMinimumSize() override { setMinimumSize(minimumContent); }
    void calculatePreferredSize() override { setPreferredSize(preferredContent); }
    void calculateMaximumSize() override { setMaximumSize(maximumContent); }
    // Sets the content sizes and updates the limits (updateIfNeeded).
    void setContentSizes(fPoint minimum, fPoint preferred, fPoint maximum);

    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseEntered(const fPoint& where) override;
    void mouseWithin(const fPoint& where) override;
    void mouseExited(const fPoint& where) override;
    bool messageDropped(BMessage* message) override;
    bool setFocus(bool focus) override;
    void messageReceived(unsigned long code, BMessage* message) override;
    void drawObject(const fRegion& region, bool remember) override;

    std::vector<std::string> log() const;
    void clearLog();
    // Codes seen by messageReceived, and the last message there (copied).
    size_t countReceived(uint32 code) const;
    BMessage lastReceived() const;

    // What the key and mouse hooks answer.
    bool keyAnswer = false;
    bool mouseAnswer = false;

private:
    void note(const std::string& entry);

    fPoint minimumContent, preferredContent, maximumContent;
    mutable std::mutex mutex;
    std::vector<std::string> entries; // guarded by mutex
    BMessage received;                // guarded by mutex
};

// A button that records its key hooks ("keyDown x", "keyUp x") and default-button flags
// ("default on", "default off"); its keys answer false.
class ProbeButton : public fButton {
public:
    explicit ProbeButton(const char* name = nullptr);
    VORN_CLASS_INFO(ProbeButton, fButton)

    void setDefaultButton(bool on) override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    void drawObject(const fRegion& region, bool remember) override;
    std::vector<std::string> log() const;

private:
    mutable std::mutex mutex;
    std::vector<std::string> entries; // guarded by mutex
};

// A menu that fills its frame with its only child, counts hideMenu, and records the codes
// reaching its dispatchMessage.
class ProbeMenu : public fMenu {
public:
    explicit ProbeMenu(const char* name = nullptr);
    VORN_CLASS_INFO(ProbeMenu, fMenu)

    void calculateMinimumSize() override { setMinimumSize(fPoint(20, 20)); }
    void calculatePreferredSize() override { setPreferredSize(fPoint(20, 20)); }
    void calculateMaximumSize() override { setMaximumSize(fPoint(20, 20)); }
    void setSize(const fPoint& size) override;
    bool hideMenu() override;
    bool dispatchMessage(unsigned long code, BMessage* message) override;
    std::vector<uint32> codes() const;
    std::atomic<int> hidden{0};

private:
    mutable std::mutex mutex;
    std::vector<uint32> seen; // guarded by mutex
};

// A horizontal group that records the codes reaching its dispatchMessage.
class ProbeGroup : public fHorizontalGroup {
public:
    explicit ProbeGroup(const char* name = nullptr) : fHorizontalGroup(name) {}
    VORN_CLASS_INFO(ProbeGroup, fHorizontalGroup)

    bool dispatchMessage(unsigned long code, BMessage* message) override;
    std::vector<uint32> codes() const;

private:
    mutable std::mutex mutex;
    std::vector<uint32> seen; // guarded by mutex
};

// A window that records what reaches its MessageReceived, counts the samples reaching its
// handleMouseEvents (which then handles them), refuses to close when told to, and counts its
// destruction in destroyed.
class RecordingWindow : public fWindow {
public:
    ~RecordingWindow() override;

    filter_result MessageReceived(BMessage* message) override;
    void handleMouseEvents(BMessage* sample) override;
    bool quitRequested() override { return !refusesToQuit; }

    std::vector<BMessage> received() const;
    size_t samples() const;

    std::atomic<bool> refusesToQuit{false};
    // Set to a counter the destructor increments.
    std::atomic<int>* destroyed = nullptr;

private:
    mutable std::mutex mutex;
    std::vector<BMessage> messages; // guarded by mutex
    size_t sampleCount = 0;         // guarded by mutex
};

// A drawing context without a window: every call is recorded with its geometry and the state
// at the time, beginDrawing answers as told.
class RecordingContext : public fDrawingContext {
public:
    struct Call {
        std::string kind;     // "fillRegion", "fillRectangle", "setClippingRegion", ...
        fRectangle rectangle; // the rectangle, or the region's frame
        fColor front{0, 0, 0, 0};
        fColor back{0, 0, 0, 0};
        uint64 pattern = 0;
        int depth = 0; // open passes at the call
    };

    RecordingContext() = default;
    VORN_CLASS_INFO(RecordingContext, fDrawingContext)

    void dragMessage(BMessage*, const fRectangle& rectangle) override;
    void dragMessage(BMessage*, fImage*, const fPoint&) override;
    void dragMessage(BMessage*, fImage*, DrawingMode, const fPoint&) override;
    void drawLine(const fPoint& from, const fPoint& to, uint64 pattern) override;
    void drawLine(const fPoint& to, uint64 pattern) override;
    void drawArc(const fRectangle& rectangle, double, double, uint64 pattern) override;
    void drawArc(const fPoint&, double, double, double, double, uint64 pattern) override;
    void fillArc(const fRectangle& rectangle, double, double, uint64 pattern) override;
    void fillArc(const fPoint&, double, double, double, double, uint64 pattern) override;
    void drawEllipse(const fRectangle& rectangle, uint64 pattern) override;
    void drawEllipse(const fPoint&, double, double, uint64 pattern) override;
    void fillEllipse(const fRectangle& rectangle, uint64 pattern) override;
    void fillEllipse(const fPoint&, double, double, uint64 pattern) override;
    void drawRectangle(const fRectangle& rectangle, uint64 pattern) override;
    void fillRectangle(const fRectangle& rectangle, uint64 pattern) override;
    void invertRectangle(const fRectangle& rectangle) override;
    void fillRegion(const fRegion& region, uint64 pattern) override;
    void drawImage(const fImage*, bool) override;
    void drawImage(const fImage*, const fPoint&, bool) override;
    void drawText(const char*) override;
    void drawText(const char*, long) override;
    void drawText(const char*, const fPoint&) override;
    void drawText(const char*, long, const fPoint&) override;
    void drawCharacter(char) override;
    void drawCharacter(char, const fPoint&) override;
    using fDrawingContext::setClippingRegion;
    void setClippingRegion(const fRegion& region) override;
    bool beginDrawing(const fRegion& region) override;
    void endDrawing() override;
    void forceRedraw(const fRectangle& rectangle) override;
    void syncContext() override;

    // The calls of one kind, in order.
    std::vector<Call> callsOf(const std::string& kind) const;

    std::vector<Call> calls;
    std::vector<fRectangle> passRegions; // the frame of each beginDrawing's region
    bool answer = true;
    int depth = 0;
    int ends = 0;

private:
    void record(const std::string& kind, const fRectangle& rectangle, uint64 pattern = 0);
};

// A message filter that keeps a copy of every message a route passes through it.
class CapturingFilter : public fMessageFilter {
public:
    VORN_CLASS_INFO(CapturingFilter, fMessageFilter)
    bool filterMessage(BMessage* message) override;
    std::vector<BMessage> captured() const;

private:
    mutable std::mutex mutex;
    std::vector<BMessage> messages; // guarded by mutex
};

// The test process's application: a signature of its own per process, a fresh volume root,
// and its loop in a thread between the constructor and the destructor. It records the messages
// its MessageReceived sees, and the mouse samples it copies to its windows.
class TestApplication : public fApplication {
public:
    TestApplication();
    // Quits the loop, then the application object quits its windows.
    ~TestApplication() override;

    void MessageReceived(BMessage* message) override;
    // The messages MessageReceived saw, copied.
    std::vector<BMessage> received() const;
    bool waitForReceived(uint32 what, BMessage* found = nullptr);
    // Waits until the loop has handled everything posted to it before this call.
    void sync();
    // The mouse samples ('fTHR') dispatched so far, copied.
    std::vector<BMessage> mouseSamples() const;
    static std::string uniqueSignature();
    // Set while MessageReceived saw B_QUIT_REQUESTED pass through dispatch.
    std::atomic<int> quitRequests{0};
    void DispatchMessage(BMessage* message, BHandler* handler) override;

private:
    std::thread loop;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<BMessage> messages; // guarded by mutex
    std::vector<BMessage> samples;  // guarded by mutex
};

// A fresh volume root for the whole test, made before the application.
class ApplicationTest : public testing::Test {
protected:
    ApplicationTest();
    ~ApplicationTest() override;

    testing_support::ScratchVolume volume{"kessaly-gui"};
    std::unique_ptr<TestApplication> application;
};

// window (a new fWindow when null) holding child, shown, with its first drawing pass done.
fWindow* showWindowWith(fObject* child, const char* title = nullptr, fWindow* window = nullptr);
// Waits until the window's platform window has handled everything posted before this call.
void syncWindow(fWindow* window);
// Quits a window through its platform window (which deletes it), from the calling thread.
void closeWindow(fWindow* window);

} // namespace gui_testing
