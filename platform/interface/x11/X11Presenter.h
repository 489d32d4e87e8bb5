// Shows the process's windows on an X display: one thread owns the connection, puts each
// window's pixels, and turns the display's input, window-manager and clipboard events into the
// platform's messages.
#pragma once

#include <X11/Xlib.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BClipboard.h"
#include "Presenter.h"
#include "X11Image.h"

// Threads and locks. Windows call the Presenter functions, mostly with their window lock held;
// those take only stateMutex, copy what they bring and wake the presenter thread (present with
// wait then waits for it, a second at most). The presenter thread alone calls Xlib. It takes
// stateMutex to see what changed and releases it for every Xlib call, except the put of a
// plain-memory image, whose pixels windows write under stateMutex. While it calls into windows
// (posting messages, Activate, setFrameFromDisplay, the pointer state) it holds dispatchMutex
// and not stateMutex; windowDeleted takes dispatchMutex, so once it returns nothing more is
// delivered to the window. Lock order: a window's lock, dispatchMutex, stateMutex; the thread
// never waits for a window lock or the clipboard's lock.
//
// A lost connection ends the thread; from then on every call returns at once, waiters are
// released and the process goes on headless. The presenter is never deleted.
class X11Presenter : public Presenter, public BClipboard::DisplayHook {
public:
    // Opens the display and starts the thread; NULL (with one line on standard error) when the
    // display cannot be opened.
    static X11Presenter* open(const char* displayName);

    void windowCreated(BWindow* window, const PresentedWindow& state) override;
    void windowChanged(BWindow* window, const PresentedWindow& state, uint32 changes) override;
    void windowShown(BWindow* window, bool shown) override;
    void windowActivated(BWindow* window) override;
    void windowDeleted(BWindow* window) override;
    void present(BWindow* window, const DrawingSurface& surface, const clipping_rect& area,
                 bool wait) override;

    void committed(const BMessage& data) override;
    bool fetch(std::string* text) override;

private:
    struct Record;
    struct Atoms;

    X11Presenter(int wakeRead, int wakeWrite);
    ~X11Presenter() override = default;

    // The thread: opens the display, answers opened, then serves until the display is lost.
    void run(const std::string& name, std::promise<bool>& opened);
    bool openDisplay(const std::string& name);
    // Each step of the thread's loop; called without stateMutex.
    void serviceWindows();
    void serviceWindow(const std::shared_ptr<Record>& record);
    void createXWindow(Record& record, const PresentedWindow& state);
    void setProperties(Record& record, const PresentedWindow& state, uint32 changes);
    void configure(Record& record, BRect frame);
    void putPixels(Record& record);
    void serviceClipboard();
    void handleEvent(XEvent& event);
    void handleConfigure(Record& record, const XConfigureEvent& event);
    void handleKey(Record& record, XKeyEvent& event);
    void handlePointer(const XEvent& event);
    void handleSelectionRequest(const XSelectionRequestEvent& request);
    void handleSelectionNotify(const XSelectionEvent& event);
    void finishSyncs();
    void finishFetch(bool found, std::string text);
    void becomeLost();

    // The record of a window, or NULL; with stateMutex held.
    std::shared_ptr<Record> recordOf(BWindow* window);
    std::shared_ptr<Record> recordOf(Window xWindow);
    // Wakes the thread from its wait; with or without stateMutex.
    void wake();
    bool onPresenterThread() const;

    // The presenter thread's: the connection, opened by it, and its socket.
    Display* display = nullptr;
    int connection = -1;
    const int wakeRead, wakeWrite; // a pipe that wakes the thread
    std::unique_ptr<Atoms> atoms;  // presenter thread
    bool sharedImages = false;     // presenter thread
    GC gc = nullptr;               // presenter thread
    Window clipboardWindow = 0;    // presenter thread: owns the selection, receives fetches
    std::thread thread;

    std::mutex dispatchMutex;
    std::mutex stateMutex;
    std::condition_variable stateChanged;
    // Guarded by stateMutex.
    std::map<BWindow*, std::shared_ptr<Record>> windows;
    std::map<Window, std::shared_ptr<Record>> byXWindow;
    std::vector<std::shared_ptr<Record>> deleted; // to destroy on the display
    bool lost = false;
    uint64 syncsAsked = 0, syncsDone = 0;
    // The clipboard, guarded by stateMutex: our copy of the committed text, whether we want to
    // own the selection and whether we do, and the fetches asked for and answered.
    std::string clipboardText;
    bool clipboardWanted = false, clipboardChanged = false, clipboardOwned = false;
    uint64 fetchesAsked = 0, fetchesDone = 0;
    bool fetchFound = false;
    std::string fetchedText;
    // The presenter thread's fetch under way and when it gives up.
    bool fetchInFlight = false;
    uint64 fetchServing = 0;
    int64 fetchDeadline = 0;
    // Guarded by stateMutex: the images of a lost display, which Xlib may no longer free.
    std::vector<std::unique_ptr<X11Image>> abandonedImages;
    // The presenter thread's: what each key held down typed when pressed.
    std::map<unsigned int, std::string> pressedKeys;
};
