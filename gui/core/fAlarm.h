// Sends an event route's message once after a delay, when one is set, and then count + 1 times
// one interval apart, timed by a thread of its own ("fAlarmThread"); a count of all ones (the
// callers pass −1) repeats until the alarm is stopped. Widgets use it for what repeats while a
// button is held, blinks or happens later.
//
// The thread only keeps time. At each due time it posts a tick to the source window's platform
// window, or to the application when there is no source window (with neither, nothing is sent).
// The window's filter, or the application's dispatch, hands the tick back to the alarm, which
// in that thread sets the route's action and sends the route's message (sendMessage(NULL, source
// window)), so the receiving object gets it as an event whose code is the route's action. The
// action set: for the delayed message the first action, or else the action; for the repeated
// ones the action; for the final one the action and then the last action; each only when it is
// not 0. The route keeps the action it was given last, also after the alarm ends.
//
// Stopping. stopAlarm marks the run stopped and wakes the thread, which leaves at once; nothing
// is waited for and no thread is killed. Ticks of a stopped run, and of a deleted alarm, are
// dropped when they arrive, so after stopAlarm returns in the source window's thread nothing
// more is sent. The running flag is raised by startAlarm before the thread starts, and lowered
// by stopAlarm or when the thread has posted its final tick.
//
// Threads. Configure, start, stop and delete an alarm in its source window's thread or with
// that window locked (in the application's thread, or with the application locked, when it has
// no source window), as the widget that owns it does: the route is used only there.
#pragma once

#include <memory>

#include "OS.h"
#include "SupportDefs.h"

class BMessage;
class fEventRoute;
class fWindow;

class fAlarm {
public:
    fAlarm();
    // stopAlarm, then the route is deleted; the thread never touches it.
    ~fAlarm();

    fAlarm(const fAlarm&) = delete;
    fAlarm& operator=(const fAlarm&) = delete;

    // False, changing nothing, while the alarm runs or for a null route. Otherwise adopts route
    // (deleting the one it held) and stores the interval (in microseconds, at least 10000:
    // shorter ones, negative ones too, become 10000), the count and the delay (0: none).
    bool setAlarm(fEventRoute* route, long long interval, unsigned long long count,
                  long long delay);
    // Still the alarm's.
    fEventRoute* getAlarmRoute() const { return route.get(); }
    // False when it runs already or the thread cannot be made; otherwise a new run starts, its
    // count of repetitions set afresh.
    bool startAlarm();
    // False when it does not run; otherwise the run is stopped (see above) and true.
    bool stopAlarm();
    bool getRunning() const;

    void setSourceWindow(const fWindow* sourceWindow) { window = sourceWindow; }
    void setFirstAction(unsigned long code) { firstAction = code; }
    void setAction(unsigned long code) { action = code; }
    void setLastAction(unsigned long code) { lastAction = code; }

    // For the window's filter and the application's dispatch: hands a tick (fEvents::AlarmTick)
    // to its alarm. deliverer is the window whose thread delivers it, null for the application.
    // A tick whose alarm is gone, whose run was stopped or that arrives elsewhere than where its
    // run posts is dropped.
    static void deliverTick(const BMessage* tick, const fWindow* deliverer);

private:
    struct Run;
    // Which message of the run a tick stands for.
    enum TickKind : int32 { DelayedTick = 0, RepeatedTick = 1, LastTick = 2 };

    static constexpr int64 kDefaultInterval = 1000000;
    static constexpr int64 kMinimumInterval = 10000;

    static status_t startAlarmThread(void* run);
    // In the deliverer's thread: the action for kind, then the route's message.
    void send(TickKind kind);

    const uint64 id; // the alarm's entry among the live alarms
    thread_id thread = -1;
    std::shared_ptr<Run> run; // the last run, shared with its thread
    std::unique_ptr<fEventRoute> route;
    const fWindow* window = nullptr; // not owned
    int64 interval = kDefaultInterval;
    int64 delay = 0;
    uint64 count = 0;
    unsigned long firstAction = 0;
    unsigned long action = 0;
    unsigned long lastAction = 0;
    uint64 runs = 0; // runs started so far
};
