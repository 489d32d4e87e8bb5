// Mouse input of the application object: the library's own mouse thread sampling the pointer,
// and the mouse tracking application (a stand-in process) taking over when it accepts the
// registration.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "BMessenger.h"
#include "BRoster.h"
#include "GuiTestSupport.h"
#include "InputDevices.h"
#include "InterfaceDefs.h"
#include "OS.h"
#include "TestFiles.h"
#include "fEventCodes.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::closeWindow;
using gui_testing::ProbeObject;
using gui_testing::showWindowWith;
using gui_testing::TestApplication;
using gui_testing::waitUntil;

constexpr const char* kTrackerSignature = "application/x-vnd.Tarvenix.Skelvin";
constexpr const char* kMouseThreadName = "fMouseThread";
constexpr bigtime_t kMouseCycle = 40000;

std::vector<int32> int32sOf(const BMessage& message, const char* name) {
    std::vector<int32> values;
    int32 value;
    for (int32 index = 0; message.FindInt32(name, index, &value) == B_OK; index++)
        values.push_back(value);
    return values;
}

std::vector<int32> codes(std::initializer_list<uint32> events) {
    std::vector<int32> values;
    for (uint32 event : events)
        values.push_back(static_cast<int32>(event));
    return values;
}

bool hasEvent(const BMessage& sample, uint32 event) {
    std::vector<int32> events = int32sOf(sample, fFields::Event);
    return std::find(events.begin(), events.end(), static_cast<int32>(event)) != events.end();
}

// --- The library's own mouse thread ---

class fMouseThreadTest : public ApplicationTest {
protected:
    ~fMouseThreadTest() override { input_devices::reset(); }

    // Waits until the thread samples and has reported the pointer at where, which it then
    // compares with. Later calls see only the samples that follow.
    void waitForSampling(BPoint where) {
        ASSERT_TRUE(waitUntil([&] {
            input_devices::setPointer(BPoint(where.x + 1, where.y), 0);
            snooze(2 * kMouseCycle);
            input_devices::setPointer(where, 0);
            return waitUntil([&] { return lastReportedAt(where); }, 12 * kMouseCycle);
        }));
        skipped = application->mouseSamples().size();
    }

    bool lastReportedAt(BPoint where) const {
        std::vector<BMessage> all = application->mouseSamples();
        BPoint location;
        return !all.empty() && hasEvent(all.back(), fEvents::MouseMoved) &&
               all.back().FindPoint(fFields::Location, &location) == B_OK && location == where;
    }

    std::vector<BMessage> samples() const {
        std::vector<BMessage> all = application->mouseSamples();
        return std::vector<BMessage>(all.begin() + static_cast<long>(std::min(skipped, all.size())),
                                     all.end());
    }

    // The samples so far that hold event.
    std::vector<BMessage> samplesWith(uint32 event) const {
        std::vector<BMessage> found;
        for (const BMessage& sample : samples()) {
            if (hasEvent(sample, event))
                found.push_back(sample);
        }
        return found;
    }

    size_t skipped = 0;
};

