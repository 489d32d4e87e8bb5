// The message loop: an unbounded queue, a recursive lock that survives the looper, and the
// registry that lets calls through a dead looper's pointer fail instead of crashing.
#include "BLooper.h"

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "AppDefs.h"
#include "BMessage.h"
#include "BMessageFilter.h"
#include "LockOrder.h"
#include "TimeUnits.h"

namespace {

struct QueuedMessage {
    BMessage* message; // owned
    BHandler* handler; // NULL: the looper itself
    bool remote;
};

} // namespace

// The lock and the queue live here rather than in the looper so that they outlive it: a thread
// that found the looper in the registry keeps this alive and learns from it that the looper
// is gone.
struct BLooper::Shared {
    std::mutex mutex;
    // Notified when the lock is freed, when quitting begins and when the looper is destroyed.
    std::condition_variable lockChanged;
    // Notified when a message is queued and when quitting begins; only the loop waits on it.
    std::condition_variable queueChanged;
    // Notified when the loop ended and when the looper is destroyed.
    std::condition_variable loopChanged;

    // All guarded by mutex.
    thread_id owner = B_ERROR;
    int32 lockCount = 0;
    bool quitting = false;  // Quit called or destruction begun: no more posts or foreign locks
    bool destroyed = false; // the destructor is done with the object
    bool started = false;   // Run or runInCallingThread was called
    bool inCallingThread = false;
    bool loopEnded = false;
    bool deletesOnQuit = true;
    std::deque<QueuedMessage> queue;

    // Written under mutex before the loop starts; read from any thread.
    std::atomic<thread_id> thread{B_ERROR};

    // For the lock-order check; set before the looper is registered, then only read.
    const uint64 serial = lock_order::nextSerial();
    std::string name;

    // Takes one level of the lock for me; called with mutex held through guard. Once quitting,
    // a thread that does not hold the lock gets it only with evenIfQuitting (the loop and the
    // destructor); nobody gets it once destroyed.
    status_t acquire(std::unique_lock<std::mutex>& guard, thread_id me, bigtime_t timeout,
                     bool evenIfQuitting) {
        assert(guard.owns_lock());
        assertLockConsistent();
        if (destroyed)
            return B_BAD_VALUE;
        if (owner == me) {
            lockCount++;
            return B_OK;
        }
        auto refused = [&] { return destroyed || (quitting && !evenIfQuitting); };
        auto settled = [&] { return owner == B_ERROR || refused(); };
        if (timeout >= time_units::kLongestFiniteWait) {
            lockChanged.wait(guard, settled);
        } else {
            auto deadline = std::chrono::steady_clock::now() +
                            std::chrono::microseconds(timeout < 0 ? 0 : timeout);
            lockChanged.wait_until(guard, deadline, settled);
        }
        if (refused())
            return B_BAD_VALUE;
        if (owner != B_ERROR)
            return B_TIMED_OUT;
        assert(lockCount == 0);
        owner = me;
        lockCount = 1;
        lock_order::acquired(serial, name);
        return B_OK;
    }

    // Called with mutex held.
    void releaseOne(thread_id me) {
        assertLockConsistent();
        if (owner != me)
            return;
        if (--lockCount == 0) {
            owner = B_ERROR;
            lock_order::released(serial);
            lockChanged.notify_all();
        }
    }

    // Called with mutex held: a lock that is held has an owner and a positive count, a free one
    // neither; nothing is queued once the looper is destroyed.
    void assertLockConsistent() const {
        assert(lockCount >= 0);
        assert((owner == B_ERROR) == (lockCount == 0));
        assert(!destroyed || queue.empty());
    }

    // Called with mutex held.
    void releaseAll() {
        if (owner != B_ERROR)
            lock_order::released(serial);
        owner = B_ERROR;
        lockCount = 0;
        lockChanged.notify_all();
    }

    // Called with mutex held.
    void beginQuitting() {
        quitting = true;
        lockChanged.notify_all();
        queueChanged.notify_all();
    }
};

// Every live looper, from its constructor to the end of its destructor.
struct BLooper::Registry {
    // Shared for lookups, which every Lock and PostMessage makes; exclusive for changes.
    std::shared_mutex mutex;
    // Guarded by mutex.
    std::unordered_map<const BLooper*, std::shared_ptr<Shared>> loopers;
};

// Never destroyed, so loopers deleted while the process exits still find it.
BLooper::Registry& BLooper::registry() {
    static Registry* instance = new Registry;
    return *instance;
}

