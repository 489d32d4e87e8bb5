// Tests of the message loop: delivery order and completeness, the recursive lock, the ways a
// looper quits, and calls through a pointer to a looper that is gone.
#include "BLooper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "BMessage.h"
#include "LooperTestSupport.h"
#include "OS.h"

namespace {

using looper_testing::Counter;
using looper_testing::quitLooper;

// Long enough for a thread that was going to act wrongly to have done so.
constexpr bigtime_t kSettle = 50000;

// What a looper's destructor saw; outlives the looper.
struct Fate {
    // Counts destructor runs and can be waited on, so a test learns that the looper is gone
    // without touching it.
    Counter destroyed;
    // B_ERROR until the destructor has stored the thread it ran in.
    std::atomic<thread_id> thread{B_ERROR};
};

// A snapshot taken inside the dispatch, because the lock state and the current message are
// different by the time a test looks at them.
struct Delivery {
    uint32 what;
    int32 sender;
    int32 index;
    bool locked;
    bool inLooperThread;
    // The nesting depth of the looper lock, 1 when the loop alone holds it.
    int32 locks;
    bool isCurrentMessage;
};

// Records every message it receives and what it saw while handling it.
class RecordingLooper : public BLooper {
public:
    // The last base argument is the port capacity of 100, which the burst test exceeds on purpose.
    // The fate is optional, for tests that do not care how the looper ends.
    explicit RecordingLooper(const char* name, std::shared_ptr<Fate> fate = nullptr)
        : BLooper(name, B_NORMAL_PRIORITY, 100), fate(std::move(fate)) {}

    ~RecordingLooper() override {
        if (fate != nullptr) {
            // The thread is stored before the counter is raised, so whoever wakes from waitFor
            // reads the final value.
            fate->thread.store(find_thread(NULL));
            fate->destroyed.raise();
        }
    }

    void MessageReceived(BMessage* message) override {
        // The values follow the field order of Delivery. The two -1 entries are placeholders for
        // sender and index, which the calls below look up in the message.
        Delivery delivery{message->what,
                          -1,
                          -1,
                          IsLocked(),
                          find_thread(NULL) == Thread(),
                          CountLocks(),
                          CurrentMessage() == message};
        message->FindInt32("sender", &delivery.sender);
        message->FindInt32("index", &delivery.index);
        {
            // The mutex is let go before the hook runs, so a hook may call taken() without locking
            // it twice. It is separate from the looper lock because tests read the list without
            // holding that one.
            std::lock_guard<std::mutex> lock(mutex);
            deliveries.push_back(delivery);
        }
        if (onMessage)
            onMessage(message);
        // Raised last, so once waitFor(n) returns, n records are stored and their hooks have
        // finished. A hook may have called Quit by now; this still works because the looper lives
        // until the dispatch is over.
        received.raise();
    }

    // Called by the loop for B_QUIT_REQUESTED. The flag is atomic because tests set it from
    // another thread.
    bool QuitRequested() override { return agreesToQuit.load(); }

    // Returns a copy, so the caller can walk through it while the loop adds more.
    std::vector<Delivery> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return deliveries;
    }

    // Set before the looper runs.
    std::function<void(BMessage*)> onMessage;
    std::atomic<bool> agreesToQuit{true};
    Counter received;

private:
    // Shared with the test, which keeps its own reference and reads the result after the looper is
    // deleted.
    std::shared_ptr<Fate> fate;
    std::mutex mutex;
    std::vector<Delivery> deliveries; // guarded by mutex
};

// A handler that counts what it receives and where.
class CountingHandler : public BHandler {
public:
    explicit CountingHandler(const char* name = NULL) : BHandler(name) {}

    void MessageReceived(BMessage* message) override {
        // Both values are stored before the counter is raised, so a thread that waited on it sees
        // them.
        lastWhat.store(message->what);
        // Looper() is NULL when a handler is called directly, as in the test of the next handler,
        // and is checked before use.
        locked.store(Looper() != NULL && Looper()->IsLocked());
        received.raise();
    }

    std::atomic<uint32> lastWhat{0};
    std::atomic<bool> locked{false};
    Counter received;
};

// Sender and index travel inside the message, so the receiving side can check the order for each
// sender separately.
BMessage numbered(uint32 what, int32 sender, int32 index) {
    BMessage message(what);
    message.AddInt32("sender", sender);
    message.AddInt32("index", index);
    return message;
}

std::string threadName(thread_id thread) {
    char name[B_OS_NAME_LENGTH];
    if (get_thread_name(thread, name) != B_OK)
        return "(no thread)";
    return name;
}

