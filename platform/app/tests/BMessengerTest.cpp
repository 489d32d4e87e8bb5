// Tests of messengers: local targets and their validity, messaging another process by
// signature over the real transport, and the transport's defences (peer uid, dead or silent
// peers, frames too large or malformed).
#include "BMessenger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationTestSupport.h"
#include "BHandler.h"
#include "BLooper.h"

using namespace application_testing;

namespace {

// A running looper that counts what reaches one of its handlers.
class CountingHandler : public BHandler {
public:
    CountingHandler() : BHandler("counter") {}
    void MessageReceived(BMessage* message) override {
        // Messages with another what code are ignored, so the count reflects just the messages the
        // test itself sends.
        if (message->what == 'TEST')
            count++;
    }
    // Atomic because the looper's thread increments it while the test thread polls it.
    std::atomic<int> count{0};
};

// The looper comes back with its thread already started. The caller ends it with Lock() followed
// by Quit() and must not delete it, since Quit() disposes of the looper itself.
BLooper* runningLooper() {
    auto* looper = new BLooper("messenger test");
    looper->Run();
    return looper;
}

TEST(BMessengerTest, DefaultMessengerIsInvalidAndSendsNothing) {
    BMessenger messenger;
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_FALSE(messenger.IsTargetLocal());
    EXPECT_FALSE(messenger.LockTarget());
    EXPECT_EQ(B_BAD_TEAM_ID, messenger.Team());
    // A non-null junk value makes the check meaningful: Target() has to overwrite it with NULL,
    // not just leave the argument alone.
    BLooper* looper = reinterpret_cast<BLooper*>(1);
    EXPECT_EQ(NULL, messenger.Target(&looper));
    EXPECT_EQ(NULL, looper);
    EXPECT_EQ(B_BAD_PORT_ID, messenger.SendMessage('TEST'));
}

TEST(BMessengerTest, LocalConstructorReportsEachMisuse) {
    BLooper* first = new BLooper("first");
    BLooper* second = new BLooper("second");
    // Both handlers live on the stack; member gets attached to first, while loose stays without a
    // looper.
    BHandler member("member");
    BHandler loose("loose");
    first->AddHandler(&member);

    // Each row pairs a handler and a looper with the status the constructor should report. Passing
    // member with second is the mismatch case, because member belongs to first; leaving the looper
    // NULL lets the constructor take it from the handler.
    struct Case {
        const char* name;
        const BHandler* handler;
        const BLooper* looper;
        status_t expected;
    } cases[] = {
        {"nothing", NULL, NULL, B_BAD_VALUE},
        {"handler without looper", &loose, NULL, B_BAD_HANDLER},
        {"handler of another looper", &member, second, B_MISMATCHED_VALUES},
        {"handler in its looper", &member, first, B_OK},
        {"handler alone", &member, NULL, B_OK},
        {"looper alone", NULL, first, B_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from B_ERROR means a B_OK result must have been written by the constructor and
        // is not left over from the previous row.
        status_t result = B_ERROR;
        BMessenger messenger(c.handler, c.looper, &result);
        EXPECT_EQ(c.expected, result);
        // Validity has to agree with the status: a messenger whose construction reported an error
        // must be unusable too.
        EXPECT_EQ(c.expected == B_OK, messenger.IsValid());
    }
    // The handler is a stack object, so it is detached before its looper goes away and the looper
    // has no claim on it.
    first->RemoveHandler(&member);
    first->Quit();
    second->Quit();
}

TEST(BMessengerTest, LocalMessengerDeliversToItsHandlerAndNamesIt) {
    BLooper* looper = runningLooper();
    CountingHandler handler;
    looper->AddHandler(&handler);

    BMessenger messenger(&handler);
    BLooper* targetLooper = NULL;
    EXPECT_EQ(&handler, messenger.Target(&targetLooper));
    EXPECT_EQ(looper, targetLooper);
    EXPECT_TRUE(messenger.IsTargetLocal());
    EXPECT_EQ(getpid(), messenger.Team());

    for (int index = 0; index < 10; index++)
        ASSERT_EQ(B_OK, messenger.SendMessage('TEST'));
    // SendMessage() returning B_OK means the message was queued, not handled, so the test polls
    // until the looper's thread has worked through all ten.
    EXPECT_TRUE(waitUntil([&] { return handler.count.load() == 10; }));

    // A successful LockTarget() leaves the looper locked by this thread. The handler is removed
    // under that lock, and the single Unlock() below pairs with it.
    ASSERT_TRUE(messenger.LockTarget());
    EXPECT_TRUE(looper->IsLocked());
    looper->RemoveHandler(&handler);
    looper->Unlock();
    // Removed from its looper, the handler is no target any more.
    EXPECT_EQ(B_MISMATCHED_VALUES, messenger.SendMessage('TEST'));

    // Quit() is called with the looper locked, and the pointer must not be used afterwards.
    looper->Lock();
    looper->Quit();
}

// Covers a messenger made by constructor, by copy and by assignment, since all three must notice
// that the shared target is gone.
TEST(BMessengerTest, MessengerToLooperIsInvalidOnceTheLooperQuit) {
    BLooper* looper = runningLooper();
    BMessenger messenger(NULL, looper);
    BMessenger copy(messenger);
    BMessenger assigned;
    assigned = messenger;
    BLooper* targetLooper = NULL;
    // With no handler given, the looper itself is the target, so Target() returns it as the
    // handler.
    EXPECT_EQ(looper, messenger.Target(&targetLooper));
    EXPECT_TRUE(messenger.IsValid());
    EXPECT_TRUE(copy.IsValid());
    EXPECT_TRUE(assigned.IsValid());

    looper->Lock();
    looper->Quit();

    // With the looper gone the error is B_BAD_PORT_ID. That differs from a handler taken out of a
    // living looper, which gives B_MISMATCHED_VALUES.
    for (const BMessenger* each : {&messenger, &copy, &assigned}) {
        EXPECT_FALSE(each->IsValid());
        EXPECT_FALSE(each->LockTarget());
        EXPECT_EQ(B_BAD_PORT_ID, each->SendMessage('TEST'));
    }
}

TEST(BMessengerTest, InvalidSignaturesAreRefused) {
    TemporaryRoot root;
    // The prefix is 12 characters, so this makes 262, past the 255 that the end of this test shows
    // to be accepted.
    std::string tooLong = "application/" + std::string(250, 'x');
    const char* signatures[] = {NULL,
                                "",
                                "application/with space",
                                "application/tab\there",
                                "application/\x7f",
                                "application/\xc3\xa9",
                                tooLong.c_str()};
    for (const char* signature : signatures) {
        SCOPED_TRACE(signature == NULL ? "NULL" : signature);
        // Starts as B_OK so that the error has to come from the constructor.
        status_t result = B_OK;
        BMessenger messenger(signature, -1, &result);
        EXPECT_EQ(B_BAD_VALUE, result);
        EXPECT_FALSE(messenger.IsValid());
    }
    // The longest valid signature is fine, it just does not run.
    std::string longest = "application/" + std::string(243, 'x');
    // 12 characters of prefix plus 243 make exactly 255. The error expected below is B_BAD_PORT_ID
    // and not B_BAD_VALUE, which shows the signature passed validation and failed only because no
    // such application was found.
    ASSERT_EQ(255u, longest.size());
    status_t result = B_OK;
    BMessenger messenger(longest.c_str(), -1, &result);
    EXPECT_EQ(B_BAD_PORT_ID, result);
}

TEST(BMessengerTest, SignatureOfThisProcessesApplicationIsReachedLocally) {
    TemporaryRoot root;
    status_t error;
    RecordingApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    app.startLoop();

    status_t result = B_ERROR;
    // A team of -1 leaves the process open, so the signature alone picks the target.
    BMessenger messenger(kClientSignature, -1, &result);
    ASSERT_EQ(B_OK, result);
    EXPECT_TRUE(messenger.IsTargetLocal());
    EXPECT_EQ(getpid(), messenger.Team());
    BLooper* looper = NULL;
    EXPECT_EQ(&app, messenger.Target(&looper));

    BMessage message('LOCL');
    message.AddInt32("value", 7);
    ASSERT_EQ(B_OK, messenger.SendMessage(&message));
    RecordingApplication::Received received;
    ASSERT_TRUE(app.waitFor('LOCL', &received));
    // The flag is false because the message went straight to the application in this process and
    // not over the transport.
    EXPECT_FALSE(received.remote);

    // The signature matches but the team is another process id, so the two arguments contradict
    // each other and the messenger stays invalid.
    BMessenger wrongTeam(kClientSignature, getpid() + 1, &result);
    EXPECT_EQ(B_MISMATCHED_VALUES, result);
    EXPECT_FALSE(wrongTeam.IsValid());
}

// This process's application running, and the peer running as a second process.
class TwoProcessesTest : public ::testing::Test {
protected:
    // The application is started before the peer, so it is already there to receive whatever the
    // peer echoes back.
    void SetUp() override {
        app = std::make_unique<RecordingApplication>(kClientSignature, &error);
        ASSERT_EQ(B_OK, error);
        app->startLoop();
        ASSERT_TRUE(peer.startRunning(kPeerSignature));
    }
    // Destroys the application while the peer and the temporary root still exist; plain member
    // destruction would end the peer first.
    void TearDown() override { app.reset(); }

    // An echo request whose reply comes back to this process.
    BMessage echo() {
        // The peer gets this process's signature as a string field and answers by it, so replies
        // arrive at app as ordinary messages and are collected with waitFor() or count().
        BMessage message(kEcho);
        message.AddString(kReplyToField, kClientSignature);
        return message;
    }

    // Declared first, so it is set up before the other members and torn down after them.
    TemporaryRoot root;
    status_t error = B_ERROR;
    std::unique_ptr<RecordingApplication> app;
    PeerProcess peer;
};

TEST_F(TwoProcessesTest, MessagesTravelBySignatureWithTheirFields) {
    status_t result = B_ERROR;
    BMessenger messenger(kPeerSignature, -1, &result);
    ASSERT_EQ(B_OK, result);
    EXPECT_TRUE(messenger.IsValid());
    EXPECT_FALSE(messenger.IsTargetLocal());
    EXPECT_EQ(peer.pid(), messenger.Team());
    BLooper* looper = reinterpret_cast<BLooper*>(1);
    EXPECT_EQ(NULL, messenger.Target(&looper));
    EXPECT_EQ(NULL, looper);

    // Only the address of this variable matters; it gives the message a pointer value that can be
    // recognised in the reply.
    int marker = 0;
    BMessage message = echo();
    message.AddInt32("number", 42);
    message.AddString("text", "across processes");
    message.AddPointer("pointer", &marker);
    ASSERT_EQ(B_OK, messenger.SendMessage(&message, NULL, kLongWait));

    RecordingApplication::Received reply;
    ASSERT_TRUE(app->waitFor(kEchoReply, &reply));
    // The echoed message came from the other process, so it must be marked remote, unlike a
    // message to an application in this process.
    EXPECT_TRUE(reply.remote);
    int32 number = 0;
    const char* text = NULL;
    void* pointer = NULL;
    EXPECT_EQ(B_OK, reply.message.FindInt32("number", &number));
    EXPECT_EQ(42, number);
    EXPECT_EQ(B_OK, reply.message.FindString("text", &text));
    EXPECT_STREQ("across processes", text);
    // Pointers travel as bits, to be compared but never followed.
    EXPECT_EQ(B_OK, reply.message.FindPointer("pointer", &pointer));
    EXPECT_EQ(static_cast<void*>(&marker), pointer);
}

TEST_F(TwoProcessesTest, ACopySharesTheConnectionAndEveryMessageInARowArrives) {
    BMessenger messenger(kPeerSignature);
    BMessage message = echo();
    // Sending once before copying means the copy is taken from a messenger that has already used
    // its connection.
    ASSERT_EQ(B_OK, messenger.SendMessage(&message, NULL, kLongWait));
    BMessenger copy(messenger);
    for (int index = 0; index < 20; index++)
        ASSERT_EQ(B_OK, copy.SendMessage(&message, NULL, kLongWait));
    // One message from the original plus 20 from the copy give 21 replies. Fewer would mean one
    // was lost, and the equality also catches an extra one if it has arrived by the time of the
    // check.
    EXPECT_TRUE(waitUntil([&] { return app->count(kEchoReply) == 21; }));
}

TEST_F(TwoProcessesTest, MessengerToAProcessThatEndedSaysSoAtOnce) {
    BMessenger messenger(kPeerSignature);
    ASSERT_EQ(B_OK, messenger.SendMessage(B_QUIT_REQUESTED));
    int status = -1;
    // Waiting for the exit removes the race between the peer shutting down and the validity check
    // below.
    ASSERT_TRUE(peer.waitForExit(&status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(messenger.IsValid());
    BMessage message = echo();
    bigtime_t start = system_time();
    EXPECT_EQ(B_BAD_PORT_ID, messenger.SendMessage(&message, NULL, kLongWait));
    // The send was allowed to take kLongWait, so finishing sooner shows that the error came from
    // noticing the dead peer and not from running out of time.
    EXPECT_LT(system_time() - start, kLongWait);
}

// A messenger is tied to the process it found at construction. The signature is used for that
// lookup and does not redirect it later.
TEST(BMessengerTest, MessengerDoesNotFollowItsSignatureToANewInstance) {
    TemporaryRoot root;
    PeerProcess first;
    ASSERT_TRUE(first.startRunning(kPeerSignature));
    BMessenger messenger(kPeerSignature);
    ASSERT_TRUE(messenger.IsValid());
    ASSERT_EQ(B_OK, messenger.SendMessage(B_QUIT_REQUESTED));
    int status;
    ASSERT_TRUE(first.waitForExit(&status));

    PeerProcess second;
    ASSERT_TRUE(second.startRunning(kPeerSignature));
    // The signature is running again at this point, yet the old messenger stays invalid; the fresh
    // one built at the end finds the second process.
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(B_BAD_PORT_ID, messenger.SendMessage('TEST'));
    EXPECT_TRUE(BMessenger(kPeerSignature).IsValid());
}

TEST(BMessengerTest, KeptConnectionClosedByACrowdedListenerIsReplaced) {
    TemporaryRoot root;
    status_t error;
    RecordingApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    app.startLoop();
    PeerProcess peer;
    ASSERT_TRUE(peer.startRunning(kPeerSignature));
    BMessenger messenger(kPeerSignature);
    ASSERT_TRUE(messenger.IsValid());

    // More idle connections than the listener keeps: the oldest, the messenger's, is closed.
    std::vector<int> crowd;
    // The descriptors are kept in crowd and stay open until the end, so these connections still
    // occupy the listener when the messenger sends.
    for (int index = 0; index < 200; index++) {
        int fd = connectRaw(kPeerSignature);
        ASSERT_GE(fd, 0);
        crowd.push_back(fd);
        uint32 kind;
        std::string greeting;
        // Reading the greeting proves that the listener has taken this connection before the next
        // one is opened.
        ASSERT_TRUE(readRawFrame(fd, &kind, &greeting));
    }

    BMessage message(kEcho);
    message.AddString(kReplyToField, kClientSignature);
    // The send succeeds although the messenger's own connection was closed, so it must have opened
    // another one within the same call.
    EXPECT_EQ(B_OK, messenger.SendMessage(&message, NULL, kLongWait));
    RecordingApplication::Received reply;
    ASSERT_TRUE(app.waitFor(kEchoReply, &reply));
    // Delivered once, not once per attempt.
    snooze(100000);
    // The 100 ms pause gives a duplicate reply time to arrive before the count is checked.
    EXPECT_EQ(1u, app.count(kEchoReply));
    for (int fd : crowd)
        close(fd);
}

TEST(BMessengerTest, StaleSocketGivesAnErrorWithoutWaiting) {
    TemporaryRoot root;
    ASSERT_TRUE(makeStaleSocket(kPeerSignature));
    bigtime_t start = system_time();
    status_t result = B_OK;
    BMessenger messenger(kPeerSignature, -1, &result);
    EXPECT_EQ(B_BAD_PORT_ID, result);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_FALSE(be_roster->IsRunning(kPeerSignature));
    // The elapsed time covers both the constructor and the roster query. Staying under one query
    // timeout shows that neither sat waiting for an answer.
    EXPECT_LT(system_time() - start, application_port::kQueryTimeout);
}

TEST(BMessengerTest, ListenerThatNeverAnswersTimesOut) {
    TemporaryRoot root;
    // Bound and listening, so connecting succeeds, but nothing ever accepts or greets.
    int listener = bindRaw(kPeerSignature);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(0, listen(listener, 4));

    // The deadline is 100000 microseconds, or 100 ms. The lower bound shows that open() really
    // used its time, the upper one that it gave up on its own deadline.
    bigtime_t start = system_time();
    std::unique_ptr<application_port::ApplicationConnection> connection;
    EXPECT_EQ(B_TIMED_OUT,
              application_port::ApplicationConnection::open(
                  kPeerSignature, application_port::deadlineAfter(100000), &connection));
    bigtime_t waited = system_time() - start;
    EXPECT_GE(waited, 100000);
    EXPECT_LT(waited, kLongWait);

    status_t result = B_OK;
    // No timeout is passed here, so the messenger has to apply a limit of its own and report it as
    // B_TIMED_OUT.
    BMessenger messenger(kPeerSignature, -1, &result);
    EXPECT_EQ(B_TIMED_OUT, result);
    close(listener);
}

TEST(BMessengerTest, PeerCheckAcceptsOnlyTheExpectedUid) {
    int ends[2];
    // Both ends of the pair belong to this process, so the peer credentials read from either end
    // are its own uid and pid.
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
    pid_t pid = 0;
    EXPECT_EQ(B_OK, application_port::checkPeer(ends[0], geteuid(), &pid));
    EXPECT_EQ(getpid(), pid);
    EXPECT_EQ(B_PERMISSION_DENIED, application_port::checkPeer(ends[0], geteuid() + 1, &pid));
    close(ends[0]);
    close(ends[1]);
}

TEST(BMessengerTest, ListenerClosesConnectionsOfAForeignUid) {
    TemporaryRoot root;
    status_t error;
    // The application's loop is not started in this test, yet the greeting further down arrives,
    // so connections are served without it.
    BApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);

    // Every peer now looks foreign to both ends.
    application_port::setExpectedPeerUidForTesting(int64(geteuid()) + 1);
    // Client and listener share this process and therefore the override. The raw connection skips
    // the client's check and exercises the listener's; open() below exercises the client's.
    int refused = connectRaw(kClientSignature);
    ASSERT_GE(refused, 0);
    EXPECT_TRUE(closesWithoutReply(refused));
    close(refused);
    std::unique_ptr<application_port::ApplicationConnection> connection;
    EXPECT_EQ(B_PERMISSION_DENIED,
              application_port::ApplicationConnection::open(
                  kClientSignature, application_port::deadlineAfter(kLongWait), &connection));
    // The override applies to the whole process, so -1 restores the normal check for the rest of
    // this test and for those after it.
    application_port::setExpectedPeerUidForTesting(-1);

    int accepted = connectRaw(kClientSignature);
    ASSERT_GE(accepted, 0);
    uint32 kind = 0;
    std::string payload;
    ASSERT_TRUE(readRawFrame(accepted, &kind, &payload));
    EXPECT_EQ(application_port::kGreetingFrame, kind);
    int32 team = 0;
    // The greeting starts with the team as a four-byte integer, and the signature begins at offset
    // 8. Checking the size first keeps both the memcpy and substr(8) within the payload.
    ASSERT_GE(payload.size(), 8u);
    memcpy(&team, payload.data(), sizeof(team));
    EXPECT_EQ(getpid(), team);
    EXPECT_EQ(kClientSignature, payload.substr(8));
    close(accepted);
}

// Connects raw, reads the greeting and sends bytes; what the listener does next.
class RawFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<RecordingApplication>(kClientSignature, &error);
        ASSERT_EQ(B_OK, error);
        app->startLoop();
        fd = connectRaw(kClientSignature);
        ASSERT_GE(fd, 0);
        uint32 kind;
        std::string greeting;
        // The greeting is consumed here so that the next frame a test reads is the answer to its
        // own bytes.
        ASSERT_TRUE(readRawFrame(fd, &kind, &greeting));
    }
    void TearDown() override {
        // A test that has closed the descriptor itself leaves -1 here, which prevents a second
        // close.
        if (fd >= 0)
            close(fd);
        app.reset();
    }
    bool sendBytes(const std::string& bytes) {
        // MSG_NOSIGNAL turns a connection already closed by the listener into a failed send, where
        // SIGPIPE would end the whole test run. A partial send counts as failure too.
        return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    TemporaryRoot root;
    status_t error = B_ERROR;
    std::unique_ptr<RecordingApplication> app;
    int fd = -1;
};

TEST_F(RawFrameTest, BadHeadersCloseTheConnectionBeforeAnyPayload) {
    // Only headers are sent, without the payload they announce. The lengths cover the first value
    // above the limit and the largest a 32-bit field can hold; the other two rows have an
    // acceptable length and one wrong field.
    struct Case {
        const char* name;
        std::string header;
    } cases[] = {
        {"oversize length",
         frameHeader(application_port::kFrameMagic, application_port::kMessageFrame,
                     uint32(application_port::kMaxFrameSize + 1))},
        {"largest length",
         frameHeader(application_port::kFrameMagic, application_port::kMessageFrame, UINT32_MAX)},
        {"wrong magic", frameHeader('XXXX', application_port::kMessageFrame, 4)},
        {"wrong kind",
         frameHeader(application_port::kFrameMagic, application_port::kGreetingFrame, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row uses the connection from SetUp(). Later rows need a new one, because the
        // listener closed the one before.
        if (fd < 0) {
            fd = connectRaw(kClientSignature);
            uint32 kind;
            std::string greeting;
            ASSERT_TRUE(readRawFrame(fd, &kind, &greeting));
        }
        ASSERT_TRUE(sendBytes(c.header));
        // The last two headers promise four more bytes that are not sent, so a listener that
        // waited for the payload before judging the header would not close here.
        EXPECT_TRUE(closesWithoutReply(fd));
        close(fd);
        fd = -1;
    }
    // The application still serves everyone else.
    std::unique_ptr<application_port::ApplicationConnection> connection;
    ASSERT_EQ(B_OK, application_port::ApplicationConnection::open(
                        kClientSignature, application_port::deadlineAfter(kLongWait), &connection));
    EXPECT_EQ(B_OK,
              connection->deliver(BMessage('GOOD'), application_port::deadlineAfter(kLongWait)));
    RecordingApplication::Received received;
    EXPECT_TRUE(app->waitFor('GOOD', &received));
    EXPECT_TRUE(received.remote);
}

TEST_F(RawFrameTest, MalformedMessageIsAcknowledgedAsBadData) {
    std::string garbage = "not a flattened message";
    // The header is valid and gives the true length of the garbage, 23 bytes, so the fault lies in
    // the payload alone and the frame can be read to its end.
    ASSERT_TRUE(sendBytes(frameHeader(application_port::kFrameMagic,
                                      application_port::kMessageFrame, uint32(garbage.size())) +
                          garbage));
    uint32 kind = 0;
    std::string payload;
    ASSERT_TRUE(readRawFrame(fd, &kind, &payload));
    EXPECT_EQ(application_port::kAcknowledgeFrame, kind);
    int32 status = B_OK;
    // An acknowledgement carries exactly one int32, the delivery status.
    ASSERT_EQ(sizeof(status), payload.size());
    memcpy(&status, payload.data(), sizeof(status));
    EXPECT_EQ(B_BAD_DATA, status);

    // The stream is still framed: a good message after it is delivered.
    std::string flattened;
    ASSERT_EQ(B_OK, BMessage('NEXT').Flatten(&flattened));
    ASSERT_TRUE(sendBytes(frameHeader(application_port::kFrameMagic,
                                      application_port::kMessageFrame, uint32(flattened.size())) +
                          flattened));
    // The second acknowledgement comes over the same descriptor, which shows that bad content,
    // unlike a bad header, does not cost the sender its connection.
    ASSERT_TRUE(readRawFrame(fd, &kind, &payload));
    memcpy(&status, payload.data(), sizeof(status));
    EXPECT_EQ(B_OK, status);
    RecordingApplication::Received received;
    EXPECT_TRUE(app->waitFor('NEXT', &received));
}

TEST_F(RawFrameTest, SenderRefusesAMessageTooLargeForAFrame) {
    std::unique_ptr<application_port::ApplicationConnection> connection;
    ASSERT_EQ(B_OK, application_port::ApplicationConnection::open(
                        kClientSignature, application_port::deadlineAfter(kLongWait), &connection));
    BMessage huge('HUGE');
    // The data alone fills the limit, so the flattened message, with its field name and other
    // overhead, must exceed it.
    std::string bytes(application_port::kMaxFrameSize, 'x');
    ASSERT_EQ(B_OK, huge.AddData("bytes", B_RAW_TYPE, bytes.data(), ssize_t(bytes.size())));
    EXPECT_EQ(B_BAD_VALUE, connection->deliver(huge, application_port::deadlineAfter(kLongWait)));
    // Nothing was sent, so the connection still works.
    EXPECT_FALSE(connection->isBroken());
    EXPECT_EQ(B_OK,
              connection->deliver(BMessage('SMAL'), application_port::deadlineAfter(kLongWait)));
    RecordingApplication::Received received;
    EXPECT_TRUE(app->waitFor('SMAL', &received));
    // The small message sent later on the same connection has already arrived, so a huge one sent
    // before it would have been counted by now.
    EXPECT_EQ(0u, app->count('HUGE'));

    // Just under the limit it travels, whole, however the stream splits it.
    BMessage large('LARG');
    // The 4096 bytes held back leave room for what flattening adds around the data.
    std::string pattern(application_port::kMaxFrameSize - 4096, '\0');
    // Multiplying by 7 alone would repeat every 256 bytes and could hide a block that was moved or
    // doubled. The slowly growing second term breaks that: index 0 gives 0, while index 256 gives
    // 1792 + 1, which is 1 as a byte.
    for (size_t index = 0; index < pattern.size(); index++)
        pattern[index] = char(index * 7 + index / 251);
    ASSERT_EQ(B_OK, large.AddData("bytes", B_RAW_TYPE, pattern.data(), ssize_t(pattern.size())));
    EXPECT_EQ(B_OK, connection->deliver(large, application_port::deadlineAfter(kLongWait)));
    ASSERT_TRUE(app->waitFor('LARG', &received));
    const void* data = NULL;
    ssize_t size = 0;
    ASSERT_EQ(B_OK, received.message.FindData("bytes", B_RAW_TYPE, &data, &size));
    // The size must match before memcmp() runs, otherwise the comparison could read past the end
    // of the received data.
    ASSERT_EQ(ssize_t(pattern.size()), size);
    EXPECT_EQ(0, memcmp(pattern.data(), data, pattern.size()));
}

} // namespace
