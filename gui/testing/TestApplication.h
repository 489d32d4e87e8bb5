// The test process's application object, and the fixture that makes one for each test on a
// volume of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "ScratchFolder.h"
#include "TestFiles.h"
#include "fApplication.h"

namespace gui_testing {

using testing_support::kLongWait;
using testing_support::waitUntil;

// A signature of its own per process and its loop in a thread between the constructor and the
// destructor. It loads the build tree's look add-on: the constructor sets the user add-on folder
// (KESSALY_USER_ADDONS_DIRECTORY) to the build tree's "add-ons", unless it is set already. It
// records the messages its MessageReceived sees, and the mouse samples it copies to its windows.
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

// A fresh volume root (KESSALY_ROOT) for the whole test, made before the application, so the
// applications of tests running in parallel never meet.
class ApplicationTest : public testing::Test {
protected:
    // Which fonts the application's shared fonts copy.
    enum class SystemFonts { Platform, TestFace };

    explicit ApplicationTest(SystemFonts fonts = SystemFonts::Platform);
    ~ApplicationTest() override;

    testing_support::ScratchVolume volume{"kessaly-gui"};
    std::unique_ptr<TestApplication> application;

private:
    bool testFace = false;
};

} // namespace gui_testing
