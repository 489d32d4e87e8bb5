// The X11 presenter: windows, their pixels, input, window-manager requests and the clipboard,
// all through the one connection its thread owns.
#include "X11Presenter.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

#include "AppDefs.h"
#include "BMessage.h"
#include "BWindow.h"
#include "InputDevices.h"
#include "InterfaceSettings.h"
#include "OS.h"
#include "X11Keys.h"

namespace {

// How long a Sync or a clipboard fetch waits for the display.
constexpr auto kDisplayWait = std::chrono::seconds(1);
constexpr bigtime_t kFetchTimeout = 1000000;
// The largest clipboard text taken from another program, in bytes.
constexpr long kLargestFetch = 16 * 1024 * 1024;
// Geometries asked of the display whose notices are still to come; more are forgotten.
constexpr size_t kExpectedConfigures = 16;
constexpr const char* kTextType = "text/plain";

constexpr long kWindowEvents = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask |
                               KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                               PointerMotionMask | EnterWindowMask | LeaveWindowMask;

// Set from Xlib's handlers, which run in the presenter thread.
std::atomic<bool> connectionLost{false};
std::atomic<std::thread::id> presenterThread;

int logError(Display* display, XErrorEvent* error) {
    char text[160];
    XGetErrorText(display, error->error_code, text, sizeof(text));
    fprintf(stderr, "kessaly: display error: %s (request %d.%d)\n", text, error->request_code,
            error->minor_code);
    return 0;
}

int noteLostConnection(Display*) {
    if (!connectionLost.exchange(true))
        fprintf(stderr, "kessaly: lost the display, windows continue headless\n");
    return 0;
}

// Returning keeps the process alive; Xlib then fails every later call at once.
void keepRunning(Display*, void*) {
    connectionLost = true;
}

// One X geometry: position in root coordinates and size in pixels.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

Geometry geometryOf(BRect frame) {
    return Geometry{static_cast<int>(frame.left), static_cast<int>(frame.top),
                    std::max(1, static_cast<int>(frame.Width()) + 1),
                    std::max(1, static_cast<int>(frame.Height()) + 1)};
}

bool avoidsFocus(const PresentedWindow& state) {
    return (state.flags & B_AVOID_FOCUS) != 0;
}

// The pop-up menu window: placed and stacked by us alone, never focused.
bool isPopUp(const PresentedWindow& state) {
    return state.type == B_BORDERED_WINDOW && avoidsFocus(state);
}

clipping_rect unite(const clipping_rect& a, const clipping_rect& b) {
    return clipping_rect{std::min(a.left, b.left), std::min(a.top, b.top),
                         std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

std::string latin1ToUtf8(const std::string& latin1) {
    std::string utf8;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xc0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return utf8;
}

// Characters beyond Latin-1 become '?'.
std::string utf8ToLatin1(const std::string& utf8) {
    std::string latin1;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        int length = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xe  ? 3
                     : (c >> 3) == 0x1e ? 4
                                        : 1;
        if (length == 1)
            latin1 += c < 0x80 ? static_cast<char>(c) : '?';
        else if (length == 2 && i + 1 < utf8.size() && c <= 0xc3)
            latin1 += static_cast<char>(((c & 0x1f) << 6) | (utf8[i + 1] & 0x3f));
        else
            latin1 += '?';
        i += length;
    }
    return latin1;
}

} // namespace

struct X11Presenter::Atoms {
    explicit Atoms(Display* display)
        : wmProtocols(XInternAtom(display, "WM_PROTOCOLS", False)),
          wmDeleteWindow(XInternAtom(display, "WM_DELETE_WINDOW", False)),
          netWmName(XInternAtom(display, "_NET_WM_NAME", False)),
          utf8String(XInternAtom(display, "UTF8_STRING", False)),
          clipboard(XInternAtom(display, "CLIPBOARD", False)),
          targets(XInternAtom(display, "TARGETS", False)),
          incr(XInternAtom(display, "INCR", False)),
          fetched(XInternAtom(display, "KESSALY_CLIPBOARD", False)) {}

    const Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, clipboard, targets, incr,
        fetched;
};

// One window as the presenter keeps it.
struct X11Presenter::Record {
    explicit Record(BWindow* window) : window(window) {}

