// Tests of common filters: which messages a filter sees, skipping and retargeting, the order
// filters run in, and filters deleted with their looper.
#include "BMessageFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "AppDefs.h"
#include "BLooper.h"
#include "BMessage.h"
#include "LooperTestSupport.h"
#include "OS.h"

namespace {

using looper_testing::Counter;
using looper_testing::quitLooper;

// Records the codes it receives, in order.
class RecordingHandler : public BHandler {
public:
    // The code is stored before received is raised, so a thread that waited on the counter finds
    // it in the list.
    void MessageReceived(BMessage* message) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            whats.push_back(message->what);
        }
        received.raise();
    }
    // Copies the list under the mutex, so a test can compare the result while the looper thread
    // goes on appending.
    std::vector<uint32> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return whats;
    }
    Counter received;

private:
    std::mutex mutex;
    std::vector<uint32> whats; // guarded by mutex
};

// Records like RecordingHandler, but for messages dispatched to the looper itself, and counts
// 'mark' messages apart so that drain() can wait for its own marker however many others arrive.
class RecordingLooper : public BLooper {
public:
    explicit RecordingLooper(const char* name) : BLooper(name, B_NORMAL_PRIORITY, 100) {}

    void MessageReceived(BMessage* message) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            whats.push_back(message->what);
        }
        // Raised after the code is stored, so taken() already holds the marker when drain()
        // returns. That is why the looper's expected list ends in 'mark' in tests that drain.
        if (message->what == 'mark')
            marks.raise();
        received.raise();
    }
    std::vector<uint32> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return whats;
    }
    Counter received;
    Counter marks;

private:
    std::mutex mutex;
    std::vector<uint32> whats; // guarded by mutex
};

// Counts the messages it sees and answers a fixed result, optionally retargeting.
class CountingFilter : public BMessageFilter {
public:
    explicit CountingFilter(message_delivery delivery = B_ANY_DELIVERY,
                            message_source source = B_ANY_SOURCE)
        : BMessageFilter(delivery, source) {}
    explicit CountingFilter(uint32 what) : BMessageFilter(what) {}

    filter_result Filter(BMessage* message, BHandler** target) override {
        BLooper* looper = Looper();
        // Four things must hold at once: the filter is attached, its looper is locked, the call
        // comes from the looper's own thread, and the looper reports this message as current. Each
        // call overwrites the answer, so it tells about the latest message seen.
        sawLooperLocked.store(looper != NULL && looper->IsLocked() &&
                              find_thread(NULL) == looper->Thread() &&
                              looper->CurrentMessage() == message);
        // Counted before the decision to skip, so a skipped message counts as seen.
        seen.fetch_add(1);
        // order and orderMutex must be set together, since the mutex is dereferenced whenever
        // order is set.
        if (order != NULL) {
            std::lock_guard<std::mutex> lock(*orderMutex);
            order->push_back(this);
        }
        // Being a pointer to a pointer keeps two cases apart: a NULL retarget leaves the target
        // alone, while a retarget that points at a NULL handler writes NULL into the target.
        if (retarget != NULL)
            *target = *retarget;
        // With skipWhat left at 0 nothing is skipped here, as no test posts the code 0.
        return message->what == skipWhat ? B_SKIP_MESSAGE : B_DISPATCH_MESSAGE;
    }

    std::atomic<int> seen{0};
    std::atomic<bool> sawLooperLocked{false};
    // Set before the looper runs.
    uint32 skipWhat = 0;
    BHandler* const* retarget = NULL;
    std::mutex* orderMutex = NULL;
    std::vector<CountingFilter*>* order = NULL;
};

// Posts a marker and waits until the looper handled it, so every earlier message is done.
void drain(RecordingLooper* looper) {
    // Read before posting, so the wait is for this marker and not an earlier one: with 0 marks so
    // far it waits for 1. The looper must be running, and none of its filters may skip or retarget
    // 'mark', or the wait cannot succeed.
    int before = looper->marks.value();
    ASSERT_EQ(looper->PostMessage('mark'), B_OK);
    ASSERT_TRUE(looper->marks.waitFor(before + 1));
}

// Gives the constructor test a hook to pass; that test never calls Filter(), so the result plays
// no part there.
filter_result skipEverything(BMessage*, BHandler**, BMessageFilter*) {
    return B_SKIP_MESSAGE;
}