// Through a pointer to a looper that is gone. Sanitizers check the dynamic type of the object
// a member function is called on; these calls are meant for dead objects.
__attribute__((no_sanitize("vptr"))) bool lockDead(BLooper* looper) {
    return looper->Lock();
}
// The wait is limited to 1000 microseconds, so a lock that wrongly blocks shows up as a timeout
// and not as a hang.
__attribute__((no_sanitize("vptr"))) status_t lockDeadWithTimeout(BLooper* looper) {
    return looper->LockWithTimeout(1000);
}
__attribute__((no_sanitize("vptr"))) status_t postToDead(BLooper* looper) {
    return looper->PostMessage('dead');
}
__attribute__((no_sanitize("vptr"))) bool isDeadLocked(BLooper* looper) {
    return looper->IsLocked();
}
__attribute__((no_sanitize("vptr"))) void unlockDead(BLooper* looper) {
    looper->Unlock();
}

// --- Delivery --------------------------------------------------------------------------------

TEST(BLooperDeliveryTest, EachSenderMessagesArriveInTheOrderPosted) {
    // Six senders post 3000 messages each, 18000 in all, far above the port capacity of 100, while
    // the loop is already taking them out.
    constexpr int kSenders = 6;
    constexpr int kPerSender = 3000;
    auto* looper = new RecordingLooper("ordered");
    ASSERT_GT(looper->Run(), 0);

    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; sender++) {
        // The sender number is captured by value, because the loop variable has moved on by the
        // time the thread runs.
        senders.emplace_back([looper, sender] {
            for (int index = 0; index < kPerSender; index++) {
                BMessage message = numbered('ordr', sender, index);
                ASSERT_EQ(looper->PostMessage(&message), B_OK);
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_TRUE(looper->received.waitFor(kSenders * kPerSender));

    // Holds the next index expected from each sender. Senders may mix freely: 0/0, 3/0, 0/1
    // passes, while 0/2 directly after 0/0 fails, whether 0/1 was lost or overtaken.
    std::vector<int32> next(kSenders, 0);
    for (const Delivery& delivery : looper->taken()) {
        ASSERT_GE(delivery.sender, 0);
        ASSERT_LT(delivery.sender, kSenders);
        ASSERT_EQ(delivery.index, next[size_t(delivery.sender)]) << "sender " << delivery.sender;
        next[size_t(delivery.sender)]++;
    }
    for (int sender = 0; sender < kSenders; sender++)
        EXPECT_EQ(next[size_t(sender)], kPerSender);
    quitLooper(looper);
}

TEST(BLooperDeliveryTest, BurstOfHundredThousandPostsArrivesCompleteAndInOrder) {
    constexpr int kBurst = 100000;
    auto* looper = new RecordingLooper("burst");
    // Pins down the capacity the test relies on: the burst is a thousand times larger, so the port
    // limit cannot be what bounds the number of accepted posts.
    ASSERT_EQ(looper->PortCapacity(), 100);
    ASSERT_GT(looper->Run(), 0);
    for (int index = 0; index < kBurst; index++) {
        BMessage message = numbered('brst', 0, index);
        // A full port must not turn into a refusal, so every post is expected to succeed however
        // far the loop lags behind.
        ASSERT_EQ(looper->PostMessage(&message), B_OK) << index;
    }
    ASSERT_TRUE(looper->received.waitFor(kBurst));
    std::vector<Delivery> deliveries = looper->taken();
    ASSERT_EQ(deliveries.size(), size_t(kBurst));
    for (int index = 0; index < kBurst; index++)
        ASSERT_EQ(deliveries[size_t(index)].index, index);
    quitLooper(looper);
}

TEST(BLooperDeliveryTest, MessagesPostedBeforeRunAreDeliveredAfterRun) {
    auto* looper = new RecordingLooper("early");
    for (int index = 0; index < 5; index++) {
        BMessage message = numbered('erly', 0, index);
        ASSERT_EQ(looper->PostMessage(&message), B_OK);
    }
    ASSERT_EQ(looper->PostMessage('last'), B_OK);
    // Gives a loop that started too early the time to deliver something, so the zero below means
    // more than a quick look.
    snooze(kSettle);
    EXPECT_EQ(looper->received.value(), 0);

    ASSERT_GT(looper->Run(), 0);
    // Five numbered messages and 'last' make six.
    ASSERT_TRUE(looper->received.waitFor(6));
    std::vector<Delivery> deliveries = looper->taken();
    for (int index = 0; index < 5; index++)
        EXPECT_EQ(deliveries[size_t(index)].index, index);
    EXPECT_EQ(deliveries[5].what, uint32('last'));
    quitLooper(looper);
}

TEST(BLooperDeliveryTest, PostMessageCopiesTheMessage) {
    auto* looper = new RecordingLooper("copies");
    BMessage message = numbered('copy', 0, 7);
    ASSERT_EQ(looper->PostMessage(&message), B_OK);
    // Changed after the post and before the loop starts. The looper would see 8 only if it shared
    // the caller's object.
    message.ReplaceInt32("index", 8);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_TRUE(looper->received.waitFor(1));
    EXPECT_EQ(looper->taken()[0].index, 7);
    quitLooper(looper);
}

TEST(BLooperDeliveryTest, LooperPostsToItselfFromItsOwnThread) {
    auto* looper = new RecordingLooper("self poster");
    // Each delivery posts the next number until 99, so one first message leads to 100 deliveries.
    // The posts are made while the loop holds its own lock, so posting must not wait for that lock
    // to be released.
    looper->onMessage = [looper](BMessage* message) {
        int32 index = 0;
        message->FindInt32("index", &index);
        if (index < 99) {
            BMessage next = numbered('self', 0, index + 1);
            EXPECT_EQ(looper->PostMessage(&next), B_OK);
        }
    };
    BMessage first = numbered('self', 0, 0);
    ASSERT_EQ(looper->PostMessage(&first), B_OK);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_TRUE(looper->received.waitFor(100));
    EXPECT_EQ(looper->taken().back().index, 99);
    quitLooper(looper);
}

TEST(BLooperDeliveryTest, DispatchRunsInTheLooperThreadWithTheLooperLocked) {
    auto* looper = new RecordingLooper("dispatcher");
    thread_id thread = looper->Run();
    ASSERT_GT(thread, 0);
    EXPECT_EQ(looper->Thread(), thread);
    ASSERT_EQ(looper->PostMessage('chek'), B_OK);
    ASSERT_TRUE(looper->received.waitFor(1));
    Delivery delivery = looper->taken()[0];
    EXPECT_TRUE(delivery.locked);
    EXPECT_TRUE(delivery.inLooperThread);
    // One level, the lock taken by the loop itself; the constructor's lock was given up in Run.
    EXPECT_EQ(delivery.locks, 1);
    EXPECT_TRUE(delivery.isCurrentMessage);
    // The counter is raised inside the dispatch, which may still be going on here. Getting the
    // lock means that it has ended, and only then is there no current message.
    ASSERT_TRUE(looper->Lock());
    EXPECT_EQ(looper->CurrentMessage(), nullptr);
    looper->Quit();
}

TEST(BLooperDeliveryTest, DispatchWaitsWhileAnotherThreadHoldsTheLock) {
    auto* looper = new RecordingLooper("held");
    ASSERT_GT(looper->Run(), 0);
    ASSERT_TRUE(looper->Lock());
    ASSERT_EQ(looper->PostMessage('wait'), B_OK);
    // The loop may already have taken the message, but it cannot dispatch it without the lock held
    // here.
    snooze(kSettle);
    EXPECT_EQ(looper->received.value(), 0);
    looper->Unlock();
    EXPECT_TRUE(looper->received.waitFor(1));
    quitLooper(looper);
}

TEST(BLooperDeliveryTest, PostMessageRefusesBadArguments) {
    auto* looper = new RecordingLooper("arguments");
    auto* other = new RecordingLooper("other");
    CountingHandler foreign;
    other->AddHandler(&foreign);
    BMessage message('args');
    // The cast selects the overload that takes a message; a bare NULL could also be read as a
    // message code.
    EXPECT_EQ(looper->PostMessage(static_cast<BMessage*>(NULL)), B_BAD_VALUE);
    // A target handler has to belong to this looper. This one belongs to another looper and the
    // next to none, and both get the same answer.
    EXPECT_EQ(looper->PostMessage(&message, &foreign), B_MISMATCHED_VALUES);
    CountingHandler loose;
    EXPECT_EQ(looper->PostMessage(&message, &loose), B_MISMATCHED_VALUES);
    // Neither looper was run, so Quit deletes each in this thread. That happens before the
    // handlers on the stack go out of scope.
    looper->Quit();
    other->Quit();
}

// --- Running and the lock --------------------------------------------------------------------

TEST(BLooperLockTest, ConstructorLocksForTheConstructingThread) {
    auto* looper = new RecordingLooper("constructed");
    EXPECT_TRUE(looper->IsLocked());
    EXPECT_EQ(looper->CountLocks(), 1);
    EXPECT_EQ(looper->LockingThread(), find_thread(NULL));
    // There is no loop thread until Run has started one.
    EXPECT_EQ(looper->Thread(), B_ERROR);
    std::thread([looper] {
        EXPECT_FALSE(looper->IsLocked());
        // A timeout of 0 tries once without waiting. It runs in a second thread because the
        // constructing thread already holds the lock and would simply get it again.
        EXPECT_EQ(looper->LockWithTimeout(0), B_TIMED_OUT);
    }).join();

    thread_id thread = looper->Run();
    ASSERT_GT(thread, 0);
    // Run gives up the lock taken by the constructor; otherwise the loop could not dispatch
    // anything.
    EXPECT_FALSE(looper->IsLocked());
    EXPECT_EQ(looper->Run(), B_ALREADY_RUNNING);
    EXPECT_EQ(threadName(thread), "constructed");
    quitLooper(looper);
}

TEST(BLooperLockTest, LockIsRecursiveAndOtherThreadsWaitForTheLastUnlock) {
    auto* looper = new RecordingLooper("recursive");
    ASSERT_GT(looper->Run(), 0);
    ASSERT_TRUE(looper->Lock());
    ASSERT_TRUE(looper->Lock());
    EXPECT_EQ(looper->CountLocks(), 2);
    EXPECT_TRUE(looper->IsLocked());

    // Tells the main thread that both timed attempts are over, so it does not unlock while they
    // are still being made.
    Counter tried;
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        EXPECT_FALSE(looper->IsLocked());
        // The main thread holds two levels, so waiting 20 ms and not waiting at all both end in a
        // timeout.
        EXPECT_EQ(looper->LockWithTimeout(20000), B_TIMED_OUT);
        EXPECT_EQ(looper->LockWithTimeout(0), B_TIMED_OUT);
        tried.raise();
        EXPECT_TRUE(looper->Lock());
        acquired.store(true);
        EXPECT_EQ(looper->LockingThread(), find_thread(NULL));
        EXPECT_EQ(looper->CountLocks(), 1);
        looper->Unlock();
    });
    ASSERT_TRUE(tried.waitFor(1));
    // Takes the count from 2 to 1. The looper is still locked, so the other thread has to stay
    // blocked through the pause that follows.
    looper->Unlock();
    EXPECT_EQ(looper->CountLocks(), 1);
    snooze(kSettle);
    EXPECT_FALSE(acquired.load());
    looper->Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
    // After the last Unlock the lock has no owner, which is reported as B_ERROR with a count of 0.
    EXPECT_EQ(looper->LockingThread(), B_ERROR);
    EXPECT_EQ(looper->CountLocks(), 0);
    quitLooper(looper);
}

TEST(BLooperLockTest, UnlockByAThreadThatDoesNotHoldTheLockIsIgnored) {
    auto* looper = new RecordingLooper("ignored unlock");
    // The call comes from a thread that holds nothing, so the constructing thread must keep its
    // single level.
    std::thread([looper] { looper->Unlock(); }).join();
    EXPECT_TRUE(looper->IsLocked());
    EXPECT_EQ(looper->CountLocks(), 1);
    looper->Quit();
}

TEST(BLooperLockTest, LockSerialisesThreadsWithTheLoop) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    constexpr int kMessages = 2000;
    // A plain int on purpose: increments would get lost if the lock let two threads in, or a
    // thread in during a dispatch.
    int shared = 0; // guarded by the looper lock
    auto* looper = new RecordingLooper("serialised");
    looper->onMessage = [&shared](BMessage*) { shared++; };
    ASSERT_GT(looper->Run(), 0);

    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; thread++) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; round++) {
                ASSERT_TRUE(looper->Lock());
                shared++;
                looper->Unlock();
            }
        });
    }
    for (int message = 0; message < kMessages; message++)
        ASSERT_EQ(looper->PostMessage('incr'), B_OK);
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(looper->received.waitFor(kMessages));
    // Reading the plain int needs the lock as well, even though all increments are done by now.
    ASSERT_TRUE(looper->Lock());
    // Six threads with 2000 rounds give 12000, and the 2000 messages bring it to 14000.
    EXPECT_EQ(shared, kThreads * kRounds + kMessages);
    looper->Quit();
}

