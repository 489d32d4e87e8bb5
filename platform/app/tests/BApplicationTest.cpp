// Tests of the application object: registration and its refusals, the order of the first
// messages, quitting through windows and through signals, pulses, and its app_info.
#include "BApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationTestSupport.h"

using namespace application_testing;

namespace {

// An application that notes, in order, the hooks and messages its loop sees, and quits on
// 'DONE'.
class OrderApplication : public BApplication {
public:
    // The status goes out through the pointer as well as InitCheck, so a test can assert on it
    // right after construction.
    OrderApplication(const char* signature, status_t* error) : BApplication(signature, error) {}

    // The hook is stored under its message constant, so hooks and messages share one list and one
    // comparison checks their order.
    void ReadyToRun() override { seen.push_back(B_READY_TO_RUN); }
    void MessageReceived(BMessage* message) override {
        // Stored before Quit is called, so 'DONE' itself ends up in the list.
        seen.push_back(message->what);
        if (message->what == 'DONE')
            Quit();
    }
    // Notes the request and then leaves the decision to the base class, so the loop ends or
    // continues as it would for a plain application.
    bool QuitRequested() override {
        seen.push_back(B_QUIT_REQUESTED);
        return BApplication::QuitRequested();
    }

    std::vector<uint32> seen; // only the loop thread touches it while running
};

// Answers true when a path can be derived from the signature and something exists there. It does
// not connect, so a socket file left by a dead process would count too.
bool socketExists(const char* signature) {
    std::string path;
    struct stat info;
    return application_port::socketPathFor(signature, &path) == B_OK &&
           lstat(path.c_str(), &info) == 0;
}

TEST(BApplicationTest, ReadyToRunComesBeforeMessagesPostedEarlier) {
    TemporaryRoot root;
    status_t error;
    OrderApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    EXPECT_EQ(&app, be_app);
    EXPECT_TRUE(be_app_messenger.IsValid());

    // All three messages are queued before the loop starts, two through the object and one through
    // the global messenger. The order check therefore covers both routes into the same queue.
    app.PostMessage('FRST');
    ASSERT_EQ(B_OK, be_app_messenger.SendMessage('SCND'));
    app.PostMessage('DONE');
    // Run works in the calling thread and returns that thread's id once 'DONE' has led to Quit.
    EXPECT_EQ(find_thread(NULL), app.Run());

    std::vector<uint32> expected = {B_READY_TO_RUN, 'FRST', 'SCND', 'DONE'};
    EXPECT_EQ(expected, app.seen);
}

TEST(BApplicationTest, QuitRequestedMessageEndsRun) {
    TemporaryRoot root;
    status_t error;
    OrderApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    app.PostMessage(B_QUIT_REQUESTED);
    app.Run();
    // The request appears once because it goes to the hook alone. Had it reached MessageReceived
    // as well, the list would hold B_QUIT_REQUESTED twice.
    std::vector<uint32> expected = {B_READY_TO_RUN, B_QUIT_REQUESTED};
    EXPECT_EQ(expected, app.seen);
    // Quit does not delete the application object; the second Run is refused.
    EXPECT_LT(app.Run(), B_OK);
}

TEST(BApplicationTest, DestructorUnregistersAndClearsTheGlobals) {
    TemporaryRoot root;
    {
        // The inner scope ends the application's life, so the checks after it see what the
        // destructor left behind.
        status_t error;
        BApplication app(kClientSignature, &error);
        ASSERT_EQ(B_OK, error);
        EXPECT_TRUE(socketExists(kClientSignature));
        EXPECT_TRUE(be_roster->IsRunning(kClientSignature));
    }
    EXPECT_EQ(NULL, be_app);
    EXPECT_FALSE(be_app_messenger.IsValid());
    EXPECT_FALSE(socketExists(kClientSignature));
    EXPECT_FALSE(be_roster->IsRunning(kClientSignature));

    // The signature is free again.
    status_t error;
    BApplication again(kClientSignature, &error);
    EXPECT_EQ(B_OK, error);
}

TEST(BApplicationTest, SecondApplicationObjectInOneProcessIsRefused) {
    TemporaryRoot root;
    status_t error;
    BApplication first(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);

    // The signature is compared before the one-object rule: repeating the running signature gives
    // B_ALREADY_RUNNING, while an unused one gives B_NOT_ALLOWED.
    struct Case {
        const char* signature;
        status_t expected;
    } cases[] = {
        {kClientSignature, B_ALREADY_RUNNING},
        {"application/x-vnd.Kessaly-test-other", B_NOT_ALLOWED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        // Starts as B_OK, so a constructor that forgot to write the status would fail the
        // comparison.
        status_t result = B_OK;
        // Each refused object is destroyed at the end of its round. The checks after the loop thus
        // also cover its destructor, which must leave the first object's global, socket and
        // registration alone.
        BApplication second(c.signature, &result);
        EXPECT_EQ(c.expected, result);
        EXPECT_EQ(c.expected, second.InitCheck());
        EXPECT_EQ(B_NO_INIT, second.Run());
    }
    // The refused ones changed nothing.
    EXPECT_EQ(&first, be_app);
    EXPECT_TRUE(socketExists(kClientSignature));
    EXPECT_EQ(getpid(), be_roster->TeamFor(kClientSignature));
}

TEST(BApplicationTest, InvalidSignatureIsRefused) {
    TemporaryRoot root;
    // A missing signature, an empty one, one with a space in it, and one made of path steps with a
    // newline at the end.
    const char* signatures[] = {NULL, "", "application/with space", "../../etc/passwd\n"};
    for (const char* signature : signatures) {
        SCOPED_TRACE(signature == NULL ? "NULL" : signature);
        status_t error = B_OK;
        BApplication app(signature, &error);
        EXPECT_EQ(B_BAD_VALUE, error);
        EXPECT_EQ(NULL, be_app);
    }
}

TEST(BApplicationTest, UnsafeRuntimeFolderIsRefused) {
    TemporaryRoot root;
    // The runtime folder is named after the effective user id, so user 1000 gets run/1000 below
    // the root.
    std::string folder = root.path() + "/run/" + std::to_string(geteuid());
    ASSERT_EQ(0, mkdir((root.path() + "/run").c_str(), 0755));
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    // The mode passed to mkdir is reduced by the umask, so chmod sets exactly 0755, which lets
    // other users list and enter the folder.
    ASSERT_EQ(0, chmod(folder.c_str(), 0755));
    status_t error = B_OK;
    {
        // The scope destroys the refused object before the next one is built, since the process
        // may hold a single application object.
        BApplication app(kClientSignature, &error);
        EXPECT_EQ(B_PERMISSION_DENIED, error);
    }
    // Restoring 0700 and nothing else makes the same signature register, which shows that the mode
    // was the reason for the refusal.
    ASSERT_EQ(0, chmod(folder.c_str(), 0700));
    BApplication app(kClientSignature, &error);
    EXPECT_EQ(B_OK, error);
}

TEST(BApplicationTest, StaleSocketOfADeadProcessIsReplaced) {
    TemporaryRoot root;
    ASSERT_TRUE(makeStaleSocket(kClientSignature));
    status_t error;
    BApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    std::unique_ptr<application_port::ApplicationConnection> connection;
    // Opening a connection shows that somebody listens behind the path. Checking that the file
    // exists would not do, because the stale socket was there before.
    EXPECT_EQ(B_OK, application_port::ApplicationConnection::open(
                        kClientSignature, application_port::deadlineAfter(kLongWait), &connection));
}

TEST(BApplicationTest, SignatureRunningInAnotherProcessIsRefused) {
    TemporaryRoot root;
    PeerProcess first;
    ASSERT_TRUE(first.startRunning(kPeerSignature));

    status_t error = B_OK;
    {
        // No application object exists in this process, so the refusal has to come from the
        // signature held by the peer.
        BApplication here(kPeerSignature, &error);
        EXPECT_EQ(B_ALREADY_RUNNING, error);
    }

    // The peer builds its application with the one-argument constructor, which exits.
    PeerProcess second;
    ASSERT_TRUE(second.start(kPeerSignature));
    int status = 0;
    ASSERT_TRUE(second.waitForExit(&status));
    // WEXITSTATUS has a meaning only after a normal exit, so death by a signal is ruled out first.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_EQ(first.pid(), be_roster->TeamFor(kPeerSignature));
}

TEST(BApplicationTest, QuitSignalsEndRunThroughQuitRequested) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // Each round gets its own root, so the log and registration of the SIGTERM round cannot
        // affect the SIGINT round.
        TemporaryRoot root;
        std::string log = root.path() + "/peer.log";
        PeerProcess peer;
        ASSERT_TRUE(peer.startRunning(kPeerSignature, log));
        ASSERT_EQ(0, kill(peer.pid(), signalNumber));
        int status = -1;
        ASSERT_TRUE(peer.waitForExit(&status));
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
        // The last line shows that the peer went on after its loop ended. The default action of
        // either signal would have killed it, leaving the log short and WIFEXITED false.
        EXPECT_EQ("ready\nquit-requested\nended\n", readFile(log));
    }
}