    BWindow* const window; // valid while the record is in windows; called with dispatchMutex
    // Guarded by stateMutex.
    PresentedWindow state;
    uint32 changes = 0;
    bool shown = false, shownChanged = false;
    bool focusWanted = false;
    Window xWindow = 0;              // written by the presenter thread
    std::unique_ptr<X11Image> image; // replaced by the presenter thread
    // The whole surface, when the image does not have its size; the thread makes a new image.
    std::vector<uint8> staging;
    int32 stagingWidth = 0, stagingHeight = 0;
    bool stagingPending = false;
    clipping_rect dirty{};
    bool hasDirty = false;
    // The presenter thread's own.
    bool viewable = false;
    bool reparented = false;
    Geometry xGeometry;
    std::deque<Geometry> expected;
};

X11Presenter* X11Presenter::open(const char* displayName) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "kessaly: no pipe for the display thread, windows stay headless\n");
        return nullptr;
    }
    X11Presenter* made = new X11Presenter(pipeEnds[0], pipeEnds[1]);
    // The thread opens the display itself, so every Xlib call is its own.
    std::promise<bool> opened;
    std::future<bool> result = opened.get_future();
    std::string name = displayName;
    made->thread = std::thread([made, name, &opened] { made->run(name, opened); });
    if (result.get()) {
        // It ends only when the display is lost; nothing waits for it.
        made->thread.detach();
        return made;
    }
    made->thread.join();
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    delete made;
    return nullptr;
}

X11Presenter::X11Presenter(int wakeRead, int wakeWrite)
    : wakeRead(wakeRead), wakeWrite(wakeWrite) {}

bool X11Presenter::openDisplay(const std::string& name) {
    display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        fprintf(stderr, "kessaly: cannot open the display %s, windows stay headless\n",
                name.c_str());
        return false;
    }
    XSetErrorHandler(logError);
    XSetIOErrorHandler(noteLostConnection);
    XSetIOErrorExitHandler(display, keepRunning, nullptr);
    connection = ConnectionNumber(display);
    atoms = std::make_unique<Atoms>(display);
    int screen = DefaultScreen(display);
    interface_settings::setScreenFrame(
        BRect(0, 0, DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1));
    int major, minor;
    Bool pixmaps;
    sharedImages = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
    // Holding a key sends presses only; the release comes when it is let go.
    Bool supported;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    Window root = RootWindow(display, screen);
    gc = XCreateGC(display, root, 0, nullptr);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    clipboardWindow = XCreateWindow(display, root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                    CopyFromParent, CWEventMask, &attributes);
    XFlush(display);
    return true;
}

// Window calls ------------------------------------------------------------------------------

std::shared_ptr<X11Presenter::Record> X11Presenter::recordOf(BWindow* window) {
    auto found = windows.find(window);
    return found != windows.end() ? found->second : nullptr;
}

std::shared_ptr<X11Presenter::Record> X11Presenter::recordOf(Window xWindow) {
    auto found = byXWindow.find(xWindow);
    return found != byXWindow.end() ? found->second : nullptr;
}

bool X11Presenter::onPresenterThread() const {
    return std::this_thread::get_id() == presenterThread;
}

void X11Presenter::wake() {
    char byte = 1;
    // A full pipe already wakes the thread.
    ssize_t written = write(wakeWrite, &byte, 1);
    (void)written;
}

void X11Presenter::windowCreated(BWindow* window, const PresentedWindow& state) {
    std::lock_guard<std::mutex> guard(stateMutex);
    if (lost || recordOf(window) != nullptr)
        return;
    auto record = std::make_shared<Record>(window);
    record->state = state;
    windows[window] = record;
    wake();
}

void X11Presenter::windowChanged(BWindow* window, const PresentedWindow& state, uint32 changes) {
    std::lock_guard<std::mutex> guard(stateMutex);
    std::shared_ptr<Record> record = recordOf(window);
    if (lost || record == nullptr)
        return;
    record->state = state;
    record->changes |= changes;
    wake();
}

void X11Presenter::windowShown(BWindow* window, bool shown) {
    std::lock_guard<std::mutex> guard(stateMutex);
    std::shared_ptr<Record> record = recordOf(window);
    if (lost || record == nullptr)
        return;
    record->shown = shown;
    record->shownChanged = true;
    record->focusWanted = shown && !avoidsFocus(record->state);
    wake();
}