TEST(BMessageFilterTest, ConstructorsSetDeliverySourceAndCommand) {
    struct Case {
        const char* name;
        // No looper takes these filters over, so the table owns them, and Looper() is expected to
        // be null for each.
        std::shared_ptr<BMessageFilter> filter;
        message_delivery delivery;
        message_source source;
        bool anyCommand;
        uint32 command;
    };
    const Case cases[] = {
        {"defaults", std::make_shared<BMessageFilter>(), B_ANY_DELIVERY, B_ANY_SOURCE, true, 0},
        {"delivery and source",
         std::make_shared<BMessageFilter>(B_DROPPED_DELIVERY, B_REMOTE_SOURCE), B_DROPPED_DELIVERY,
         B_REMOTE_SOURCE, true, 0},
        {"command only", std::make_shared<BMessageFilter>(uint32('abcd')), B_ANY_DELIVERY,
         B_ANY_SOURCE, false, 'abcd'},
        {"everything",
         std::make_shared<BMessageFilter>(B_PROGRAMMED_DELIVERY, B_LOCAL_SOURCE, uint32('wxyz'),
                                          skipEverything),
         B_PROGRAMMED_DELIVERY, B_LOCAL_SOURCE, false, 'wxyz'},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.filter->MessageDelivery(), test.delivery);
        EXPECT_EQ(test.filter->MessageSource(), test.source);
        EXPECT_EQ(test.filter->FiltersAnyCommand(), test.anyCommand);
        // Where anyCommand is true, the 0 in the table is only a filler and is not compared.
        if (!test.anyCommand) {
            EXPECT_EQ(test.filter->Command(), test.command);
        }
        EXPECT_EQ(test.filter->Looper(), nullptr);
    }
}

TEST(BMessageFilterTest, BaseFilterCallsItsHookOrDispatches) {
    BMessage message('hook');
    BHandler handler;
    BHandler* target = &handler;
    BMessageFilter plain;
    EXPECT_EQ(plain.Filter(&message, &target), B_DISPATCH_MESSAGE);

    // The hook captures nothing, so that it can serve as a plain function; static locals are what
    // it can still write to without a capture.
    static BMessage* seenMessage;
    static BHandler** seenTarget;
    static BMessageFilter* seenFilter;
    filter_hook hook = [](BMessage* message, BHandler** target, BMessageFilter* filter) {
        seenMessage = message;
        seenTarget = target;
        seenFilter = filter;
        return B_SKIP_MESSAGE;
    };
    BMessageFilter hooked(B_ANY_DELIVERY, B_ANY_SOURCE, hook);
    EXPECT_EQ(hooked.Filter(&message, &target), B_SKIP_MESSAGE);
    EXPECT_EQ(seenMessage, &message);
    // The hook gets the address of the caller's own pointer, not of a copy, so a hook that writes
    // through it changes the caller's target.
    EXPECT_EQ(seenTarget, &target);
    EXPECT_EQ(seenFilter, &hooked);
}

TEST(BMessageFilterTest, SkippedMessagesAreNotDispatchedAndLaterFiltersDoNotSeeThem) {
    auto* looper = new RecordingLooper("skipping");
    auto* skipper = new CountingFilter;
    skipper->skipWhat = 'skip';
    auto* after = new CountingFilter;
    looper->AddCommonFilter(skipper);
    looper->AddCommonFilter(after);
    ASSERT_GT(looper->Run(), 0);
    // With the marker from drain() five messages reach the first filter. It skips two, so the
    // second one sees 'keep', 'last' and 'mark', which makes 3.
    for (uint32 what : {uint32('keep'), uint32('skip'), uint32('skip'), uint32('last')})
        ASSERT_EQ(looper->PostMessage(what), B_OK);
    drain(looper);
    EXPECT_EQ(looper->taken(), (std::vector<uint32>{'keep', 'last', 'mark'}));
    // The counts are read before quitLooper(), because filters still attached are deleted with the
    // looper.
    EXPECT_EQ(skipper->seen.load(), 5);
    EXPECT_EQ(after->seen.load(), 3);
    quitLooper(looper);
}