TEST(BApplicationTest, QuitSignalReachesThisProcessAsQuitRequested) {
    TemporaryRoot root;
    status_t error;
    OrderApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    // The signal arrives before the loop runs, so the request has to be kept until Run. The
    // expected list has it after B_READY_TO_RUN.
    ASSERT_EQ(0, raise(SIGTERM));
    app.Run();
    std::vector<uint32> expected = {B_READY_TO_RUN, B_QUIT_REQUESTED};
    EXPECT_EQ(expected, app.seen);
}

// Counts pulses; after the fifth it sets the rate to 0 and waits a while before quitting.
class PulseApplication : public BApplication {
public:
    PulseApplication(const char* signature, status_t* error) : BApplication(signature, error) {}

    void ReadyToRun() override {
        // The clock is read before the rate is set, so the measured span can only come out longer
        // than the real one and the lower bound stays valid.
        started = system_time();
        SetPulseRate(kRate);
    }
    void Pulse() override {
        pulses++;
        if (pulses == 5) {
            fifth = system_time();
            SetPulseRate(0);
            // The wait happens in a separate thread so that the loop stays free to deliver a pulse
            // that should not come. Ten periods are 200000 microseconds, enough for a timer still
            // running to push the count past 5.
            waiter = std::thread([this] {
                snooze(10 * kRate);
                PostMessage('DONE');
            });
        }
    }
    void MessageReceived(BMessage* message) override {
        if (message->what == 'DONE')
            Quit();
    }
    ~PulseApplication() override {
        // Destroying a joinable std::thread ends the program, so it is joined here. With fewer
        // than five pulses there is no thread to join.
        if (waiter.joinable())
            waiter.join();
    }