void X11Presenter::windowActivated(BWindow* window) {
    // The display's own focus changes activate windows from the presenter thread; they are not
    // asked back of the display.
    if (onPresenterThread())
        return;
    std::lock_guard<std::mutex> guard(stateMutex);
    std::shared_ptr<Record> record = recordOf(window);
    if (lost || record == nullptr || avoidsFocus(record->state))
        return;
    record->focusWanted = true;
    wake();
}

void X11Presenter::windowDeleted(BWindow* window) {
    std::lock_guard<std::mutex> dispatch(dispatchMutex);
    std::lock_guard<std::mutex> guard(stateMutex);
    std::shared_ptr<Record> record = recordOf(window);
    if (record == nullptr)
        return;
    windows.erase(window);
    if (record->xWindow != 0)
        byXWindow.erase(record->xWindow);
    if (!lost) {
        deleted.push_back(record);
        wake();
    }
}

void X11Presenter::present(BWindow* window, const DrawingSurface& surface,
                           const clipping_rect& area, bool wait) {
    std::unique_lock<std::mutex> guard(stateMutex);
    std::shared_ptr<Record> record = recordOf(window);
    if (lost || record == nullptr || area.left > area.right || area.top > area.bottom)
        return;
    X11Image* image = record->image.get();
    if (!record->stagingPending && image != nullptr && image->width() == surface.width() &&
        image->height() == surface.height()) {
        image->copyFrom(surface, area);
        record->dirty = record->hasDirty ? unite(record->dirty, area) : area;
    } else {
        // A new size: the thread makes an image of it from the whole surface.
        size_t rowBytes = static_cast<size_t>(surface.width()) * DrawingSurface::kBytesPerPixel;
        record->staging.resize(rowBytes * surface.height());
        for (int32 y = 0; y < surface.height(); y++)
            memcpy(record->staging.data() + y * rowBytes,
                   surface.bits() + static_cast<size_t>(y) * surface.bytesPerRow(), rowBytes);
        record->stagingWidth = surface.width();
        record->stagingHeight = surface.height();
        record->stagingPending = true;
        record->dirty = surface.bounds();
    }
    record->hasDirty = true;
    uint64 serial = wait ? ++syncsAsked : 0;
    wake();
    if (wait)
        stateChanged.wait_for(guard, kDisplayWait, [&] { return lost || syncsDone >= serial; });
}

// The clipboard hook -------------------------------------------------------------------------

void X11Presenter::committed(const BMessage& data) {
    const void* text = nullptr;
    ssize_t size = 0;
    bool hasText = data.FindData(kTextType, B_MIME_TYPE, &text, &size) == B_OK;
    std::lock_guard<std::mutex> guard(stateMutex);
    if (lost)
        return;
    clipboardText = hasText ? std::string(static_cast<const char*>(text), size) : std::string();
    clipboardWanted = hasText;
    clipboardChanged = true;
    wake();
}

bool X11Presenter::fetch(std::string* text) {
    if (onPresenterThread())
        return false;
    std::unique_lock<std::mutex> guard(stateMutex);
    // Our own text is in the clipboard already.
    if (lost || clipboardWanted || clipboardOwned)
        return false;
    uint64 serial = ++fetchesAsked;
    wake();
    stateChanged.wait_for(guard, kDisplayWait, [&] { return lost || fetchesDone >= serial; });
    if (lost || fetchesDone < serial || !fetchFound)
        return false;
    *text = fetchedText;
    return true;
}

// The presenter thread -----------------------------------------------------------------------