TEST(BMessageFilterTest, FiltersRunInOrderInTheLooperThreadWithTheLooperLocked) {
    auto* looper = new RecordingLooper("ordered filters");
    // The filters use these two locals from the looper thread, so the looper has to be quit before
    // they go out of scope.
    std::mutex orderMutex;
    std::vector<CountingFilter*> order;
    CountingFilter* filters[3];
    // A reference to the array slot, so that the assignment fills filters for the comparison
    // further down.
    for (CountingFilter*& filter : filters) {
        filter = new CountingFilter;
        filter->orderMutex = &orderMutex;
        filter->order = &order;
        looper->AddCommonFilter(filter);
        EXPECT_EQ(filter->Looper(), looper);
    }
    ASSERT_GT(looper->Run(), 0);
    ASSERT_EQ(looper->PostMessage('once'), B_OK);
    // Waits for the one message instead of calling drain(): a marker would pass through the
    // filters too and could add three more entries to order.
    ASSERT_TRUE(looper->received.waitFor(1));
    {
        std::lock_guard<std::mutex> lock(orderMutex);
        EXPECT_EQ(order, (std::vector<CountingFilter*>{filters[0], filters[1], filters[2]}));
    }
    for (CountingFilter* filter : filters)
        EXPECT_TRUE(filter->sawLooperLocked.load());
    quitLooper(looper);
}

TEST(BMessageFilterTest, FilterRetargetsToAnotherHandlerOfTheLooper) {
    auto* looper = new RecordingLooper("retargeting");
    // A local that the looper may dispatch to, so the looper is quit before the handler goes out
    // of scope.
    RecordingHandler handler;
    looper->AddHandler(&handler);
    // The filter keeps the address of this variable and reads it on each call, so it must stay
    // valid while the looper runs. It has the type BHandler* because a pointer to a
    // RecordingHandler* would not convert.
    BHandler* const newTarget = &handler;
    // Limited to 'rtgt', as a filter for any command would send 'stay' and the marker to the
    // handler too, and drain() would wait for a mark the looper never gets.
    auto* filter = new CountingFilter(uint32('rtgt'));
    filter->retarget = &newTarget;
    looper->AddCommonFilter(filter);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_EQ(looper->PostMessage('rtgt'), B_OK);
    ASSERT_EQ(looper->PostMessage('stay'), B_OK);
    drain(looper);
    EXPECT_EQ(handler.taken(), (std::vector<uint32>{'rtgt'}));
    EXPECT_EQ(looper->taken(), (std::vector<uint32>{'stay', 'mark'}));
    quitLooper(looper);
}

TEST(BMessageFilterTest, RetargetOutsideTheLooperIsNotDispatched) {
    // Never run: it is there so that foreign belongs to some looper other than the one under test.
    // That is also why a plain Quit() from this thread ends it.
    auto* other = new RecordingLooper("other looper");
    RecordingHandler foreign;
    other->AddHandler(&foreign);
    RecordingHandler loose;
    struct Case {
        const char* name;
        BHandler* target;
    };
    // In the last case the filter still writes to the target, but what it writes is NULL, so the
    // message is left without a handler.
    for (const Case& test : {Case{"handler of another looper", &foreign},
                             Case{"loose handler", &loose}, Case{"no handler", NULL}}) {
        SCOPED_TRACE(test.name);
        auto* looper = new RecordingLooper(test.name);
        BHandler* const newTarget = test.target;
        auto* filter = new CountingFilter(uint32('away'));
        filter->retarget = &newTarget;
        looper->AddCommonFilter(filter);
        ASSERT_GT(looper->Run(), 0);
        ASSERT_EQ(looper->PostMessage('away'), B_OK);
        drain(looper);
        // Shows that the filter did run, so 'away' is missing from the looper's list because of
        // its new target and not because it never arrived.
        EXPECT_EQ(filter->seen.load(), 1);
        EXPECT_EQ(looper->taken(), (std::vector<uint32>{'mark'}));
        quitLooper(looper);
    }
    // Checked after all three rounds. The looper under test must neither call a handler that is
    // not its own nor pass the message on to that handler.
    EXPECT_EQ(foreign.received.value(), 0);
    EXPECT_EQ(loose.received.value(), 0);
    other->Quit();
}

