// Fixtures of the GUI core's tests: an object that records what reaches it and states the sizes
// it is given, a group that records the events passing through it and a window that records
// its messages, and the route peer's environment, beside the GUI test support every GUI test
// shares (gui/testing).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "CapturingFilter.h"
#include "PrintValues.h"
#include "RecordingContext.h"
#include "TestApplication.h"
#include "TestFiles.h"
#include "WindowSupport.h"
#include "fButton.h"
#include "fHorizontalGroup.h"
#include "fMenu.h"
#include "fObject.h"
#include "fWindow.h"

namespace gui_testing {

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

// A menu that fills its frame with its only child (any object: addObject adds it, where a
// real menu takes only items), counts hideMenu, and records the codes reaching its
// dispatchMessage.
class ProbeMenu : public fMenu {
public:
    explicit ProbeMenu(const char* name = nullptr);
    VORN_CLASS_INFO(ProbeMenu, fMenu)

    void calculateMinimumSize() override { setMinimumSize(fPoint(20, 20)); }
    void calculatePreferredSize() override { setPreferredSize(fPoint(20, 20)); }
    void calculateMaximumSize() override { setMaximumSize(fPoint(20, 20)); }
    void setSize(const fPoint& size) override;
    void addObject(fObject* child) override { fBaseGroup::addObject(child); }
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

// The route peer's environment (RoutePeer.cpp): the application table listing it, its
// signature and its log, set while this lives; at its end every process running one of the
// stopped signatures is killed and waited for, and the variables are cleared.
class RoutePeerEnvironment {
public:
    RoutePeerEnvironment(const char* table, const char* signature, const std::string& log,
                         std::vector<const char*> stopped);
    ~RoutePeerEnvironment();

    RoutePeerEnvironment(const RoutePeerEnvironment&) = delete;
    RoutePeerEnvironment& operator=(const RoutePeerEnvironment&) = delete;

private:
    std::vector<const char*> stopped;
};

} // namespace gui_testing