TEST(BLooperLockTest, LooperForThreadFindsTheLooperOfALoopThread) {
    auto* looper = new RecordingLooper("finder");
    std::atomic<BLooper*> found{NULL};
    looper->onMessage = [&found](BMessage*) {
        // Asks from inside a dispatch, where the looper lock is held, so the search has to work
        // for the loop thread itself.
        found.store(BLooper::LooperForThread(find_thread(NULL)));
    };
    thread_id thread = looper->Run();
    ASSERT_GT(thread, 0);
    EXPECT_EQ(BLooper::LooperForThread(thread), looper);
    ASSERT_EQ(looper->PostMessage('find'), B_OK);
    ASSERT_TRUE(looper->received.waitFor(1));
    EXPECT_EQ(found.load(), looper);
    // The test's own thread runs no loop, so there is nothing to find, and the same goes for an
    // invalid id.
    EXPECT_EQ(BLooper::LooperForThread(find_thread(NULL)), nullptr);
    EXPECT_EQ(BLooper::LooperForThread(B_ERROR), nullptr);
    quitLooper(looper);
    // The entry goes away with the looper, so an old thread id does not lead to a deleted object.
    EXPECT_EQ(BLooper::LooperForThread(thread), nullptr);
}

// --- Quitting --------------------------------------------------------------------------------

