// A message loop with its own thread: messages posted from any thread wait in an unbounded
// queue and are dispatched one at a time, in order, with the looper locked.
#pragma once

#include <memory>
#include <vector>

#include "BHandler.h"
#include "BList.h"
#include "OS.h"
#include "SupportDefs.h"

class BMessage;
class BMessageFilter;

enum {
    B_LOOPER_PORT_DEFAULT_CAPACITY = 200,
};

// Lifetime. A looper is created locked by the constructing thread. Run() releases that lock
// once and starts the looper's thread. Quit() ends it and deletes it; a looper that ever ran is
// deleted only through Quit (directly deleting one whose thread runs is undefined).
//
// Dead loopers. Every looper is entered in a process-wide registry from construction until the
// end of its destructor. Lock, LockWithTimeout, Unlock, IsLocked, PostMessage and
// postRemoteMessage consult it before touching the object, so they may be called through a
// pointer to a looper that quit or was deleted: Lock answers false, PostMessage an error, the
// others do nothing. Limits: nothing else may be called through such a pointer (least of all a
// virtual function such as Quit), and once its memory holds a new looper the pointer names that
// new looper. The undefined-behaviour sanitizer checks the dynamic type of the object at each
// member call, so code built with it makes such calls from a function marked
// __attribute__((no_sanitize("vptr"))).
//
// Locking. The lock is recursive and counted. Once Quit has been called, only the thread that
// holds the lock can take it again (a filter's destructor, say); every other thread's Lock
// answers false, including threads already waiting in Lock, which wake.
class BLooper : public BHandler {
public:
    // priority is accepted and ignored; portCapacity is only recorded: the queue never fills,
    // so no message is ever dropped and PostMessage never blocks.
    explicit BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
                     int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
    // Runs in the thread that deletes the looper, which holds the lock throughout: the common
    // filters are deleted first (while the looper is still registered, so they may Lock it),
    // unless a subclass did so already, then the messages still queued.
    virtual ~BLooper();

    // A copy of message goes to the queue, to be dispatched to handler (NULL: the looper
    // itself), which must be this looper or one of its handlers. Any thread, any time, even
    // before Run. B_BAD_VALUE for a NULL message, B_MISMATCHED_VALUES for a handler of another
    // looper, B_ERROR once the looper quit. replyTo is accepted and ignored: replies are not
    // carried. A message whose handler left the looper before its turn is dropped.
    status_t PostMessage(uint32 what);
    status_t PostMessage(BMessage* message, BHandler* handler = NULL, BHandler* replyTo = NULL);

    // Our extension for the inter-process transport: posts a copy of a message that arrived
    // from another process, so filters see it as B_REMOTE_SOURCE. Results as PostMessage.
    status_t postRemoteMessage(BMessage* message, BHandler* handler = NULL);

    // B_QUIT_REQUESTED for the looper itself: QuitRequested(), then Quit() if it agreed.
    // Everything else: handler->MessageReceived(message).
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    // The base agrees.
    virtual bool QuitRequested();

    // Releases one level of the caller's lock (the one taken by the constructor) if the caller
    // holds it, spawns the looper thread named after the looper and returns its id. The loop
    // starts once nobody else holds the lock. B_ALREADY_RUNNING the second time, B_ERROR once
    // quit, or the spawn error.
    virtual thread_id Run();

    // The caller should hold the lock; Quit takes it if not, and returns at once if it cannot.
    // - From the looper's thread (inside a dispatch): returns; the loop ends once the current
    //   dispatch returns, and the looper is then deleted in its thread.
    // - From another thread: releases the caller's lock entirely and waits until the looper was
    //   deleted in its thread and that thread ended (for the application object, until its
    //   loop ended).
    // - A looper that never ran is deleted at once in the calling thread.
    // Except inside a dispatch, the caller must not touch the object afterwards except through
    // the calls listed under "Dead loopers". A second Quit, once the first began, does nothing.
    virtual void Quit();

    // The message being dispatched, owned by the looper; NULL between dispatches. Only for the
    // lock holder.
    BMessage* CurrentMessage() const;

    bool Lock();
    // B_OK once held, B_TIMED_OUT after timeout microseconds (0: one try), B_BAD_VALUE when the
    // looper quit or is gone.
    status_t LockWithTimeout(bigtime_t timeout);
    // Ignored unless the calling thread holds the lock.
    void Unlock();
    // True when the calling thread holds the lock.
    bool IsLocked() const;
    // Held levels, or 0 when nobody holds it.
    int32 CountLocks() const;
    // The holder, or B_ERROR when nobody holds it.
    thread_id LockingThread() const;

    // The looper's thread; for the application object the thread running its loop; B_ERROR
    // before it runs.
    thread_id Thread() const;
    int32 PortCapacity() const;

    // The live looper whose loop runs in thread, or NULL.
    static BLooper* LooperForThread(thread_id thread);

    // Handlers: the looper itself is always the first. Each call takes the lock itself.
    // AddHandler ignores a handler that belongs to a looper already.
    void AddHandler(BHandler* handler);
    // False for the looper itself and for a handler not in this looper.
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    // NULL for an index out of range.
    BHandler* HandlerAt(int32 index) const;

    // Common filters run in the order added. The looper owns a filter once added; one that
    // belongs to a looper already, or that cannot be added because the looper quit, stays the
    // caller's. RemoveCommonFilter gives ownership back.
    void AddCommonFilter(BMessageFilter* filter);
    bool RemoveCommonFilter(BMessageFilter* filter);
    // Items are BMessageFilter*; only for the lock holder, and not to be changed.
    BList* CommonFilterList() const;

protected:
    // The application object's entry point: runs the loop in the calling thread (releasing one
    // level of its lock as Run does) until Quit, then releases the lock and returns B_OK
    // without deleting the object. B_ALREADY_RUNNING if the loop runs or ran already.
    status_t runInCallingThread();
    // Whether Quit deletes the looper (true by default). The application object, which its
    // owner deletes, sets false in its constructor.
    void setDeletesOnQuit(bool deletes);
    // For a subclass's destructor, first thing, so its filters meet it whole: quitting begins
    // (from then on no other thread can lock the looper or post to it), the calling thread
    // takes the lock, keeping it to the end of the destruction, and the common filters are
    // deleted one at a time.
    void deleteCommonFilters();

private:
    struct Shared;
    struct Registry;
    friend class BHandler;

    static Registry& registry();

    // These take the looper as an argument because it may be gone: they must not be member
    // calls through a dangling pointer.
    static std::shared_ptr<Shared> sharedFor(const BLooper* looper);
    static status_t lockLooper(const BLooper* looper, bigtime_t timeout);
    static status_t enqueue(BLooper* looper, BMessage* message, BHandler* handler, bool remote);
    static void detachHandler(BLooper* looper, BHandler* handler);

    static status_t threadEntry(void* looper);
    status_t startLoop(bool inCallingThread);
    // Runs the loop until Quit; returns holding the lock.
    void loop();
    void dispatchOne(BMessage* message, BHandler* handler, bool remote);
    bool hasHandler(const BHandler* handler) const;

    const std::shared_ptr<Shared> shared; // set once; the object itself is thread-safe
    const int32 portCapacity;
    BMessage* currentMessage;        // guarded by the looper lock
    std::vector<BHandler*> handlers; // guarded by the looper lock; [0] is this looper
    BList commonFilters;             // guarded by the looper lock; owns its BMessageFilters
};