void X11Presenter::run(const std::string& name, std::promise<bool>& opened) {
    presenterThread = std::this_thread::get_id();
    // A write to a display that went away fails with EPIPE here instead of ending the process.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    bool open = openDisplay(name);
    // The opener returns, and its promise goes, once it has the answer.
    opened.set_value(open);
    if (!open)
        return;
    for (;;) {
        uint64 syncs, synced;
        {
            std::lock_guard<std::mutex> guard(stateMutex);
            syncs = syncsAsked;
            synced = syncsDone;
        }
        // 1. What windows and the clipboard asked for since the last round.
        serviceWindows();
        serviceClipboard();
        // 2. Syncs wait for the server to have done it all.
        if (syncs > synced)
            XSync(display, False);
        if (connectionLost) {
            becomeLost();
            return;
        }
        if (syncs > synced) {
            {
                std::lock_guard<std::mutex> guard(stateMutex);
                syncsDone = syncs;
            }
            stateChanged.notify_all();
        }
        // 3. The display's events; they may leave work for another round at once.
        bool handled = false;
        while (!connectionLost && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            std::lock_guard<std::mutex> dispatch(dispatchMutex);
            handleEvent(event);
            handled = true;
        }
        XFlush(display);
        if (connectionLost) {
            becomeLost();
            return;
        }
        if (handled)
            continue;
        // 4. Sleep until a window or the display has something, or a fetch gives up.
        int timeout = -1;
        if (fetchInFlight)
            timeout =
                static_cast<int>(std::max<bigtime_t>(0, fetchDeadline - system_time()) / 1000 + 1);
        pollfd waits[2] = {{connection, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        poll(waits, 2, timeout);
        // A closed connection reads as the end of the stream: XPending then reports it.
        char drained[64];
        while (read(wakeRead, drained, sizeof(drained)) > 0) {
        }
    }
}

void X11Presenter::becomeLost() {
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        lost = true;
        // Xlib may not be called any more, so the images are kept, never freed: a record may
        // still be held by a window's call, which would otherwise free its image there.
        for (auto& [window, record] : windows)
            abandonedImages.push_back(std::move(record->image));
        for (const std::shared_ptr<Record>& record : deleted)
            abandonedImages.push_back(std::move(record->image));
        windows.clear();
        byXWindow.clear();
        deleted.clear();
    }
    stateChanged.notify_all();
    BClipboard::setDisplayHook(nullptr);
    presenter::lost(this);
}

void X11Presenter::serviceWindows() {
    std::vector<std::shared_ptr<Record>> current, gone;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        for (auto& [window, record] : windows)
            current.push_back(record);
        gone.swap(deleted);
    }
    for (const std::shared_ptr<Record>& record : current)
        serviceWindow(record);
    for (const std::shared_ptr<Record>& record : gone) {
        if (record->xWindow != 0)
            XDestroyWindow(display, record->xWindow);
        // The image detaches from the server here, in the thread that owns the connection.
        std::lock_guard<std::mutex> guard(stateMutex);
        record->image.reset();
    }
}

void X11Presenter::serviceWindow(const std::shared_ptr<Record>& record) {
    PresentedWindow state;
    uint32 changes;
    bool shownChanged, shown, focus;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        state = record->state;
        changes = record->changes;
        shownChanged = record->shownChanged;
        shown = record->shown;
        focus = record->focusWanted && record->viewable;
        record->changes = 0;
        record->shownChanged = false;
        if (focus)
            record->focusWanted = false;
    }
    if (record->xWindow == 0) {
        createXWindow(*record, state);
        changes = 0;
    }
    if (changes != 0)
        setProperties(*record, state, changes);
    if (changes & kFrameChanged)
        configure(*record, state.frame);
    if (shownChanged) {
        if (shown)
            XMapRaised(display, record->xWindow);
        else
            XUnmapWindow(display, record->xWindow);
    }
    if (focus) {
        XRaiseWindow(display, record->xWindow);
        XSetInputFocus(display, record->xWindow, RevertToParent, CurrentTime);
    }
    putPixels(*record);
}

void X11Presenter::createXWindow(Record& record, const PresentedWindow& state) {
    int screen = DefaultScreen(display);
    Geometry geometry = geometryOf(state.frame);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kWindowEvents;
    attributes.override_redirect = isPopUp(state) ? True : False;
    Window xWindow =
        XCreateWindow(display, RootWindow(display, screen), geometry.x, geometry.y, geometry.width,
                      geometry.height, 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect, &attributes);
    record.xGeometry = geometry;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        record.xWindow = xWindow;
        // A window deleted meanwhile gets no events; its X window goes with the deleted ones.
        if (std::shared_ptr<Record> listed = recordOf(record.window); listed.get() == &record)
            byXWindow[xWindow] = listed;
    }
    // The class: the signature's subtype names the instance, the whole signature the class.
    std::string signature = state.signature.empty() ? "kessaly" : state.signature;
    std::string instance = signature.substr(signature.find('/') + 1);
    XClassHint classHint;
    classHint.res_name = instance.data();
    classHint.res_class = signature.data();
    XSetClassHint(display, xWindow, &classHint);
    Atom protocols[] = {atoms->wmDeleteWindow};
    XSetWMProtocols(display, xWindow, protocols, 1);
    setProperties(record, state, kTitleChanged | kSizeLimitsChanged | kStyleChanged);
}