TEST(BMessageFilterTest, CommandFilterSeesOnlyItsCode) {
    auto* looper = new RecordingLooper("command filter");
    auto* filter = new CountingFilter(uint32('only'));
    looper->AddCommonFilter(filter);
    ASSERT_GT(looper->Run(), 0);
    // The filter counts the two 'only' messages. 'othr' goes past it and is dispatched all the
    // same, so the looper receives four: these three and the marker.
    for (uint32 what : {uint32('only'), uint32('othr'), uint32('only')})
        ASSERT_EQ(looper->PostMessage(what), B_OK);
    drain(looper);
    EXPECT_EQ(filter->seen.load(), 2);
    EXPECT_EQ(looper->taken().size(), size_t(4));
    quitLooper(looper);
}

TEST(BMessageFilterTest, DeliveryKindSelectsDroppedOrProgrammedMessages) {
    struct Case {
        message_delivery delivery;
        bool dropped;
        bool seen;
    };
    // Each filter kind meets a message of either kind. A message the filter does not see is still
    // dispatched, so the looper receives one message in every row.
    const Case cases[] = {
        {B_ANY_DELIVERY, false, true},        {B_ANY_DELIVERY, true, true},
        {B_DROPPED_DELIVERY, false, false},   {B_DROPPED_DELIVERY, true, true},
        {B_PROGRAMMED_DELIVERY, false, true}, {B_PROGRAMMED_DELIVERY, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << "delivery " << test.delivery << " dropped " << test.dropped);
        auto* looper = new RecordingLooper("delivery");
        auto* filter = new CountingFilter(test.delivery, B_ANY_SOURCE);
        looper->AddCommonFilter(filter);
        BMessage message('dlvr');
        // Setting a drop point is what makes the message count as dropped; nothing here reads the
        // coordinates.
        if (test.dropped)
            message.setDropPoint(BPoint(10, 20));
        // Posted before Run(), so the message waits in the queue until the looper starts.
        ASSERT_EQ(looper->PostMessage(&message), B_OK);
        ASSERT_GT(looper->Run(), 0);
        // drain() would spoil the count: its marker is a programmed message, so in the last row,
        // where 0 is expected, the filter would see 1.
        ASSERT_TRUE(looper->received.waitFor(1));
        EXPECT_EQ(filter->seen.load(), test.seen ? 1 : 0);
        quitLooper(looper);
    }
}

TEST(BMessageFilterTest, SourceKindSelectsRemoteOrLocalMessages) {
    struct Case {
        message_source source;
        bool remote;
        bool seen;
    };
    const Case cases[] = {
        {B_ANY_SOURCE, false, true},     {B_ANY_SOURCE, true, true},
        {B_REMOTE_SOURCE, false, false}, {B_REMOTE_SOURCE, true, true},
        {B_LOCAL_SOURCE, false, true},   {B_LOCAL_SOURCE, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "source " << test.source << " remote " << test.remote);
        auto* looper = new RecordingLooper("source");
        auto* filter = new CountingFilter(B_ANY_DELIVERY, test.source);
        looper->AddCommonFilter(filter);
        BMessage message('srce');
        // Both branches post from this process; postRemoteMessage() is what gives the message a
        // remote source.
        if (test.remote)
            ASSERT_EQ(looper->postRemoteMessage(&message), B_OK);
        else
            ASSERT_EQ(looper->PostMessage(&message), B_OK);
        ASSERT_GT(looper->Run(), 0);
        // As in the delivery test no marker is used, since it would be a local message and would
        // raise the count of a filter for local ones.
        ASSERT_TRUE(looper->received.waitFor(1));
        EXPECT_EQ(filter->seen.load(), test.seen ? 1 : 0);
        EXPECT_EQ(looper->taken(), (std::vector<uint32>{'srce'}));
        quitLooper(looper);
    }
}

TEST(BMessageFilterTest, RemoveCommonFilterGivesTheFilterBack) {
    auto* looper = new RecordingLooper("removal");
    auto* second = new RecordingLooper("second");
    auto* filter = new CountingFilter;
    looper->AddCommonFilter(filter);
    // A filter belongs to one looper at a time: the second call leaves the filter with the first
    // looper and the second looper's list empty.
    second->AddCommonFilter(filter); // belongs to the first already
    EXPECT_EQ(filter->Looper(), looper);
    EXPECT_EQ(second->CommonFilterList()->CountItems(), 0);
    ASSERT_EQ(looper->CommonFilterList()->CountItems(), 1);
    EXPECT_EQ(looper->CommonFilterList()->ItemAt(0), filter);
    EXPECT_FALSE(second->RemoveCommonFilter(filter));

    // Detaches the filter and returns it to the caller. Asking again answers false, as it does for
    // a looper that never had the filter.
    EXPECT_TRUE(looper->RemoveCommonFilter(filter));
    EXPECT_FALSE(looper->RemoveCommonFilter(filter));
    EXPECT_EQ(filter->Looper(), nullptr);
    EXPECT_EQ(looper->CommonFilterList()->CountItems(), 0);
    // Run only after the removal, so the marker is the message that a filter still in use would
    // have counted.
    ASSERT_GT(looper->Run(), 0);
    drain(looper);
    EXPECT_EQ(filter->seen.load(), 0);
    quitLooper(looper);
    second->Quit();
    // Once removed, the filter is no longer deleted with the looper, so the test has to do it.
    delete filter;
}