std::shared_ptr<BLooper::Shared> BLooper::sharedFor(const BLooper* looper) {
    Registry& loopers = registry();
    std::shared_lock<std::shared_mutex> lock(loopers.mutex);
    auto found = loopers.loopers.find(looper);
    return found == loopers.loopers.end() ? nullptr : found->second;
}

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
    : BHandler(name), shared(std::make_shared<Shared>()), portCapacity(portCapacity),
      currentMessage(NULL) {
    (void)priority;
    shared->owner = find_thread(NULL);
    shared->lockCount = 1;
    shared->name =
        std::string(name != NULL ? name : "looper") + " #" + std::to_string(shared->serial);
    looper.store(this);
    handlers.push_back(this);
    Registry& loopers = registry();
    std::lock_guard<std::shared_mutex> lock(loopers.mutex);
    loopers.loopers[this] = shared;
}

BLooper::~BLooper() {
    Shared& state = *shared;
    deleteCommonFilters();

    for (BHandler* handler : handlers)
        handler->looper.store(NULL);
    handlers.clear();

    std::deque<QueuedMessage> left;
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        left.swap(state.queue);
    }
    for (QueuedMessage& queued : left)
        delete queued.message;

    {
        Registry& loopers = registry();
        std::lock_guard<std::shared_mutex> lock(loopers.mutex);
        loopers.loopers.erase(this);
    }
    std::lock_guard<std::mutex> guard(state.mutex);
    state.destroyed = true;
    state.releaseAll();
    state.loopChanged.notify_all();
}

void BLooper::deleteCommonFilters() {
    Shared& state = *shared;
    thread_id me = find_thread(NULL);
    {
        std::unique_lock<std::mutex> guard(state.mutex);
        assert(!state.destroyed);
        state.beginQuitting();
        // Waits out a thread that took the lock before quitting began.
        [[maybe_unused]] status_t locked = state.acquire(guard, me, B_INFINITE_TIMEOUT, true);
        assert(locked == B_OK);
    }
    // One at a time, so a filter destructor that removes another filter does no harm.
    while (!commonFilters.IsEmpty())
        delete static_cast<BMessageFilter*>(commonFilters.RemoveItem(int32(0)));
}

status_t BLooper::PostMessage(uint32 what) {
    BMessage message(what);
    return enqueue(this, &message, NULL, false);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo) {
    (void)replyTo;
    return enqueue(this, message, handler, false);
}

status_t BLooper::postRemoteMessage(BMessage* message, BHandler* handler) {
    return enqueue(this, message, handler, true);
}

status_t BLooper::enqueue(BLooper* looper, BMessage* message, BHandler* handler, bool remote) {
    if (message == NULL)
        return B_BAD_VALUE;
    std::shared_ptr<Shared> state = sharedFor(looper);
    if (state == nullptr)
        return B_ERROR;
    if (handler != NULL && handler != looper && handler->Looper() != looper)
        return B_MISMATCHED_VALUES;
    // Copied before taking the mutex: posting threads contend only for the queue itself.
    BMessage* copy = new BMessage(*message);
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        if (!state->quitting) {
            state->queue.push_back({copy, handler, remote});
            state->queueChanged.notify_one();
            return B_OK;
        }
    }
    delete copy;
    return B_ERROR;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    if (handler != NULL)
        handler->MessageReceived(message);
}

bool BLooper::QuitRequested() {
    return true;
}

thread_id BLooper::Run() {
    return startLoop(false);
}

status_t BLooper::runInCallingThread() {
    status_t result = startLoop(true);
    if (result < B_OK)
        return result;
    loop();
    std::lock_guard<std::mutex> guard(shared->mutex);
    shared->loopEnded = true;
    shared->releaseAll();
    shared->loopChanged.notify_all();
    return B_OK;
}

status_t BLooper::startLoop(bool inCallingThread) {
    Shared& state = *shared;
    thread_id me = find_thread(NULL);
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.started)
        return B_ALREADY_RUNNING;
    if (state.quitting)
        return B_ERROR;
    thread_id thread = me;
    if (!inCallingThread) {
        // The new thread starts suspended, so holding the mutex here blocks nobody for long.
        const char* name = Name();
        thread =
            spawn_thread(threadEntry, name != NULL ? name : "BLooper", B_NORMAL_PRIORITY, this);
        if (thread < B_OK)
            return thread;
    }
    state.started = true;
    state.inCallingThread = inCallingThread;
    state.thread.store(thread);
    state.releaseOne(me);
    if (!inCallingThread)
        resume_thread(thread);
    return inCallingThread ? B_OK : thread;
}