void X11Presenter::setProperties(Record& record, const PresentedWindow& state, uint32 changes) {
    Window xWindow = record.xWindow;
    if (changes & kTitleChanged) {
        const auto* title = reinterpret_cast<const unsigned char*>(state.title.data());
        int length = static_cast<int>(state.title.size());
        XChangeProperty(display, xWindow, XA_WM_NAME, atoms->utf8String, 8, PropModeReplace, title,
                        length);
        XChangeProperty(display, xWindow, atoms->netWmName, atoms->utf8String, 8, PropModeReplace,
                        title, length);
    }
    if (changes & (kSizeLimitsChanged | kFrameChanged)) {
        // Library sizes are one less than pixel sizes.
        Geometry geometry = geometryOf(state.frame);
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = USPosition | USSize | PMinSize | PMaxSize;
        hints->x = geometry.x;
        hints->y = geometry.y;
        hints->width = geometry.width;
        hints->height = geometry.height;
        hints->min_width = static_cast<int>(state.minWidth) + 1;
        hints->min_height = static_cast<int>(state.minHeight) + 1;
        hints->max_width = static_cast<int>(state.maxWidth) + 1;
        hints->max_height = static_cast<int>(state.maxHeight) + 1;
        XSetWMNormalHints(display, xWindow, hints);
        XFree(hints);
    }
    if (changes & kStyleChanged) {
        XWMHints* hints = XAllocWMHints();
        hints->flags = InputHint | StateHint;
        hints->input = avoidsFocus(state) ? False : True;
        hints->initial_state = NormalState;
        XSetWMHints(display, xWindow, hints);
        XFree(hints);
        // Takes effect when the window is next mapped.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = isPopUp(state) ? True : False;
        XChangeWindowAttributes(display, xWindow, CWOverrideRedirect, &attributes);
    }
}

void X11Presenter::configure(Record& record, BRect frame) {
    Geometry geometry = geometryOf(frame);
    if (geometry == record.xGeometry)
        return;
    record.xGeometry = geometry;
    // Its notice is our own echo, not a change by the display.
    record.expected.push_back(geometry);
    if (record.expected.size() > kExpectedConfigures)
        record.expected.pop_front();
    XMoveResizeWindow(display, record.xWindow, geometry.x, geometry.y, geometry.width,
                      geometry.height);
}

void X11Presenter::putPixels(Record& record) {
    // 1. A surface of a new size gets an image of that size, made without the lock (attaching
    //    shared memory waits for the server).
    int32 width = 0, height = 0;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        if (record.stagingPending) {
            width = record.stagingWidth;
            height = record.stagingHeight;
        }
    }
    std::unique_ptr<X11Image> fresh;
    if (width > 0) {
        int screen = DefaultScreen(display);
        fresh = X11Image::make(display, DefaultVisual(display, screen),
                               DefaultDepth(display, screen), width, height, sharedImages);
    }
    // 2. The new image takes the surface's pixels; the changed area is put.
    X11Image* image;
    clipping_rect area;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        if (fresh != nullptr && record.stagingPending && fresh->width() == record.stagingWidth &&
            fresh->height() == record.stagingHeight) {
            fresh->copyFrom(record.staging.data(), width * DrawingSurface::kBytesPerPixel);
            std::swap(fresh, record.image);
            record.stagingPending = false;
            record.staging.clear();
            record.staging.shrink_to_fit();
        }
        image = record.image.get();
        if (image == nullptr || !record.hasDirty)
            return;
        area = record.dirty;
        record.hasDirty = false;
        // Windows write a plain image's pixels under the lock while Xlib reads them.
        if (!image->isShared()) {
            image->put(record.xWindow, gc, area);
            return;
        }
    }
    // Only this thread replaces the image, so it stays valid here.
    image->put(record.xWindow, gc, area);
}