TEST(BLooperQuitTest, NeverRunLooperIsDeletedAtOnceInTheCallingThread) {
    auto fate = std::make_shared<Fate>();
    auto* looper = new RecordingLooper("never run", fate);
    for (int index = 0; index < 10; index++)
        ASSERT_EQ(looper->PostMessage('left'), B_OK);
    looper->Quit(); // the queued messages go with it (the leak checker watches)
    // Read without waiting: for a looper without a loop, Quit has run the destructor by the time
    // it returns.
    EXPECT_EQ(fate->destroyed.value(), 1);
    EXPECT_EQ(fate->thread.load(), find_thread(NULL));
}

TEST(BLooperQuitTest, QuitFromInsideADispatchDeletesTheLooperInItsThread) {
    auto fate = std::make_shared<Fate>();
    auto* looper = new RecordingLooper("quits itself", fate);
    std::atomic<bool> returned{false};
    looper->onMessage = [looper, &returned](BMessage* message) {
        if (message->what == 'quit') {
            // Quit returns to the hook here because the loop thread cannot wait for its own end.
            // The count of 1 shows that the loop's lock is still held and that the members can
            // still be used.
            looper->Quit();
            // Quit returned; the object lives until this dispatch is over.
            returned.store(looper->CountLocks() == 1);
        }
    };
    thread_id thread = looper->Run();
    ASSERT_GT(thread, 0);
    ASSERT_EQ(looper->PostMessage('quit'), B_OK);
    // The looper may be deleted at any point during these posts, so they go through the wrapper
    // and their results are not checked.
    for (int index = 0; index < 10; index++)
        postToDead(looper); // may be refused or freed unread, never dispatched
    ASSERT_TRUE(fate->destroyed.waitFor(1));
    EXPECT_EQ(fate->thread.load(), thread);
    EXPECT_TRUE(returned.load());
    // The destructor runs in the loop thread, so that thread may still be finishing when the
    // counter is raised.
    wait_for_thread(thread, NULL);
}