// Records the codes it sees, in a list that outlives it, and acts once, on the first one.
class ActingFilter : public BMessageFilter {
public:
    using Action = std::function<void(ActingFilter* self)>;
    // Without an action the filter only records what it sees.
    explicit ActingFilter(Action action = nullptr)
        : seen(std::make_shared<std::vector<uint32>>()), action(std::move(action)) {}

    filter_result Filter(BMessage* message, BHandler**) override {
        seen->push_back(message->what);
        if (action) {
            // The action is moved to a local and the member cleared before the call, so it runs
            // once and stays alive for the whole call whatever it does to the filter. The explicit
            // nullptr is needed because a moved-from std::function is left in an unspecified
            // state.
            Action once = std::move(action);
            action = nullptr;
            once(this);
        }
        return B_DISPATCH_MESSAGE;
    }

    // Written in the looper thread; read once drain() returned.
    const std::shared_ptr<std::vector<uint32>> seen;

private:
    Action action;
};

TEST(BMessageFilterTest, FilterThatRemovesItselfLetsTheNextFilterSeeTheMessage) {
    auto* looper = new RecordingLooper("filter removes itself");
    auto* leaving =
        new ActingFilter([](ActingFilter* self) { self->Looper()->RemoveCommonFilter(self); });
    auto* next = new ActingFilter;
    // Removing the first filter moves the next one from index 1 to index 0 while the message is
    // still being filtered. A walk that simply went on to index 1 would miss it, and next would
    // lack 'frst'.
    looper->AddCommonFilter(leaving);
    looper->AddCommonFilter(next);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_EQ(looper->PostMessage('frst'), B_OK);
    ASSERT_EQ(looper->PostMessage('scnd'), B_OK);
    drain(looper);
    EXPECT_EQ(*leaving->seen, (std::vector<uint32>{'frst'}));
    EXPECT_EQ(*next->seen, (std::vector<uint32>{'frst', 'scnd', 'mark'}));
    EXPECT_EQ(looper->taken(), (std::vector<uint32>{'frst', 'scnd', 'mark'}));
    EXPECT_EQ(leaving->Looper(), nullptr);
    quitLooper(looper);
    delete leaving; // given back by RemoveCommonFilter
}

TEST(BMessageFilterTest, FilterRemovedAndDeletedByAnEarlierFilterIsNotRun) {
    auto* looper = new RecordingLooper("filter removes a later one");
    auto* victim = new ActingFilter;
    // Keeps the list alive, as the filter itself is gone by the time it is checked.
    std::shared_ptr<std::vector<uint32>> victimSeen = victim->seen;
    auto* remover = new ActingFilter([victim](ActingFilter* self) {
        // Removal comes first: it makes the action the owner and takes the pointer out of the
        // looper's list before the filter is deleted.
        EXPECT_TRUE(self->Looper()->RemoveCommonFilter(victim));
        delete victim;
    });
    auto* last = new ActingFilter;
    looper->AddCommonFilter(remover);
    looper->AddCommonFilter(victim);
    looper->AddCommonFilter(last);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_EQ(looper->PostMessage('frst'), B_OK);
    drain(looper);
    EXPECT_TRUE(victimSeen->empty());
    EXPECT_EQ(*remover->seen, (std::vector<uint32>{'frst', 'mark'}));
    // The last filter moves up from index 2 to index 1 during 'frst' and must still see that
    // message.
    EXPECT_EQ(*last->seen, (std::vector<uint32>{'frst', 'mark'}));
    EXPECT_EQ(looper->taken(), (std::vector<uint32>{'frst', 'mark'}));
    quitLooper(looper);
}