void X11Presenter::serviceClipboard() {
    bool changed, wanted;
    uint64 asked, done;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        changed = clipboardChanged;
        wanted = clipboardWanted;
        clipboardChanged = false;
        asked = fetchesAsked;
        done = fetchesDone;
    }
    // Owning the selection follows the last commit.
    if (changed) {
        bool owned = false;
        if (wanted) {
            XSetSelectionOwner(display, atoms->clipboard, clipboardWindow, CurrentTime);
            owned = XGetSelectionOwner(display, atoms->clipboard) == clipboardWindow;
        } else if (XGetSelectionOwner(display, atoms->clipboard) == clipboardWindow) {
            XSetSelectionOwner(display, atoms->clipboard, None, CurrentTime);
        }
        std::lock_guard<std::mutex> guard(stateMutex);
        clipboardOwned = owned;
    }
    // A fetch asks the owner for its text; the answer comes as SelectionNotify.
    if (asked > done && !fetchInFlight) {
        fetchServing = asked;
        Window owner = XGetSelectionOwner(display, atoms->clipboard);
        if (owner == None || owner == clipboardWindow) {
            finishFetch(false, std::string());
        } else {
            XDeleteProperty(display, clipboardWindow, atoms->fetched);
            XConvertSelection(display, atoms->clipboard, atoms->utf8String, atoms->fetched,
                              clipboardWindow, CurrentTime);
            fetchInFlight = true;
            fetchDeadline = system_time() + kFetchTimeout;
        }
    } else if (fetchInFlight && system_time() >= fetchDeadline) {
        finishFetch(false, std::string());
    }
}

void X11Presenter::finishFetch(bool found, std::string text) {
    fetchInFlight = false;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        fetchesDone = fetchServing;
        fetchFound = found;
        fetchedText = std::move(text);
    }
    stateChanged.notify_all();
}

// Events --------------------------------------------------------------------------------------

void X11Presenter::handleEvent(XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        handleSelectionRequest(event.xselectionrequest);
        return;
    case SelectionNotify:
        handleSelectionNotify(event.xselection);
        return;
    case SelectionClear: {
        std::lock_guard<std::mutex> guard(stateMutex);
        clipboardOwned = false;
        clipboardWanted = false;
        return;
    }
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    default:
        break;
    }
    std::shared_ptr<Record> record;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        record = recordOf(event.xany.window);
    }
    if (record == nullptr)
        return;
    BWindow* window = record->window;
    switch (event.type) {
    case Expose: {
        // Answered from the image; no drawing pass.
        const XExposeEvent& expose = event.xexpose;
        clipping_rect exposed{expose.x, expose.y, expose.x + expose.width - 1,
                              expose.y + expose.height - 1};
        std::lock_guard<std::mutex> guard(stateMutex);
        record->dirty = record->hasDirty ? unite(record->dirty, exposed) : exposed;
        record->hasDirty = true;
        return;
    }
    case ConfigureNotify:
        handleConfigure(*record, event.xconfigure);
        return;
    case ReparentNotify:
        record->reparented = event.xreparent.parent != DefaultRootWindow(display);
        return;
    case MapNotify: {
        record->viewable = true;
        return;
    }
    case UnmapNotify:
        record->viewable = false;
        return;
    case FocusIn:
    case FocusOut: {
        const XFocusChangeEvent& focus = event.xfocus;
        if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab ||
            focus.detail == NotifyPointer || focus.detail == NotifyInferior)
            return;
        window->Activate(event.type == FocusIn);
        return;
    }
    case ClientMessage:
        if (event.xclient.message_type == atoms->wmProtocols && event.xclient.format == 32 &&
            static_cast<Atom>(event.xclient.data.l[0]) == atoms->wmDeleteWindow)
            window->PostMessage(B_QUIT_REQUESTED);
        return;
    case KeyPress:
    case KeyRelease:
        handleKey(*record, event.xkey);
        return;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
        handlePointer(event);
        return;
    default:
        return;
    }
}

void X11Presenter::handleConfigure(Record& record, const XConfigureEvent& event) {
    Geometry geometry{event.x, event.y, event.width, event.height};
    // A real notice of a reparented window is relative to its frame.
    if (!event.send_event && record.reparented) {
        Window child;
        XTranslateCoordinates(display, event.window, DefaultRootWindow(display), 0, 0, &geometry.x,
                              &geometry.y, &child);
    }
    record.xGeometry = geometry;
    auto echo = std::find(record.expected.begin(), record.expected.end(), geometry);
    if (echo != record.expected.end()) {
        record.expected.erase(record.expected.begin(), echo + 1);
        return;
    }
    BRect asked(geometry.x, geometry.y, geometry.x + geometry.width - 1,
                geometry.y + geometry.height - 1);
    BRect taken = record.window->setFrameFromDisplay(asked);
    // Clamped to the size limits: the display gets the size the window took.
    if (taken != asked)
        configure(record, taken);
}