status_t BLooper::threadEntry(void* data) {
    BLooper* looper = static_cast<BLooper*>(data);
    looper->loop();
    std::shared_ptr<Shared> state = looper->shared;
    std::unique_lock<std::mutex> guard(state->mutex);
    state->loopEnded = true;
    if (state->deletesOnQuit) {
        guard.unlock();
        // Quit's waiter wakes on destroyed, which the destructor sets last.
        delete looper;
        return B_OK;
    }
    state->releaseAll();
    state->loopChanged.notify_all();
    return B_OK;
}

void BLooper::loop() {
    Shared& state = *shared;
    thread_id me = find_thread(NULL);
    std::unique_lock<std::mutex> guard(state.mutex);
    for (;;) {
        state.queueChanged.wait(guard, [&] { return state.quitting || !state.queue.empty(); });
        if (state.quitting)
            break;
        assert(!state.queue.empty());
        QueuedMessage next = state.queue.front();
        state.queue.pop_front();
        // Cannot fail: only this thread's own destructor call sets destroyed.
        [[maybe_unused]] status_t locked = state.acquire(guard, me, B_INFINITE_TIMEOUT, true);
        assert(locked == B_OK && state.owner == me);
        if (state.quitting) {
            // Quit by the thread that held the lock while this one waited for it.
            guard.unlock();
            delete next.message;
            guard.lock();
            break;
        }
        guard.unlock();
        dispatchOne(next.message, next.handler, next.remote);
        guard.lock();
        if (!state.quitting)
            state.releaseOne(me);
        guard.unlock();
        delete next.message;
        guard.lock();
        if (state.quitting)
            break;
    }
    // Quit from another thread released the lock; whoever deletes or ends the loop holds it.
    [[maybe_unused]] status_t locked = state.acquire(guard, me, B_INFINITE_TIMEOUT, true);
    assert(locked == B_OK && state.owner == me);
}

void BLooper::dispatchOne(BMessage* message, BHandler* handler, bool remote) {
    assert(IsLocked());
    BHandler* target = handler != NULL ? handler : this;
    // The handler may have been removed (or deleted) since the message was posted.
    if (!hasHandler(target))
        return;
    currentMessage = message;
    bool dispatch = true;
    // A filter may add or remove filters while it runs, so the list is copied first: one
    // removed before its turn is skipped (it may be deleted already), and one added runs from
    // the next message on.
    std::vector<BMessageFilter*> filters;
    filters.reserve(size_t(commonFilters.CountItems()));
    for (int32 index = 0; index < commonFilters.CountItems(); index++)
        filters.push_back(static_cast<BMessageFilter*>(commonFilters.ItemAt(index)));
    for (BMessageFilter* filter : filters) {
        if (!commonFilters.HasItem(filter) || !filter->applies(message, remote))
            continue;
        // A filter may retarget only to a handler of this looper.
        if (filter->Filter(message, &target) == B_SKIP_MESSAGE || target == NULL ||
            !hasHandler(target)) {
            dispatch = false;
            break;
        }
    }
    if (dispatch)
        DispatchMessage(message, target);
    currentMessage = NULL;
}

bool BLooper::hasHandler(const BHandler* handler) const {
    for (const BHandler* candidate : handlers) {
        if (candidate == handler)
            return true;
    }
    return false;
}

void BLooper::Quit() {
    std::shared_ptr<Shared> state = sharedFor(this);
    if (state == nullptr)
        return;
    thread_id me = find_thread(NULL);
    std::unique_lock<std::mutex> guard(state->mutex);
    if (state->acquire(guard, me, B_INFINITE_TIMEOUT, false) != B_OK)
        return;
    if (state->quitting) {
        // Quit again by the holder.
        state->releaseOne(me);
        return;
    }
    state->beginQuitting();

    if (!state->started) {
        if (state->deletesOnQuit) {
            guard.unlock();
            delete this;
        } else {
            state->releaseAll();
        }
        return;
    }
    if (me == state->thread.load() && !state->loopEnded) {
        // Inside a dispatch: the loop sees quitting once the dispatch returns.
        state->releaseOne(me);
        return;
    }

    bool waitForDestruction = state->deletesOnQuit;
    bool waitForThread = !state->inCallingThread;
    thread_id thread = state->thread.load();
    state->releaseAll();
    state->loopChanged.wait(
        guard, [&] { return state->destroyed || (!waitForDestruction && state->loopEnded); });
    guard.unlock();
    if (waitForThread)
        wait_for_thread(thread, NULL);
}

BMessage* BLooper::CurrentMessage() const {
    return currentMessage;
}