TEST_F(fMouseThreadTest, TwoButtonsPressedInOneCycleComeInOneSample) {
    EXPECT_GE(find_thread(kMouseThreadName), 0);
    // The platform application quits the windows it knows of; the thread's own is not one.
    EXPECT_TRUE(application->QuitRequested());
    waitForSampling(BPoint(3, 4));

    input_devices::setPointer(BPoint(3, 4), B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(waitUntil([&] { return !samplesWith(fEvents::MouseButtonDown).empty(); }));
    input_devices::setPointer(BPoint(3, 4), 0);
    ASSERT_TRUE(waitUntil([&] { return !samplesWith(fEvents::MouseButtonUp).empty(); }));

    std::vector<BMessage> presses = samplesWith(fEvents::MouseButtonDown);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(int32sOf(presses[0], fFields::Event),
              codes({fEvents::MouseButtonDown, fEvents::MouseButtonDown}));
    EXPECT_EQ(int32sOf(presses[0], fFields::MouseButton), (std::vector<int32>{1, 2}));
    std::vector<BMessage> releases = samplesWith(fEvents::MouseButtonUp);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(int32sOf(releases[0], fFields::MouseButton), (std::vector<int32>{1, 2}));
    for (const BMessage& sample : {presses[0], releases[0]}) {
        int32 workspace = -1;
        BPoint location(-1, -1);
        EXPECT_TRUE(sample.HasInt64(fFields::TimeStamp));
        EXPECT_EQ(sample.FindInt32(fFields::Workspace, &workspace), B_OK);
        EXPECT_EQ(workspace, 0);
        EXPECT_EQ(sample.FindPoint(fFields::Location, &location), B_OK);
        EXPECT_EQ(location, BPoint(3, 4));
    }
}

TEST_F(fMouseThreadTest, AClickBetweenTwoPollsGivesAPressThenARelease) {
    waitForSampling(BPoint(3, 4));
    input_devices::setPointer(BPoint(3, 4), B_TERTIARY_MOUSE_BUTTON);
    input_devices::setPointer(BPoint(3, 4), 0);
    ASSERT_TRUE(waitUntil([&] { return !samplesWith(fEvents::MouseButtonUp).empty(); }));
    std::vector<BMessage> click = samples();
    ASSERT_EQ(click.size(), 2u);
    EXPECT_EQ(int32sOf(click[0], fFields::Event), codes({fEvents::MouseButtonDown}));
    EXPECT_EQ(int32sOf(click[1], fFields::Event), codes({fEvents::MouseButtonUp}));
    EXPECT_EQ(int32sOf(click[1], fFields::MouseButton), (std::vector<int32>{3}));
}

TEST_F(fMouseThreadTest, APointerMovingWithoutButtonsIsReportedEveryThirdCycleAtMost) {
    waitForSampling(BPoint(3, 4));
    // Moved far more often than sampled, until three movements were reported.
    float x = 3;
    ASSERT_TRUE(waitUntil([&] {
        input_devices::setPointer(BPoint(x += 1, 7), 0);
        snooze(kMouseCycle / 8);
        return samplesWith(fEvents::MouseMoved).size() >= 3;
    }));
    std::vector<BMessage> moves = samplesWith(fEvents::MouseMoved);
    for (size_t index = 0; index < moves.size(); index++) {
        EXPECT_EQ(int32sOf(moves[index], fFields::Event), codes({fEvents::MouseMoved}));
        EXPECT_FALSE(moves[index].HasInt32(fFields::MouseButton));
        if (index == 0)
            continue;
        // Three cycles of at least 40 ms each lie between two reports.
        int64 previous = 0, now = 0;
        moves[index - 1].FindInt64(fFields::TimeStamp, &previous);
        moves[index].FindInt64(fFields::TimeStamp, &now);
        EXPECT_GE(now - previous, 3 * kMouseCycle);
    }
    EXPECT_EQ(samples().size(), moves.size());
}

// --- The mouse tracking application ---

// The application is made by each test, once the tracker's log (and, when the test wants it,
// the application table that lists the tracker) are set.
class fMouseTrackerTest : public testing::Test {
protected:
    fMouseTrackerTest() : log(volume.path("tracker.log")) {
        setenv("KESSALY_FAKE_TRACKER_LOG", log.c_str(), 1);
    }
    ~fMouseTrackerTest() override {
        application.reset();
        if (tracker <= 0)
            tracker = be_roster->TeamFor(kTrackerSignature);
        if (tracker > 0) {
            kill(tracker, SIGKILL);
            waitpid(tracker, nullptr, 0);
        }
        unsetenv("KESSALY_FAKE_TRACKER_LOG");
        unsetenv("KESSALY_APP_TABLE");
    }

    static void listTracker() { setenv("KESSALY_APP_TABLE", KESSALY_TRACKER_TABLE, 1); }

    // Whether the tracker's log has that line.
    bool logged(const std::string& line) const {
        std::string content = "\n" + testing_support::readFile(log);
        return content.find("\n" + line + "\n") != std::string::npos;
    }

    // Asks the tracker to send a press of button 1 at the screen point where, to the
    // application registered last, or to the signature to.
    void sendPress(BPoint where, const char* to = nullptr) {
        BMessage sample(fEvents::MouseSample);
        sample.AddInt32(fFields::Event, static_cast<int32>(fEvents::MouseButtonDown));
        sample.AddInt32(fFields::MouseButton, 1);
        sample.AddInt32(fFields::Workspace, 0);
        sample.AddPoint(fFields::Location, where);
        BMessage request('tSMP');
        request.AddMessage("sample", &sample);
        if (to != nullptr)
            request.AddString("to", to);
        ASSERT_EQ(BMessenger(kTrackerSignature).SendMessage(&request), B_OK);
    }

    testing_support::ScratchVolume volume{"kessaly-gui"};
    std::string log;
    std::unique_ptr<TestApplication> application;
    team_id tracker = -1;
};

TEST_F(fMouseTrackerTest, ARegisteredApplicationTakesTheTrackersSamplesInsteadOfItsOwnThread) {
    listTracker();
    application = std::make_unique<TestApplication>();
    std::string signature = TestApplication::uniqueSignature();
    EXPECT_TRUE(waitUntil([&] { return logged("fMAA " + signature); }));
    EXPECT_LT(find_thread(kMouseThreadName), 0);

    auto* probe = new ProbeObject("Probe", fPoint(20, 20), fPoint(20, 20), fPoint(20, 20));
    fWindow* window = showWindowWith(probe);
    ASSERT_TRUE(waitUntil([&] {
        window->getWindow()->Lock();
        bool active = window->getWindowActivated();
        window->getWindow()->Unlock();
        return active;
    }));
    sendPress(BPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return !probe->log().empty(); }));
    EXPECT_EQ(probe->log().front(), "mouseDown 1 (5,5) 1");
    closeWindow(window);

    application.reset();
    EXPECT_TRUE(waitUntil([&] { return logged("fMRA " + signature); }));
}

