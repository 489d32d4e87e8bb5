// The alarm timer: its thread, which only times and posts ticks, and the delivery of the ticks
// in the source window's (or the application's) thread.
#include "fAlarm.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "BMessage.h"
#include "BMessenger.h"
#include "BWindow.h"
#include "fApplication.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fWindow.h"

namespace {

constexpr const char* kThreadName = "fAlarmThread";
constexpr const char* kAlarmField = "alarm";
constexpr const char* kRunField = "run";
constexpr const char* kKindField = "kind";

// The live alarms, by id: what a tick arriving in some thread may still reach.
struct LiveAlarm {
    fAlarm* alarm;
    const fWindow* deliverer; // where the current run's ticks go; null: the application
    uint64 stoppedThrough;    // runs up to this one were stopped
};

struct LiveAlarms {
    std::mutex mutex;
    std::unordered_map<uint64, LiveAlarm> alarms; // guarded by mutex
    uint64 nextId = 1;                            // guarded by mutex
};

// Never destroyed: ticks may arrive while the process exits.
LiveAlarms& liveAlarms() {
    static LiveAlarms* alarms = new LiveAlarms;
    return *alarms;
}

uint64 enlist(fAlarm* alarm) {
    LiveAlarms& live = liveAlarms();
    std::lock_guard<std::mutex> lock(live.mutex);
    uint64 id = live.nextId++;
    live.alarms[id] = {alarm, nullptr, 0};
    return id;
}

} // namespace

// One run, shared by the alarm and its thread, which outlives the alarm when it is deleted
// while running. The thread reads the schedule and the target, set before it starts.
struct fAlarm::Run {
    uint64 alarm = 0;
    uint64 number = 0;
    int64 interval = 0;
    int64 delay = 0;
    uint64 count = 0;
    uint64 remaining = 0; // the thread's own
    BMessenger target;    // where the ticks go, when hasTarget
    bool hasTarget = false;
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false; // guarded by mutex

    // Waits microseconds; false when the run was stopped meanwhile.
    bool sleep(int64 microseconds) {
        std::unique_lock<std::mutex> lock(mutex);
        return !wake.wait_for(lock, std::chrono::microseconds(std::max<int64>(microseconds, 0)),
                              [&] { return stopped; });
    }

    void post(TickKind kind) {
        if (!hasTarget)
            return;
        BMessage tick(fEvents::AlarmTick);
        tick.AddInt64(kAlarmField, static_cast<int64>(alarm));
        tick.AddInt64(kRunField, static_cast<int64>(number));
        tick.AddInt32(kKindField, kind);
        target.SendMessage(&tick);
    }

    // The schedule: the delayed message, then count + 1 messages one interval apart.
    void time() {
        if (delay != 0) {
            if (!sleep(delay))
                return;
            post(DelayedTick);
        }
        remaining = count;
        for (;;) {
            if (!sleep(interval))
                return;
            bool last = remaining == 0;
            post(last ? LastTick : RepeatedTick);
            if (last)
                return;
            remaining--;
        }
    }
};

fAlarm::fAlarm() : id(enlist(this)) {}

fAlarm::~fAlarm() {
    stopAlarm();
    LiveAlarms& live = liveAlarms();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.alarms.erase(id);
}

bool fAlarm::setAlarm(fEventRoute* newRoute, long long newInterval, unsigned long long newCount,
                      long long newDelay) {
    if (getRunning() || newRoute == nullptr)
        return false;
    route.reset(newRoute);
    interval = std::max<int64>(newInterval, kMinimumInterval);
    count = newCount;
    delay = newDelay;
    return true;
}

bool fAlarm::getRunning() const {
    return run != nullptr && run->running;
}

bool fAlarm::startAlarm() {
    if (getRunning())
        return false;
    auto next = std::make_shared<Run>();
    next->alarm = id;
    next->number = runs + 1;
    next->interval = interval;
    next->delay = delay;
    next->count = count;
    // The ticks go where the route's message is to be sent from.
    BLooper* target = nullptr;
    if (window != nullptr)
        target = window->getWindow();
    else
        target = fApplication::getApplication();
    if (target != nullptr) {
        status_t status;
        next->target = BMessenger(nullptr, target, &status);
        next->hasTarget = status == B_OK;
    }

    auto* handOver = new std::shared_ptr<Run>(next);
    thread_id started = spawn_thread(startAlarmThread, kThreadName, B_DISPLAY_PRIORITY, handOver);
    if (started < 0) {
        delete handOver;
        return false;
    }
    runs++;
    {
        LiveAlarms& live = liveAlarms();
        std::lock_guard<std::mutex> lock(live.mutex);
        live.alarms[id].deliverer = window;
    }
    thread = started;
    run = next;
    status_t resumed = resume_thread(thread);
    assert(resumed == B_OK && "a thread just spawned is suspended");
    (void)resumed;
    return true;
}

status_t fAlarm::startAlarmThread(void* data) {
    std::unique_ptr<std::shared_ptr<Run>> handOver(static_cast<std::shared_ptr<Run>*>(data));
    std::shared_ptr<Run> own = *handOver;
    own->time();
    own->running = false;
    return B_OK;
}

bool fAlarm::stopAlarm() {
    if (!getRunning())
        return false;
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        run->stopped = true;
    }
    run->wake.notify_all();
    run->running = false;
    LiveAlarms& live = liveAlarms();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.alarms[id].stoppedThrough = run->number;
    return true;
}

void fAlarm::deliverTick(const BMessage* tick, const fWindow* deliverer) {
    int64 alarmId = 0, runNumber = 0;
    int32 kind = 0;
    if (tick == nullptr || tick->FindInt64(kAlarmField, &alarmId) != B_OK ||
        tick->FindInt64(kRunField, &runNumber) != B_OK ||
        tick->FindInt32(kKindField, &kind) != B_OK || kind < DelayedTick || kind > LastTick)
        return;
    fAlarm* alarm = nullptr;
    {
        LiveAlarms& live = liveAlarms();
        std::lock_guard<std::mutex> lock(live.mutex);
        auto found = live.alarms.find(static_cast<uint64>(alarmId));
        if (found == live.alarms.end() || found->second.deliverer != deliverer ||
            static_cast<uint64>(runNumber) <= found->second.stoppedThrough)
            return;
        alarm = found->second.alarm;
    }
    // The alarm is deleted only in this thread, or by a holder of the lock this thread holds.
    alarm->send(static_cast<TickKind>(kind));
}

void fAlarm::send(TickKind kind) {
    if (!route)
        return;
    switch (kind) {
    case DelayedTick:
        if (firstAction != 0)
            route->setAction(firstAction);
        else if (action != 0)
            route->setAction(action);
        break;
    case RepeatedTick:
    case LastTick:
        if (action != 0)
            route->setAction(action);
        if (kind == LastTick && lastAction != 0)
            route->setAction(lastAction);
        break;
    }
    route->sendMessage(nullptr, window);
}