TEST(BLooperQuitTest, QuitFromAnotherThreadWaitsForALongDispatchAndTheDestructor) {
    struct Case {
        const char* name;
        bool holdsLock;
    };
    for (const Case& test : {Case{"quit while locked", true}, Case{"quit unlocked", false}}) {
        SCOPED_TRACE(test.name);
        auto fate = std::make_shared<Fate>();
        auto* looper = new RecordingLooper(test.name, fate);
        Counter started;
        std::atomic<bool> finished{false};
        // Reports that it has started, stays busy for 200 ms and then sets the flag. The flag is
        // false for as long as the dispatch is under way.
        looper->onMessage = [&](BMessage*) {
            started.raise();
            snooze(200000);
            finished.store(true);
        };
        thread_id thread = looper->Run();
        ASSERT_GT(thread, 0);
        ASSERT_EQ(looper->PostMessage('long'), B_OK);
        for (int index = 0; index < 10; index++)
            ASSERT_EQ(looper->PostMessage('left'), B_OK);
        // Quit has to meet a dispatch in progress; without this wait it could come before the loop
        // took the first message.
        ASSERT_TRUE(started.waitFor(1));
        // With the lock, these calls wait out the dispatch and leave two levels, which Quit must
        // give up so the loop can end. Without it, Quit itself has to wait for the dispatch.
        if (test.holdsLock) {
            ASSERT_TRUE(looper->Lock());
            ASSERT_TRUE(looper->Lock());
        }
        looper->Quit();
        // Nothing is waited for here: once Quit returns, the dispatch is over and the destructor
        // has run, in the loop thread.
        EXPECT_TRUE(finished.load());
        EXPECT_EQ(fate->destroyed.value(), 1);
        EXPECT_EQ(fate->thread.load(), thread);
        // The loop thread carries the looper's name, so not finding the name shows that Quit also
        // waited for the thread to end.
        EXPECT_EQ(find_thread(test.name), B_NAME_NOT_FOUND);
    }
}

TEST(BLooperQuitTest, QuitRequestedDecidesWhetherTheLooperQuits) {
    struct Case {
        const char* name;
        bool agrees;
    };
    for (const Case& test : {Case{"agrees", true}, Case{"refuses", false}}) {
        SCOPED_TRACE(test.name);
        auto fate = std::make_shared<Fate>();
        auto* looper = new RecordingLooper(test.name, fate);
        looper->agreesToQuit.store(test.agrees);
        ASSERT_GT(looper->Run(), 0);
        ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
        if (test.agrees) {
            // The request alone ends the looper; no thread calls Quit for it here.
            ASSERT_TRUE(fate->destroyed.waitFor(1));
            EXPECT_EQ(postToDead(looper), B_ERROR);
        } else {
            // Posted after the request, so its arrival shows that the request was answered and
            // that the loop went on after the refusal.
            ASSERT_EQ(looper->PostMessage('more'), B_OK);
            ASSERT_TRUE(looper->received.waitFor(1));
            // The request itself went to QuitRequested, not to MessageReceived.
            EXPECT_EQ(looper->taken()[0].what, uint32('more'));
            EXPECT_EQ(fate->destroyed.value(), 0);
            quitLooper(looper);
        }
    }
}