TEST_F(fMouseTrackerTest, WithoutRegistrationSamplesFromOtherProcessesAreDropped) {
    // Nothing to launch: the application samples the pointer itself.
    application = std::make_unique<TestApplication>();
    std::string signature = TestApplication::uniqueSignature();
    EXPECT_GE(find_thread(kMouseThreadName), 0);
    auto* probe = new ProbeObject("Probe", fPoint(20, 20), fPoint(20, 20), fPoint(20, 20));
    fWindow* window = showWindowWith(probe);

    listTracker();
    ASSERT_EQ(be_roster->Launch(kTrackerSignature, nullptr, &tracker), B_OK);
    sendPress(BPoint(5, 5), signature.c_str());
    ASSERT_TRUE(waitUntil([&] { return logged("sent"); }));
    application->sync();
    gui_testing::syncWindow(window);
    EXPECT_TRUE(probe->log().empty());
    EXPECT_TRUE(application->mouseSamples().empty());
    closeWindow(window);

    // Told all the same that the application ends.
    application.reset();
    EXPECT_TRUE(waitUntil([&] { return logged("fMRA " + signature); }));
    EXPECT_FALSE(logged("fMAA " + signature));
}

TEST_F(fMouseTrackerTest, AStoppedTrackerOnlyDelaysTheStartAndTheOwnThreadRuns) {
    listTracker();
    ASSERT_EQ(be_roster->Launch(kTrackerSignature, nullptr, &tracker), B_OK);
    ASSERT_TRUE(waitUntil([&] { return logged("ready"); }));
    ASSERT_EQ(kill(tracker, SIGSTOP), 0);
    // The signal only starts the stop: until each of the tracker's threads took part, one of
    // them may still answer. Waiting for the stop's report leaves the tracker's other waiters
    // (those for its end) untouched.
    ASSERT_TRUE(waitUntil([&] {
        siginfo_t stopped = {};
        return waitid(P_PID, static_cast<id_t>(tracker), &stopped, WSTOPPED | WNOHANG) == 0 &&
               stopped.si_pid == tracker;
    }));

    // A stopped tracker never greets, so the application's launch would start a second one,
    // which may take the signature over: the table is gone before the application asks.
    unsetenv("KESSALY_APP_TABLE");
    application = std::make_unique<TestApplication>();
    EXPECT_GE(find_thread(kMouseThreadName), 0);
    kill(tracker, SIGCONT);
}

} // namespace