TEST(BMessageFilterTest, FilterAddedByAFilterRunsFromTheNextMessageOn) {
    auto* looper = new RecordingLooper("filter adds one");
    auto* added = new ActingFilter;
    auto* adder =
        new ActingFilter([added](ActingFilter* self) { self->Looper()->AddCommonFilter(added); });
    looper->AddCommonFilter(adder);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_EQ(looper->PostMessage('frst'), B_OK);
    drain(looper);
    // The new filter is attached while 'frst' is being filtered, yet it sees only 'mark'. It stays
    // attached, so it goes with the looper and is not deleted here.
    EXPECT_EQ(added->Looper(), looper);
    EXPECT_EQ(*adder->seen, (std::vector<uint32>{'frst', 'mark'}));
    EXPECT_EQ(*added->seen, (std::vector<uint32>{'mark'}));
    quitLooper(looper);
}

// Where and how a filter's destructor ran.
struct FilterEnd {
    // Held through a shared pointer by both the test and the filter, so it can be read after the
    // filter is gone.
    Counter ended;
    std::atomic<bool> lockedLooper{false};
    std::atomic<thread_id> thread{B_ERROR};
};

// Locks its looper in its destructor, as a window's filter does.
class LockingFilter : public BMessageFilter {
public:
    explicit LockingFilter(std::shared_ptr<FilterEnd> end) : end(std::move(end)) {}
    // The looper must still be known and lockable at this point, so a looper has to delete its
    // filters while it is still whole. ended is raised last, so whoever waits for it finds the
    // other two values stored.
    ~LockingFilter() override {
        BLooper* looper = Looper();
        bool locked = looper != NULL && looper->Lock();
        if (locked)
            looper->Unlock();
        end->lockedLooper.store(locked);
        end->thread.store(find_thread(NULL));
        end->ended.raise();
    }

private:
    std::shared_ptr<FilterEnd> end;
};

class CallingThreadLooper : public BLooper {
public:
    // Keeps the object after its loop ends, so the test deletes it itself, as happens with an
    // application object.
    CallingThreadLooper() : BLooper("filtered application") { setDeletesOnQuit(false); }
    status_t runHere() { return runInCallingThread(); }
};

TEST(BMessageFilterTest, FilterDestructorCanLockItsLooperHoweverTheLooperEnds) {
    enum Ending { NeverRun, QuitRequested, QuitByAnotherThread, ApplicationDeleted };
    struct Case {
        const char* name;
        Ending ending;
    };
    const Case cases[] = {
        {"never run", NeverRun},
        {"quit requested", QuitRequested},
        {"quit by another thread", QuitByAnotherThread},
        {"application deleted", ApplicationDeleted},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto end = std::make_shared<FilterEnd>();
        // The thread that must run the destructor: this one for a looper that never ran or is
        // deleted here, the looper's own in the other two cases.
        thread_id expectedThread = find_thread(NULL);
        if (test.ending == ApplicationDeleted) {
            auto* looper = new CallingThreadLooper;
            looper->AddCommonFilter(new LockingFilter(end));
            // Posted beforehand, because runHere() keeps this thread busy until the loop ends.
            ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
            ASSERT_EQ(looper->runHere(), B_OK);
            // The loop is over but the object lives on, and its filters with it; they end at the
            // delete.
            EXPECT_EQ(end->ended.value(), 0);
            delete looper;
        } else {
            auto* looper = new BLooper(test.name);
            looper->AddCommonFilter(new LockingFilter(end));
            if (test.ending == NeverRun) {
                looper->Quit();
            } else {
                thread_id thread = looper->Run();
                ASSERT_GT(thread, 0);
                if (test.ending == QuitRequested) {
                    expectedThread = thread;
                    ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
                } else {
                    expectedThread = thread;
                    // Although this thread asks for the end, the filter is deleted in the looper's
                    // thread, and that is done by the time quitLooper() returns, so the count is
                    // checked without waiting.
                    quitLooper(looper);
                    EXPECT_EQ(end->ended.value(), 1);
                }
            }
        }
        // After a posted quit request the looper ends in its own time, so the test waits here and
        // no longer touches the looper pointer.
        ASSERT_TRUE(end->ended.waitFor(1));
        EXPECT_TRUE(end->lockedLooper.load());
        EXPECT_EQ(end->thread.load(), expectedThread);
    }
}

} // namespace