    // In microseconds, the unit of snooze and system_time, so one period is 20 ms.
    static constexpr bigtime_t kRate = 20000;
    int pulses = 0;
    bigtime_t started = 0;
    bigtime_t fifth = 0;
    std::thread waiter;
};

TEST(BApplicationTest, PulsesComeAtTheSetRateAndStopAtZero) {
    TemporaryRoot root;
    status_t error;
    PulseApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    EXPECT_EQ(0, app.PulseRate());
    app.Run();
    EXPECT_EQ(5, app.pulses);
    // The fifth pulse is due five periods after the rate was set, never earlier.
    EXPECT_GE(app.fifth - app.started, 5 * PulseApplication::kRate);
    EXPECT_EQ(0, app.PulseRate());
}

TEST(BApplicationTest, GetAppInfoDescribesThisProcess) {
    TemporaryRoot root;
    status_t error;
    BApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    app_info info;
    ASSERT_EQ(B_OK, app.GetAppInfo(&info));
    EXPECT_STREQ(kClientSignature, info.signature);
    EXPECT_EQ(getpid(), info.team);
    // The thread is already known before Run is called: it is the one that built the object.
    EXPECT_EQ(find_thread(NULL), info.thread);

    char executable[PATH_MAX] = {};
    // readlink adds no terminator, so one byte is held back and the zeroed array supplies it.
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    std::string path = executable;
    // Splits at the last slash: "/a/b/test" gives the folder "/a/b" and the leaf "test". The ref
    // names the folder by device and inode and the file by its leaf.
    std::string folder = path.substr(0, path.rfind('/'));
    struct stat folderInfo;
    ASSERT_EQ(0, stat(folder.c_str(), &folderInfo));
    ASSERT_NE(nullptr, info.ref.name);
    EXPECT_EQ(path.substr(path.rfind('/') + 1), info.ref.name);
    EXPECT_EQ(folderInfo.st_dev, info.ref.device);
    EXPECT_EQ(folderInfo.st_ino, info.ref.directory);

    EXPECT_EQ(B_BAD_VALUE, app.GetAppInfo(NULL));
}

// A window stand-in: a running looper that answers QuitRequested as told and notes its end.
class FakeWindow : public BLooper {
public:
    // The flag belongs to the caller because it is written in the destructor and read when the
    // window no longer exists.
    FakeWindow(bool agrees, std::atomic<bool>* gone)
        : BLooper("window"), agrees(agrees), gone(gone) {}
    ~FakeWindow() override { gone->store(true); }
    bool QuitRequested() override {
        asked = true;
        return agrees;
    }

    const bool agrees;
    std::atomic<bool>* gone;
    std::atomic<bool> asked{false};
};

TEST(BApplicationTest, QuitRequestedAsksEveryWindowAndQuitsThoseThatAgree) {
    TemporaryRoot root;
    status_t error;
    BApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    // With no window registered nobody can object, so the answer is true.
    EXPECT_TRUE(app.QuitRequested());

    std::atomic<bool> agreeingGone{false};
    std::atomic<bool> refusingGone{false};
    auto* agreeing = new FakeWindow(true, &agreeingGone);
    auto* refusing = new FakeWindow(false, &refusingGone);
    agreeing->Run();
    refusing->Run();
    app.registerWindow(agreeing);
    app.registerWindow(refusing);
    // A second registration of the same window adds nothing: the single unregisterWindow below is
    // enough to remove it.
    app.registerWindow(refusing);

    // One refusal makes the whole answer false, yet the window that agreed has already quit and
    // does not come back.
    EXPECT_FALSE(app.QuitRequested());
    EXPECT_TRUE(agreeingGone.load());
    EXPECT_FALSE(refusingGone.load());
    EXPECT_TRUE(refusing->asked.load());

    // The window that quit is skipped; once the other is gone too, all agree.
    app.unregisterWindow(refusing);
    EXPECT_TRUE(app.QuitRequested());
    // The test still owns the unregistered window and has to end it. Quit returns after the
    // destructor, so the flag can be read at once, while the pointer is no longer usable.
    refusing->Lock();
    refusing->Quit();
    EXPECT_TRUE(refusingGone.load());
}

} // namespace