void X11Presenter::handleKey(Record& record, XKeyEvent& event) {
    std::string character;
    auto pressed = pressedKeys.find(event.keycode);
    if (event.type == KeyRelease && pressed != pressedKeys.end()) {
        // A release types what its press typed, even when the keyboard's map changed between
        // them (as tools that type any character do).
        character = pressed->second;
        pressedKeys.erase(pressed);
    } else {
        KeySym keysym = NoSymbol;
        char typed[32];
        // Shift and the keyboard's levels choose the keysym; Control does not change it.
        XLookupString(&event, typed, sizeof(typed), &keysym, nullptr);
        if (!x11_keys::keyCharacter(keysym, &character))
            return;
        if (event.type == KeyPress)
            pressedKeys[event.keycode] = character;
    }
    BMessage message;
    input_devices::makeKeyMessage(&message, event.type == KeyPress ? B_KEY_DOWN : B_KEY_UP,
                                  character.c_str(), x11_keys::keyModifiers(event.state),
                                  static_cast<int32>(event.keycode));
    record.window->PostMessage(&message);
}

void X11Presenter::handlePointer(const XEvent& event) {
    int x, y;
    uint32 buttons;
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& button = event.xbutton;
        // The wheel's buttons move nothing the platform knows.
        if (button.button > Button3)
            return;
        x = button.x_root;
        y = button.y_root;
        buttons = x11_keys::pointerButtons(button.state, button.button, event.type == ButtonPress);
        break;
    }
    case MotionNotify:
        x = event.xmotion.x_root;
        y = event.xmotion.y_root;
        buttons = x11_keys::pointerButtons(event.xmotion.state, 0, false);
        break;
    default:
        x = event.xcrossing.x_root;
        y = event.xcrossing.y_root;
        buttons = x11_keys::pointerButtons(event.xcrossing.state, 0, false);
        break;
    }
    input_devices::setPointer(BPoint(x, y), buttons);
}

void X11Presenter::handleSelectionRequest(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Old clients name no property: the target's name is used.
    Atom property = request.property != None ? request.property : request.target;
    std::string text;
    bool owned;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        owned = clipboardOwned;
        text = clipboardText;
    }
    reply.property = None;
    // A text larger than one request takes a transfer in parts, which is not offered.
    size_t largest = static_cast<size_t>(XMaxRequestSize(display)) * 4 - 64;
    if (owned && request.selection == atoms->clipboard) {
        if (request.target == atoms->targets) {
            Atom offered[] = {atoms->targets, atoms->utf8String, XA_STRING};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 3);
            reply.property = property;
        } else if (request.target == atoms->utf8String || request.target == XA_STRING) {
            std::string sent = request.target == XA_STRING ? utf8ToLatin1(text) : text;
            if (sent.size() <= largest) {
                XChangeProperty(display, request.requestor, property, request.target, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(sent.data()),
                                static_cast<int>(sent.size()));
                reply.property = property;
            }
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

void X11Presenter::handleSelectionNotify(const XSelectionEvent& event) {
    if (!fetchInFlight || event.requestor != clipboardWindow || event.selection != atoms->clipboard)
        return;
    if (event.property == None) {
        finishFetch(false, std::string());
        return;
    }
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    int status =
        XGetWindowProperty(display, clipboardWindow, event.property, 0, kLargestFetch / 4, True,
                           AnyPropertyType, &type, &format, &count, &remaining, &data);
    bool found = status == Success && format == 8 && remaining == 0 &&
                 (type == atoms->utf8String || type == XA_STRING);
    std::string text;
    if (found) {
        text.assign(reinterpret_cast<char*>(data), count);
        if (type == XA_STRING)
            text = latin1ToUtf8(text);
    }
    if (data != nullptr)
        XFree(data);
    finishFetch(found, std::move(text));
}

// The module's entry point.
extern "C" __attribute__((visibility("default"))) Presenter*
kessaly_make_presenter(const char* displayName) {
    X11Presenter* made = X11Presenter::open(displayName);
    if (made != nullptr)
        BClipboard::setDisplayHook(made);
    return made;
}