TEST(BLooperQuitTest, CallsThroughAPointerKeptAfterQuitFailSafely) {
    auto fate = std::make_shared<Fate>();
    auto* looper = new RecordingLooper("kept pointer", fate);
    ASSERT_GT(looper->Run(), 0);
    quitLooper(looper);
    ASSERT_EQ(fate->destroyed.value(), 1);
    // Makes the calls from a thread that had no part in quitting the looper. None of them may
    // crash, and each that returns something reports failure.
    std::thread([looper] {
        EXPECT_FALSE(lockDead(looper));
        EXPECT_EQ(lockDeadWithTimeout(looper), B_BAD_VALUE);
        EXPECT_EQ(postToDead(looper), B_ERROR);
        EXPECT_FALSE(isDeadLocked(looper));
        unlockDead(looper);
    }).join();
    EXPECT_FALSE(lockDead(looper));
}

TEST(BLooperQuitTest, LockAfterQuitFromInsideADispatchAnswersFalse) {
    auto fate = std::make_shared<Fate>();
    auto* looper = new RecordingLooper("refuses locks", fate);
    Counter quitCalled;
    Counter release;
    looper->onMessage = [&, looper](BMessage*) {
        // From here the looper is quitting but not deleted, a state held open until the test
        // raises the release counter.
        looper->Quit();
        quitCalled.raise();
        // Keeps the looper alive, quitting, while the test tries to lock it.
        release.waitFor(1);
    };
    ASSERT_GT(looper->Run(), 0);
    ASSERT_EQ(looper->PostMessage('quit'), B_OK);
    ASSERT_TRUE(quitCalled.waitFor(1));
    // The dispatch still holds the lock and ends only after the release further down. A Lock that
    // waited for it would hang here, so the answer has to come at once.
    EXPECT_FALSE(looper->Lock());
    EXPECT_EQ(looper->PostMessage('late'), B_ERROR);
    release.raise();
    // The hook uses counters on this function's stack, so the test must not return before the
    // looper is gone.
    ASSERT_TRUE(fate->destroyed.waitFor(1));
}

TEST(BLooperQuitTest, ThreadsWaitingInLockWakeWithFalseWhenTheLooperQuits) {
    struct Case {
        const char* name;
        bool fromInside;
    };
    for (const Case& test : {Case{"quit by a holder", false}, Case{"quit by itself", true}}) {
        SCOPED_TRACE(test.name);
        constexpr int kWaiters = 3;
        auto fate = std::make_shared<Fate>();
        auto* looper = new RecordingLooper(test.name, fate);
        Counter waiting;
        Counter dispatching;
        Counter release;
        // Used only in the case where the looper quits by itself; the other case posts no message.
        looper->onMessage = [&, looper](BMessage*) {
            dispatching.raise();
            release.waitFor(1);
            looper->Quit();
        };
        ASSERT_GT(looper->Run(), 0);
        // Either way the lock is taken before the waiters start: by the loop, held up in its
        // dispatch, or by this thread.
        if (test.fromInside) {
            ASSERT_EQ(looper->PostMessage('quit'), B_OK);
            ASSERT_TRUE(dispatching.waitFor(1));
        } else {
            ASSERT_TRUE(looper->Lock());
        }

        std::vector<std::thread> waiters;
        std::atomic<int> granted{0};
        for (int index = 0; index < kWaiters; index++) {
            waiters.emplace_back([&, looper] {
                waiting.raise();
                // Goes through the wrapper because the looper may be deleted while this thread is
                // still waiting for the lock.
                if (lockDead(looper)) {
                    granted++;
                    looper->Unlock();
                }
            });
        }
        ASSERT_TRUE(waiting.waitFor(kWaiters));
        snooze(kSettle); // lets them block in Lock
        if (test.fromInside)
            release.raise();
        else
            looper->Quit();
        for (std::thread& waiter : waiters)
            waiter.join();
        // None of the three may be given the lock of a looper that is going away, not even for a
        // moment between the release and the deletion.
        EXPECT_EQ(granted.load(), 0);
        ASSERT_TRUE(fate->destroyed.waitFor(1));
    }
}

