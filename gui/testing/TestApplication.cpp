// The test process's application object.
#include "TestApplication.h"

#include <cstdlib>
#include <unistd.h>

#include "TestFace.h"
#include "WindowSupport.h"
#include "fEventCodes.h"

namespace gui_testing {

namespace {

// Before the application object is made, which loads the look add-ons.
std::string withBuildAddOns(std::string signature) {
    // The last argument, 0, keeps a value that is already there.
    setenv("KESSALY_USER_ADDONS_DIRECTORY", VORN_BUILD_ADDONS_DIRECTORY, 0);
    return signature;
}

} // namespace

std::string TestApplication::uniqueSignature() {
    // The process id separates test processes running side by side; applications made one after
    // another in one process share the signature.
    return "application/x-vnd.Kessaly-gui-test-" + std::to_string(getpid());
}

// The folder is set while the base constructor's argument is worked out, which puts it ahead of
// everything that constructor does.
TestApplication::TestApplication() : fApplication(withBuildAddOns(uniqueSignature()).c_str()) {
    // The constructing thread holds the lock; the loop starts once it is free.
    Unlock();
    // Started in the body, when all members are built: the loop may call DispatchMessage at once,
    // which uses the mutex and the vectors.
    loop = std::thread([this] { Run(); });
}

TestApplication::~TestApplication() {
    if (Lock())
        Quit();
    // The thread uses the members until Run returns, so it must have ended before they are
    // destroyed.
    loop.join();
}

void TestApplication::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message->what == B_QUIT_REQUESTED) {
        // Counted, not obeyed: the test ends the loop itself.
        quitRequests++;
        return;
    }
    // Recorded first, then passed on to the base by the last line. A test can therefore see a
    // sample before the windows have it, which is why ShownWindowTest::pointer syncs after its
    // wait.
    if (message->what == fEvents::MouseSample) {
        std::lock_guard<std::mutex> lock(mutex);
        samples.push_back(*message);
    }
    // The marker ends here and is stored among the messages, where sync looks for it.
    if (message->what == kSyncMarker) {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(*message);
        changed.notify_all();
        return;
    }
    fApplication::DispatchMessage(message, handler);
}

void TestApplication::MessageReceived(BMessage* message) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(*message);
    changed.notify_all();
}

std::vector<BMessage> TestApplication::mouseSamples() const {
    std::lock_guard<std::mutex> lock(mutex);
    return samples;
}

std::vector<BMessage> TestApplication::received() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<BMessage> result;
    for (const BMessage& message : messages) {
        if (message.what != kSyncMarker)
            result.push_back(message);
    }
    return result;
}

// Messages that came before the call count too, and the oldest match is the one copied. On a
// timeout the result is false and found is left as it was.
bool TestApplication::waitForReceived(uint32 what, BMessage* found) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::microseconds(kLongWait), [&] {
        for (const BMessage& message : messages) {
            if (message.what == what) {
                if (found != nullptr)
                    *found = message;
                return true;
            }
        }
        return false;
    });
}

// The queue is handled in order, so once the marker is recorded, everything posted earlier is
// done. The serial tells this marker from those of earlier calls, which stay in the list. Call it
// from outside the loop's thread, which has to be free to reach the marker.
void TestApplication::sync() {
    BMessage marker(kSyncMarker);
    int64 serial = system_time();
    marker.AddInt64("serial", serial);
    PostMessage(&marker);
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::microseconds(kLongWait), [&] {
        for (const BMessage& message : messages) {
            int64 seen;
            if (message.what == kSyncMarker && message.FindInt64("serial", &seen) == B_OK &&
                seen == serial)
                return true;
        }
        return false;
    });
}

ApplicationTest::ApplicationTest(SystemFonts fonts) {
    // Before the application, whose constructor copies the plain system font.
    if (fonts == SystemFonts::TestFace) {
        testFace = useTestFaceForSystemFonts();
        EXPECT_TRUE(testFace) << "the test face could not be made the system font";
    }
    application = std::make_unique<TestApplication>();
}

ApplicationTest::~ApplicationTest() {
    // Destroyed by hand so that the application is gone before its fonts change back; as a member
    // it would outlast this body.
    application.reset();
    if (testFace)
        restoreSystemFonts();
}

} // namespace gui_testing