bool BLooper::Lock() {
    return lockLooper(this, B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout) {
    return lockLooper(this, timeout);
}

status_t BLooper::lockLooper(const BLooper* looper, bigtime_t timeout) {
    std::shared_ptr<Shared> state = sharedFor(looper);
    if (state == nullptr)
        return B_BAD_VALUE;
    thread_id me = find_thread(NULL);
    std::unique_lock<std::mutex> guard(state->mutex);
    return state->acquire(guard, me, timeout, false);
}

void BLooper::Unlock() {
    std::shared_ptr<Shared> state = sharedFor(this);
    if (state == nullptr)
        return;
    thread_id me = find_thread(NULL);
    std::lock_guard<std::mutex> guard(state->mutex);
    state->releaseOne(me);
}

bool BLooper::IsLocked() const {
    std::shared_ptr<Shared> state = sharedFor(this);
    if (state == nullptr)
        return false;
    thread_id me = find_thread(NULL);
    std::lock_guard<std::mutex> guard(state->mutex);
    return state->owner == me;
}

int32 BLooper::CountLocks() const {
    std::lock_guard<std::mutex> guard(shared->mutex);
    return shared->lockCount;
}

thread_id BLooper::LockingThread() const {
    std::lock_guard<std::mutex> guard(shared->mutex);
    return shared->owner;
}

thread_id BLooper::Thread() const {
    return shared->thread.load();
}

int32 BLooper::PortCapacity() const {
    return portCapacity;
}

BLooper* BLooper::LooperForThread(thread_id thread) {
    if (thread < B_OK)
        return NULL;
    Registry& loopers = registry();
    std::shared_lock<std::shared_mutex> lock(loopers.mutex);
    for (const auto& [looper, state] : loopers.loopers) {
        if (state->thread.load() == thread)
            return const_cast<BLooper*>(looper);
    }
    return NULL;
}

void BLooper::AddHandler(BHandler* handler) {
    if (handler == NULL || !Lock())
        return;
    if (handler->looper.load() == NULL) {
        handler->looper.store(this);
        handlers.push_back(handler);
    }
    Unlock();
}

bool BLooper::RemoveHandler(BHandler* handler) {
    if (handler == NULL || handler == this || !Lock())
        return false;
    bool removed = std::erase(handlers, handler) > 0;
    if (removed)
        handler->looper.store(NULL);
    Unlock();
    return removed;
}

void BLooper::detachHandler(BLooper* looper, BHandler* handler) {
    std::shared_ptr<Shared> state = sharedFor(looper);
    if (state == nullptr)
        return;
    thread_id me = find_thread(NULL);
    {
        // Even while quitting: the looper must not keep a pointer to a dead handler. Fails
        // only when the looper was destroyed meanwhile, which cleared the handler's pointer.
        std::unique_lock<std::mutex> guard(state->mutex);
        if (state->acquire(guard, me, B_INFINITE_TIMEOUT, true) != B_OK)
            return;
    }
    if (handler->looper.load() == looper) {
        std::erase(looper->handlers, handler);
        handler->looper.store(NULL);
    }
    std::lock_guard<std::mutex> guard(state->mutex);
    state->releaseOne(me);
}

int32 BLooper::CountHandlers() const {
    auto* self = const_cast<BLooper*>(this);
    if (!self->Lock())
        return 0;
    int32 count = int32(handlers.size());
    self->Unlock();
    return count;
}

BHandler* BLooper::HandlerAt(int32 index) const {
    auto* self = const_cast<BLooper*>(this);
    if (!self->Lock())
        return NULL;
    BHandler* handler = NULL;
    if (index >= 0 && size_t(index) < handlers.size())
        handler = handlers[size_t(index)];
    self->Unlock();
    return handler;
}

void BLooper::AddCommonFilter(BMessageFilter* filter) {
    if (filter == NULL || !Lock())
        return;
    if (filter->looper == NULL) {
        filter->looper = this;
        commonFilters.AddItem(filter);
    }
    Unlock();
}

bool BLooper::RemoveCommonFilter(BMessageFilter* filter) {
    if (filter == NULL || !Lock())
        return false;
    bool removed = filter->looper == this && commonFilters.RemoveItem(filter);
    if (removed)
        filter->looper = NULL;
    Unlock();
    return removed;
}

BList* BLooper::CommonFilterList() const {
    return const_cast<BList*>(&commonFilters);
}

void BLooper::setDeletesOnQuit(bool deletes) {
    std::lock_guard<std::mutex> guard(shared->mutex);
    shared->deletesOnQuit = deletes;
}