TEST(BLooperQuitTest, PostingWhileTheLooperQuitsNeverCrashes) {
    auto fate = std::make_shared<Fate>();
    auto* looper = new RecordingLooper("posted while quitting", fate);
    ASSERT_GT(looper->Run(), 0);
    std::atomic<bool> refused{false};
    std::vector<std::thread> posters;
    for (int poster = 0; poster < 3; poster++) {
        posters.emplace_back([looper, &refused] {
            // The first refused post stops all three threads. The limit of a million makes the
            // test end with a failed check, not run on, if no post is refused.
            for (int index = 0; index < 1000000 && !refused.load(); index++) {
                if (postToDead(looper) != B_OK)
                    refused.store(true);
            }
        });
    }
    // A thousand deliveries make sure that the posters are well under way when the looper is told
    // to quit.
    ASSERT_TRUE(looper->received.waitFor(1000));
    quitLooper(looper);
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_TRUE(refused.load());
    EXPECT_EQ(fate->destroyed.value(), 1);
}

// --- The application object's loop ----------------------------------------------------------

class CallingThreadLooper : public RecordingLooper {
public:
    explicit CallingThreadLooper(std::shared_ptr<Fate> fate)
        : RecordingLooper("in calling thread", std::move(fate)) {
        // The end of the loop then leaves the object in place, so a test can look at it afterwards
        // and has to delete it itself.
        setDeletesOnQuit(false);
    }
    status_t runHere() { return runInCallingThread(); }
};

TEST(BLooperCallingThreadTest, LoopRunsInTheCallingThreadUntilQuitFromAnotherThread) {
    auto fate = std::make_shared<Fate>();
    auto* looper = new CallingThreadLooper(fate);
    // The quit has to come from another thread because this one is about to be busy with the loop.
    // Waiting for three messages keeps it from quitting before the work is done.
    std::thread quitter([looper] {
        ASSERT_TRUE(looper->received.waitFor(3));
        ASSERT_TRUE(looper->Lock());
        looper->Quit();
        // The loop ended and the object, still there, refuses other threads as a quit looper.
        EXPECT_FALSE(looper->Lock());
        EXPECT_EQ(looper->PostMessage('late'), B_ERROR);
    });
    for (int index = 0; index < 3; index++)
        ASSERT_EQ(looper->PostMessage('work'), B_OK);
    // Does not return until the loop has ended, which here means after the other thread's Quit.
    EXPECT_EQ(looper->runHere(), B_OK);
    // The other thread still makes calls on the looper after its Quit, so it has to finish before
    // the object is examined and deleted.
    quitter.join();

    // The thread id is kept after the loop has ended; it is the thread that ran the loop.
    EXPECT_EQ(looper->Thread(), find_thread(NULL));
    for (const Delivery& delivery : looper->taken()) {
        EXPECT_TRUE(delivery.inLooperThread);
        EXPECT_TRUE(delivery.locked);
    }
    EXPECT_FALSE(looper->IsLocked());
    EXPECT_EQ(looper->LockingThread(), B_ERROR);
    EXPECT_EQ(fate->destroyed.value(), 0);
    // A loop that has ended cannot be started again, and the second attempt is answered as if it
    // were still running.
    EXPECT_EQ(looper->runHere(), B_ALREADY_RUNNING);
    delete looper;
    EXPECT_EQ(fate->destroyed.value(), 1);
}

TEST(BLooperCallingThreadTest, QuitRequestedEndsTheLoopWithoutDeletingTheObject) {
    auto fate = std::make_shared<Fate>();
    auto* looper = new CallingThreadLooper(fate);
    ASSERT_EQ(looper->PostMessage('work'), B_OK);
    ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
    EXPECT_EQ(looper->runHere(), B_OK);
    // Needs no waiting, since the loop handled both messages before runHere returned. The request
    // is not counted because it goes to QuitRequested.
    EXPECT_EQ(looper->received.value(), 1);
    // Quit, yet still there: another thread's Lock and every post are refused.
    std::thread([looper] {
        EXPECT_FALSE(looper->Lock());
        EXPECT_EQ(looper->PostMessage('late'), B_ERROR);
    }).join();
    EXPECT_EQ(fate->destroyed.value(), 0);
    delete looper;
    EXPECT_EQ(fate->destroyed.value(), 1);
}

// --- Handlers --------------------------------------------------------------------------------

TEST(BLooperHandlerTest, LooperIsItsOwnFirstHandler) {
    auto* looper = new RecordingLooper("own handler");
    EXPECT_EQ(looper->Looper(), looper);
    EXPECT_EQ(looper->CountHandlers(), 1);
    EXPECT_EQ(looper->HandlerAt(0), looper);
    // An index past the end or below zero gives a null pointer.
    EXPECT_EQ(looper->HandlerAt(1), nullptr);
    EXPECT_EQ(looper->HandlerAt(-1), nullptr);
    // The looper cannot be removed from its own list, so index 0 stays the looper.
    EXPECT_FALSE(looper->RemoveHandler(looper));
    EXPECT_STREQ(looper->Name(), "own handler");
    looper->Quit();
}

