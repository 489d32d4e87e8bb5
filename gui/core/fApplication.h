// The application object of every program of the suite, each program's Main deriving from it
// with the program's signature. It sets up the library's shared fonts and colour, arranges for
// mouse input, keeps the list of top-level windows, copies every mouse sample to each window,
// forwards route messages to the window that holds their target, and asks the program to quit
// when its last window closes. Nothing of the library may be made before it: every object and
// drawing state copies its fonts.
//
// Mouse input. The application registers with the mouse tracking application
// "application/x-vnd.Tarvenix.Skelvin" ('fMAA' with "Target", its signature; launched by
// signature first, and given at most a second to take the message), which then sends it the
// mouse samples ('fTHR'). When that fails, the library's own thread "fMouseThread" samples the
// pointer every 40 ms and posts a sample for every change of the buttons, and for a movement at
// most every third cycle: "fEvent" 'fMBD' or 'fMBU' per changed button in bit order (each with
// its "fMouseButton", the bit number + 1), then 'fMMV' when the pointer moved; "fTimeStamp",
// "fWorkspace" and "fLocation" (screen coordinates). The source never changes while the
// application runs. Samples from another process are taken only while registered.
//
// Route messages ('Vorn') that reach the application go to the window holding the object named
// by their "fTargetPointer", else by their "fTargetName"; those naming no window's object (or the
// application itself, by pointer or by signature) go to BApplication::DispatchMessage, so the
// program's MessageReceived sees them. A route message from another process arrives without its
// pointer fields and without "fTargetSignature": a foreign address never matches a local object,
// and a peer cannot make a route launch the application it names. Names work across processes.
//
// Look add-ons. While it is made, the application loads the files whose names end in ".2"
// from the "Vorn" sub-folder of the system, common and user add-on folders (each folder once)
// and of the "add-ons" folder beside its executable; loading runs their static constructors,
// which register their classes with the factory. An image that exports the marker function
// Plim, or that registered classes without it, stays loaded for the life of the process; any
// other is unloaded again. A "Vorn" that is a link is not used, links inside go by their own
// names, and a "Vorn" folder or a file that group or others may write, or that belongs to
// another user than the running one or root, is skipped with a line on standard error.
// Missing folders and files that do not load are passed over silently.
//
// Alarm ticks (fAlarm) of alarms without a source window arrive here and are handed back.
//
// The window list has a mutex of its own. Every walk takes a copy of the (window, platform
// window) pairs, locks each platform window outside the mutex, and uses a window object only once
// its platform window is locked and the pair is still listed. The list owns nothing: a window
// belongs to its platform window.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "BApplication.h"
#include "OS.h"

class BPath;
class BWindow;
class fObject;
class fWindow;

class fApplication : public BApplication {
public:
    // The looper a route's target was found in, or whether a window was too busy to search.
    struct RouteTarget {
        BLooper* looper = nullptr;
        bool busy = false;
    };

    // BApplication(signature) (which exits when the signature runs already), the shared fonts
    // from the platform's plain, bold and fixed fonts, the keyboard-navigation colour, mouse
    // input, the look add-ons (see above), and the factory's default style "Be".
    explicit fApplication(const char* signature);
    // Stops the mouse thread and waits for it (at most one cycle), sends 'fMRA' with "Target"
    // to the mouse tracking application when it runs (registered or not; again at most a
    // second), then quits every window still listed through its platform window (which then
    // deletes the window object), never asking the program to quit meanwhile.
    ~fApplication() override;

    // The running application object as an fApplication; null when there is none or it is of
    // another class.
    static fApplication* getApplication();

    // Appends the window (once).
    virtual void addWindow(fWindow* window);
    // Takes the window off the list; whether it was listed. When a closing window was the last
    // listed, B_QUIT_REQUESTED is posted to the application; a window that only leaves the list
    // (a child window joining its parent) never quits the program.
    virtual bool removeWindow(fWindow* window);
    // The looper that handles object: the platform window of the first listed window that is
    // the object or holds it (in its tree or its child windows), the application for the
    // application object itself, or null. A window that cannot be locked is passed over. The
    // application's thread waits for each window's lock; another thread waits only when it holds
    // no other window's lock, and otherwise tries once.
    virtual BLooper* locateObject(const fObject* object) const;
    // The same by name: the first listed window holding an object of that name, the application
    // when name is its signature, or null.
    virtual BLooper* locateObject(const char* name) const;
    // 'fTHR' goes to every listed window, route messages as above, alarm ticks to their alarm;
    // the rest to BApplication.
    // Programs that override it pass on what they do not handle.
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    // For the library's routes: locateObject by name (when name is set) or pointer, reporting a
    // window found busy instead of passing it over.
    RouteTarget locateRouteTarget(const char* name, const fObject* pointer) const;
    // Posts message, with the rule for its target (name or pointer), to the application's
    // thread, which finishes the search and posts it on (or drops it when its target exists
    // nowhere). True once posted.
    bool handOffRoute(const BMessage& message, const char* name, const fObject* pointer);

private:
    struct ListedWindow {
        fWindow* window;
        BWindow* platformWindow;
    };

    std::vector<ListedWindow> listedWindows() const;
    bool isListed(const ListedWindow& listed) const;
    // Runs search on each listed window, locked, in order, until it answers true; that
    // window's platform window is the looper. busy reports a window found busy (the walk
    // stops there) when reportBusy is set, else such windows are passed over.
    template <class Search> RouteTarget searchWindows(Search search, bool reportBusy) const;
    bool isOwnSignature(const char* name) const;
    // By name when name is set, else by pointer.
    RouteTarget locate(const char* name, const fObject* pointer, bool reportBusy) const;

    // The add-on folders in order; loadAddOn loads the look add-ons of one of them.
    void loadAddOns();
    void loadAddOn(const BPath& folder);

    // Launches the tracking application and sends it 'fMAA'; true once it took the message.
    bool registerWithTracker(const char* signature);
    void unregisterFromTracker();
    // The thread entry: runs mouseThread and clears the running flag when it returns.
    static status_t startMouseThread(void* application);
    void mouseThread();

    void forwardMouseSample(BMessage* sample);
    void dispatchRouteMessage(BMessage* message);
    void resolveHandedOffRoute(BMessage* request);
    // Posts a route message to looper, or hands it to BApplication when that is the application.
    void deliverRouteMessage(BLooper* looper, BMessage* message);

    std::atomic<bool> mouseThreadRunning{false}; // clearing it asks the mouse thread to stop
    std::atomic<bool> mouseWindowHidden{false};  // set once the thread's window left the registry
    thread_id mouseThreadId = -1;                // the mouse thread, joined by the destructor
    std::atomic<bool> registeredWithTracker{false};
    mutable std::mutex windowsMutex;
    std::vector<ListedWindow> windows; // guarded by windowsMutex
    std::atomic<bool> destroying{false};
};