TEST(BLooperHandlerTest, MessagesPostedToAHandlerReachItInTheLoop) {
    auto* looper = new RecordingLooper("with handler");
    CountingHandler handler("counting");
    // Allowed without a further Lock, because this thread still holds the constructor's lock.
    looper->AddHandler(&handler);
    EXPECT_EQ(handler.Looper(), looper);
    EXPECT_EQ(looper->CountHandlers(), 2);
    EXPECT_EQ(looper->HandlerAt(1), &handler);

    BMessage message('hndl');
    // The same message is posted twice with different targets. Each target gets one, and naming
    // the looper works because it is one of its own handlers.
    ASSERT_EQ(looper->PostMessage(&message, &handler), B_OK);
    ASSERT_EQ(looper->PostMessage(&message, looper), B_OK);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_TRUE(handler.received.waitFor(1));
    ASSERT_TRUE(looper->received.waitFor(1));
    EXPECT_EQ(handler.lastWhat.load(), uint32('hndl'));
    EXPECT_TRUE(handler.locked.load());
    EXPECT_EQ(handler.received.value(), 1);

    // The loop is running now, so the handler list is changed under the lock.
    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->RemoveHandler(&handler));
    EXPECT_FALSE(looper->RemoveHandler(&handler));
    // A removed handler no longer knows the looper, so it may outlive it.
    EXPECT_EQ(handler.Looper(), nullptr);
    looper->Quit();
}

TEST(BLooperHandlerTest, HandlerOfAnotherLooperIsNeitherAddedNorRemoved) {
    auto* first = new RecordingLooper("first");
    auto* second = new RecordingLooper("second");
    CountingHandler handler;
    second->AddHandler(&handler);
    // AddHandler reports nothing here, so the refusal shows in the handler's looper and in the
    // counts.
    first->AddHandler(&handler);
    EXPECT_EQ(handler.Looper(), second);
    EXPECT_EQ(first->CountHandlers(), 1);
    EXPECT_FALSE(first->RemoveHandler(&handler));
    // The looper itself and the handler, unchanged by the other looper's attempts.
    EXPECT_EQ(second->CountHandlers(), 2);
    first->Quit();
    second->Quit();
    // The end of a looper detaches the handlers it still has, so a handler on the stack is not
    // left with a dangling pointer.
    EXPECT_EQ(handler.Looper(), nullptr);
}

TEST(BLooperHandlerTest, MessagesForARemovedOrDeletedHandlerAreNotDispatched) {
    auto* looper = new RecordingLooper("lost handlers");
    CountingHandler removed;
    auto* deleted = new CountingHandler;
    looper->AddHandler(&removed);
    looper->AddHandler(deleted);
    BMessage message('gone');
    // Both messages are accepted because their targets are still attached; the targets are lost
    // while the messages wait in the queue.
    ASSERT_EQ(looper->PostMessage(&message, &removed), B_OK);
    ASSERT_EQ(looper->PostMessage(&message, deleted), B_OK);
    EXPECT_TRUE(looper->RemoveHandler(&removed));
    delete deleted; // leaves the looper by itself
    EXPECT_EQ(looper->CountHandlers(), 1);
    // Queued behind the two lost messages, so its arrival shows that the loop has passed them
    // without dispatching to the removed or the deleted handler.
    ASSERT_EQ(looper->PostMessage('done'), B_OK);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_TRUE(looper->received.waitFor(1));
    EXPECT_EQ(removed.received.value(), 0);
    quitLooper(looper);
}

TEST(BLooperHandlerTest, HandlersNameAndPassOnToTheNextHandler) {
    BHandler unnamed;
    EXPECT_EQ(unnamed.Name(), nullptr);
    // The name can be set, replaced and, with NULL, taken away again.
    unnamed.SetName("renamed");
    EXPECT_STREQ(unnamed.Name(), "renamed");
    unnamed.SetName(NULL);
    EXPECT_EQ(unnamed.Name(), nullptr);

    CountingHandler next;
    BHandler first("first");
    EXPECT_EQ(first.NextHandler(), nullptr);
    first.SetNextHandler(&next);
    EXPECT_EQ(first.NextHandler(), &next);
    BMessage message('next');
    // The plain base handler does not know the message and hands it to the next one. The call is
    // made directly, so no looper or lock takes part.
    first.MessageReceived(&message);
    EXPECT_EQ(next.lastWhat.load(), uint32('next'));
    // Linking to a next handler does not attach either of them to a looper.
    EXPECT_EQ(first.Looper(), nullptr);
}

} // namespace
