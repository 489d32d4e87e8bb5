// Windows: geometry shared with any thread, the view tree drawn into the window's surface in
// coalesced passes in the window thread, and the test hooks that read that surface back.
#include "BWindow.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "AppDefs.h"
#include "BApplication.h"
#include "BMessage.h"
#include "BView.h"
#include "OS.h"
#include "PixelGrid.h"

namespace {

// Larger sizes would make surfaces nobody can allocate.
constexpr float kLargestSize = 32767;

// Halves go up: 2.5 becomes 3 and -2.5 becomes -2. NaN and infinities become 0, so a bad
// coordinate never reaches the stored frame or the float-to-integer conversions made from it.
float wholePixel(float value) {
    if (!std::isfinite(value))
        return 0;
    return std::floor(value + 0.5f);
}

BRect wholePixels(BRect rect) {
    return BRect(wholePixel(rect.left), wholePixel(rect.top), wholePixel(rect.right),
                 wholePixel(rect.bottom));
}

// The minimum is tested last, so it wins if the two limits ever contradict each other.
float clampSize(float size, float minimum, float maximum) {
    if (size > maximum)
        size = maximum;
    if (size < minimum)
        size = minimum;
    return size;
}

// The placeholder is resolved once, to the bit of the workspace current at the call: workspace 2
// gives mask 4. The window does not follow later workspace switches.
uint32 effectiveWorkspaces(uint32 workspaces) {
    return workspaces != B_CURRENT_WORKSPACE ? workspaces : uint32(1) << current_workspace();
}

// Whole pixels within the default size limits.
BRect initialFrame(BRect frame) {
    // Rounding comes first so that the width and height clamped below are already whole. An
    // inverted rectangle ends up with size 0, which still covers one pixel, as right and bottom
    // are inclusive.
    frame = wholePixels(frame);
    frame.right = frame.left + clampSize(frame.right - frame.left, 0, kLargestSize);
    frame.bottom = frame.top + clampSize(frame.bottom - frame.top, 0, kLargestSize);
    return frame;
}

// Keeps snapshot names apart when windows share a title; atomic because windows may be created in
// several threads.
std::atomic<int32> windowSerial{0};

// Keeps letters, digits, '-' and '_' of the title, so it can name a file.
std::string fileNamePart(const std::string& title) {
    std::string part;
    for (char c : title) {
        // The test is per byte, so "My file.txt" gives "My_file_txt" and a character of several
        // UTF-8 bytes gives several underscores.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
        part += plain ? c : '_';
    }
    return part.substr(0, 64);
}

} // namespace

// The windows of the process that can be shown, topmost first, and the active one. Lock
// order: a window's lock, then this list's mutex, then a window's geometry mutex or message
// queue; nothing here waits for a window lock.
struct BWindow::WindowList {
    // Holding this also keeps every listed window alive, because the destructor must take it to
    // leave the list.
    std::mutex mutex;
    std::vector<BWindow*> order; // guarded by mutex
    BWindow* active = NULL;      // guarded by mutex
};

// Never destroyed: windows deleted while the process exits still find it.
BWindow::WindowList& BWindow::windowList() {
    static WindowList* list = new WindowList;
    return *list;
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BWindow(frame, title, type, flags, workspace, false) {}

// The parameter hides the member of the same name, hence this->frame: the surface must be sized
// from the corrected frame, which therefore has to be declared before surface in the class. The +
// 1 turns the inclusive width into a pixel count, so 0 to 199 needs 200 columns. An offscreen
// window gets an empty surface and no presenter. showLevel starts at 1, meaning hidden, so one
// Show makes the window visible.
BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace,
                 bool offscreen)
    : BLooper(title), frame(initialFrame(frame)), minWidth(0), maxWidth(kLargestSize), minHeight(0),
      maxHeight(kLargestSize), zoomWidth(kLargestSize), zoomHeight(kLargestSize),
      title(title != NULL ? title : ""), type(type), look(B_TITLED_WINDOW_LOOK),
      feel(B_NORMAL_WINDOW_FEEL), flags(flags), workspaces(effectiveWorkspaces(workspace)),
      surface(offscreen ? 0 : static_cast<int32>(this->frame.Width()) + 1,
              offscreen ? 0 : static_cast<int32>(this->frame.Height()) + 1, true),
      showLevel(1), everShown(false), updatePending(false), confined(false), transactionDepth(0),
      offscreen(offscreen), presenter(offscreen ? NULL : presenter::current()) {
    // Only the types listed replace the titled look and normal feel set above.
    switch (type) {
    case B_MODAL_WINDOW:
        look = B_MODAL_WINDOW_LOOK;
        feel = B_MODAL_APP_WINDOW_FEEL;
        break;
    case B_DOCUMENT_WINDOW:
        look = B_DOCUMENT_WINDOW_LOOK;
        break;
    case B_BORDERED_WINDOW:
        look = B_BORDERED_WINDOW_LOOK;
        break;
    case B_FLOATING_WINDOW:
        look = B_FLOATING_WINDOW_LOOK;
        feel = B_FLOATING_APP_WINDOW_FEEL;
        break;
    default:
        break;
    }
    if (offscreen)
        return;
    if (const char* directory = getenv("KESSALY_SNAPSHOT_DIR"); directory != NULL && *directory) {
        // With the third serial number and the title "My file" the name is window-3-My_file.png.
        // The path is fixed here, so a later SetTitle does not change it.
        snapshotPath = std::string(directory) + "/window-" + std::to_string(++windowSerial) + "-" +
                       fileNamePart(this->title) + ".png";
    }
    if (be_app != NULL)
        be_app->registerWindow(this);
    WindowList& list = windowList();
    std::lock_guard<std::mutex> guard(list.mutex);
    // New windows enter at the bottom; Show brings them to the front when they become visible.
    list.order.push_back(this);
}

BWindow::~BWindow() {
    // First, so the presenter's thread delivers nothing more to this window.
    if (presented)
        presenter->windowDeleted(this);
    // A filter may own an object that still works with the window.
    deleteCommonFilters();
    // Leaving the list before the views go means no drop can be posted to a window that is half
    // taken apart.
    if (!offscreen) {
        WindowList& list = windowList();
        std::lock_guard<std::mutex> guard(list.mutex);
        // The search always succeeds: the constructor added every window that is not offscreen,
        // and raising only reorders the list.
        list.order.erase(std::find(list.order.begin(), list.order.end(), this));
        if (list.active == this)
            list.active = NULL;
    }
    if (be_app != NULL && !offscreen)
        be_app->unregisterWindow(this);
    // While ownerSurface still answers.
    deleteViews();
}

// showLevel counts the Hide calls still to be undone, with the window visible at 0 or below. After
// two Hide calls on a visible window it takes two Show calls to bring it back, and only the step
// that reaches 0 redraws, raises and reports it.
void BWindow::Show() {
    if (offscreen || !Lock())
        return;
    // The presenter hears of the window here for the first time, with its full state, so changes
    // made earlier need no report. It must come before windowShown, and presented guards every
    // later call to the presenter.
    if (!everShown && presenter != NULL) {
        presenter->windowCreated(this, describe());
        presented = true;
    }
    if (--showLevel == 0) {
        // showLevel is already 0, so the pass requested here will not be skipped as hidden.
        invalidateAll();
        {
            // The inner block releases the list before the presenter is called.
            WindowList& list = windowList();
            std::lock_guard<std::mutex> guard(list.mutex);
            raiseAndActivate(list);
        }
        if (presented)
            presenter->windowShown(this, true);
    }
    // Kept apart from the visibility test: if Hide was called before the first Show, the level
    // only drops from 2 to 1, yet the message loop must still start.
    if (!everShown) {
        everShown = true;
        // Releases the constructor's lock when the creator shows the window.
        Run();
    }
    Unlock();
}

void BWindow::Hide() {
    if (offscreen || !Lock())
        return;
    // Only the step from 0 to 1 hides anything; deeper calls just raise the count that Show has to
    // work off.
    if (showLevel++ == 0) {
        Activate(false);
        if (presented)
            presenter->windowShown(this, false);
    }
    Unlock();
}

bool BWindow::IsHidden() const {
    return showLevel.load() > 0;
}

// Deactivating leaves no window active and the stacking order as it was; no other window is
// chosen. Activating a hidden window does nothing. The presenter is told only about activation,
// and only after the list mutex is released.
void BWindow::Activate(bool activate) {
    if (offscreen)
        return;
    {
        WindowList& list = windowList();
        std::lock_guard<std::mutex> guard(list.mutex);
        if (!activate) {
            if (list.active == this) {
                list.active = NULL;
                setActivation(false);
            }
            return;
        }
        if (IsHidden())
            return;
        raiseAndActivate(list);
    }
    if (presented)
        presenter->windowActivated(this);
}

// The caller holds the list's mutex. Calling Flags() here is allowed because the geometry mutex
// comes after it in the lock order.
void BWindow::raiseAndActivate(WindowList& list) {
    auto found = std::find(list.order.begin(), list.order.end(), this);
    // Moves this window to the front and keeps the others in order: A, B, C with C raised becomes
    // C, A, B.
    if (found != list.order.end())
        std::rotate(list.order.begin(), found, found + 1);
    // A window that avoids focus is still raised but never takes the active place, so the previous
    // window stays active.
    if ((Flags() & B_AVOID_FOCUS) != 0 || list.active == this)
        return;
    // Both notices are posted under the list's mutex, so a window's activation messages queue in
    // the order in which the changes happened.
    if (list.active != NULL)
        list.active->setActivation(false);
    list.active = this;
    setActivation(true);
}

bool BWindow::IsActive() const {
    return active.load();
}

// The flag changes at once and the message is handled later, so IsActive() can already give the
// new state while the window's hook has yet to run.
void BWindow::setActivation(bool state) {
    active = state;
    BMessage message(B_WINDOW_ACTIVATED);
    message.AddInt64("when", system_time());
    message.AddBool("active", state);
    PostMessage(&message);
}

// where is in screen coordinates. The first match from the top takes the drop; if posting to it
// fails, that status is returned and no window below is tried. B_ERROR means no visible window of
// the current workspace lies there.
status_t BWindow::dropOnWindowAt(BPoint where, BPoint offset, const BMessage* message) {
    if (message == NULL)
        return B_BAD_VALUE;
    WindowList& list = windowList();
    std::lock_guard<std::mutex> guard(list.mutex);
    uint32 workspace = uint32(1) << current_workspace();
    for (BWindow* window : list.order) {
        if (window->IsHidden() || (window->Workspaces() & workspace) == 0 ||
            !window->Frame().Contains(where))
            continue;
        // A copy, so the drop point is not written into the caller's message.
        BMessage dropped(*message);
        dropped.setDropPoint(where, offset);
        return window->PostMessage(&dropped);
    }
    return B_ERROR;
}

bool BWindow::QuitRequested() {
    return true;
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
    // Only messages meant for the window itself are caught; the same codes sent to a view take the
    // normal route.
    if (handler == this) {
        switch (message->what) {
        case kUpdateMessage:
            drawPass();
            return;
        case B_WINDOW_RESIZED: {
            // The size as it is now, which the surface and views just took; a later resize may
            // already have changed the one in the message.
            applySize();
            BRect now = Bounds();
            FrameResized(now.Width(), now.Height());
            return;
        }
        // Unlike a resize, this reports the position carried by the message, so each move is
        // announced with its own place.
        case B_WINDOW_MOVED: {
            BPoint where;
            message->FindPoint("where", &where);
            FrameMoved(where);
            return;
        }
        default:
            break;
        }
    }
    BLooper::DispatchMessage(message, handler);
}

void BWindow::FrameMoved(BPoint) {}

void BWindow::FrameResized(float, float) {}

void BWindow::AddChild(BView* child) {
    if (child == NULL || !Lock())
        return;
    // The area is invalidated only when the view was really taken in.
    if (addView(child))
        child->Invalidate();
    Unlock();
}

bool BWindow::RemoveChild(BView* child) {
    if (child == NULL || !Lock())
        return false;
    // What it covered is drawn again by whatever is left.
    clipping_rect covered;
    // covered is filled in only when this succeeds; a child without a valid rectangle covers
    // nothing to redraw.
    bool hadArea = pixel_grid::snapRect(child->Frame(), &covered);
    bool removed = removeView(child);
    if (removed && hadArea) {
        BRegion area;
        area.Set(covered);
        areaInvalidated(area);
    }
    Unlock();
    return removed;
}

int32 BWindow::CountChildren() const {
    // Locking is not a const operation, but the count must be taken with the view tree held still.
    BWindow* self = const_cast<BWindow*>(this);
    if (!self->Lock())
        return 0;
    int32 count = countViews();
    self->Unlock();
    return count;
}

BView* BWindow::ChildAt(int32 index) const {
    BWindow* self = const_cast<BWindow*>(this);
    if (!self->Lock())
        return NULL;
    BView* view = viewAt(index);
    self->Unlock();
    return view;
}

BView* BWindow::FindView(const char* name) const {
    BWindow* self = const_cast<BWindow*>(this);
    if (!self->Lock())
        return NULL;
    BView* view = findView(name);
    self->Unlock();
    return view;
}

// A frame from (100, 50) to (299, 149) gives (0, 0, 199, 99), which is 200 by 100 pixels.
BRect BWindow::Bounds() const {
    std::lock_guard<std::mutex> guard(geometryMutex);
    return BRect(0, 0, frame.Width(), frame.Height());
}

BRect BWindow::Frame() const {
    std::lock_guard<std::mutex> guard(geometryMutex);
    return frame;
}

// Only right and bottom move, so the top-left corner stays put. The caller holds geometryMutex,
// which guards the limits read here.
BRect BWindow::limitedSize(BRect rect) const {
    rect.right = rect.left + clampSize(rect.right - rect.left, minWidth, maxWidth);
    rect.bottom = rect.top + clampSize(rect.bottom - rect.top, minHeight, maxHeight);
    return rect;
}

// Every change of the frame after construction ends here. The caller passes in its held lock and
// gets it back released: describe() locks geometryMutex again, which would deadlock if it were
// still held. The surface and views are not touched; they follow when the window thread handles
// the resize message.
void BWindow::changeFrame(std::unique_lock<std::mutex>& guard, BRect newFrame, bool byDisplay) {
    assert(guard.owns_lock());
    BRect old = frame;
    frame = newFrame;
    guard.unlock();
    // A change that came from the display is not sent back to it.
    if (!byDisplay && newFrame != old)
        tellPresenter(Presenter::kFrameChanged);
    // Posting takes no window lock, so this never waits for the window thread.
    if (newFrame.left != old.left || newFrame.top != old.top) {
        BMessage moved(B_WINDOW_MOVED);
        moved.AddPoint("where", newFrame.LeftTop());
        PostMessage(&moved);
    }
    if (newFrame.Width() != old.Width() || newFrame.Height() != old.Height()) {
        BMessage resized(B_WINDOW_RESIZED);
        resized.AddInt32("width", static_cast<int32>(newFrame.Width()));
        resized.AddInt32("height", static_cast<int32>(newFrame.Height()));
        PostMessage(&resized);
    }
}

// Returns the frame really taken, which can be smaller or larger than the one asked for when the
// size limits apply.
BRect BWindow::setFrameFromDisplay(BRect newFrame) {
    std::unique_lock<std::mutex> guard(geometryMutex);
    BRect limited = limitedSize(wholePixels(newFrame));
    changeFrame(guard, limited, true);
    return limited;
}

// Must be called without geometryMutex. The application is asked before the mutex is taken, and
// everything else is copied under one lock, so the fields belong to the same moment.
PresentedWindow BWindow::describe() const {
    PresentedWindow state;
    if (be_app != NULL) {
        app_info info;
        if (be_app->GetAppInfo(&info) == B_OK)
            state.signature = info.signature;
    }
    std::lock_guard<std::mutex> guard(geometryMutex);
    state.frame = frame;
    state.title = title;
    state.minWidth = minWidth;
    state.maxWidth = maxWidth;
    state.minHeight = minHeight;
    state.maxHeight = maxHeight;
    state.type = type;
    state.look = look;
    state.feel = feel;
    state.flags = flags;
    return state;
}

// Sends the whole current state, with changes saying which part is new. Before the first Show
// nothing is sent.
void BWindow::tellPresenter(uint32 changes) {
    if (presented)
        presenter->windowChanged(this, describe(), changes);
}

void BWindow::MoveTo(BPoint where) {
    std::unique_lock<std::mutex> guard(geometryMutex);
    BRect moved = frame;
    moved.OffsetTo(wholePixel(where.x), wholePixel(where.y));
    changeFrame(guard, moved);
}

void BWindow::MoveTo(float x, float y) {
    MoveTo(BPoint(x, y));
}

void BWindow::MoveBy(float dx, float dy) {
    std::unique_lock<std::mutex> guard(geometryMutex);
    BRect moved = frame;
    // The sum is rounded, not the step, so repeated moves by 0.4 from a whole position never add
    // up to a pixel. Reading and writing under one lock lets moves from two threads both count.
    moved.OffsetTo(wholePixel(frame.left + dx), wholePixel(frame.top + dy));
    changeFrame(guard, moved);
}

// Width and height are distances between edges: ResizeTo(199, 99) leads to a surface of 200 by 100
// pixels.
void BWindow::ResizeTo(float width, float height) {
    std::unique_lock<std::mutex> guard(geometryMutex);
    BRect resized = frame;
    resized.right = frame.left + wholePixel(width);
    resized.bottom = frame.top + wholePixel(height);
    changeFrame(guard, limitedSize(resized));
}

void BWindow::ResizeBy(float dx, float dy) {
    std::unique_lock<std::mutex> guard(geometryMutex);
    BRect resized = frame;
    resized.right = frame.left + wholePixel(frame.Width() + dx);
    resized.bottom = frame.top + wholePixel(frame.Height() + dy);
    changeFrame(guard, limitedSize(resized));
}

void BWindow::SetSizeLimits(float newMinWidth, float newMaxWidth, float newMinHeight,
                            float newMaxHeight) {
    std::unique_lock<std::mutex> guard(geometryMutex);
    minWidth = clampSize(wholePixel(newMinWidth), 0, kLargestSize);
    // The maximum may not fall below the new minimum, so a minimum of 300 with a maximum of 200
    // makes both 300. The minimum must therefore be set first.
    maxWidth = clampSize(wholePixel(newMaxWidth), minWidth, kLargestSize);
    minHeight = clampSize(wholePixel(newMinHeight), 0, kLargestSize);
    maxHeight = clampSize(wholePixel(newMaxHeight), minHeight, kLargestSize);
    // Fits the present size to the new limits, posting a resize only if it changes. It also
    // releases the guard, which the next call relies on.
    changeFrame(guard, limitedSize(frame));
    tellPresenter(Presenter::kSizeLimitsChanged);
}

void BWindow::GetSizeLimits(float* minimumWidth, float* maximumWidth, float* minimumHeight,
                            float* maximumHeight) const {
    std::lock_guard<std::mutex> guard(geometryMutex);
    if (minimumWidth != NULL)
        *minimumWidth = minWidth;
    if (maximumWidth != NULL)
        *maximumWidth = maxWidth;
    if (minimumHeight != NULL)
        *minimumHeight = minHeight;
    if (maximumHeight != NULL)
        *maximumHeight = maxHeight;
}

void BWindow::SetZoomLimits(float maximumWidth, float maximumHeight) {
    std::lock_guard<std::mutex> guard(geometryMutex);
    zoomWidth = maximumWidth;
    zoomHeight = maximumHeight;
}

void BWindow::SetTitle(const char* newTitle) {
    {
        // The block ends the lock before tellPresenter, whose describe() takes the same mutex; the
        // setters below are built the same way for that reason.
        std::lock_guard<std::mutex> guard(geometryMutex);
        title = newTitle != NULL ? newTitle : "";
    }
    tellPresenter(Presenter::kTitleChanged);
}

const char* BWindow::Title() const {
    std::lock_guard<std::mutex> guard(geometryMutex);
    return title.c_str();
}

status_t BWindow::SetType(window_type newType) {
    {
        std::lock_guard<std::mutex> guard(geometryMutex);
        type = newType;
    }
    tellPresenter(Presenter::kStyleChanged);
    return B_OK;
}

window_type BWindow::Type() const {
    std::lock_guard<std::mutex> guard(geometryMutex);
    return type;
}

status_t BWindow::SetLook(window_look newLook) {
    {
        std::lock_guard<std::mutex> guard(geometryMutex);
        look = newLook;
    }
    tellPresenter(Presenter::kStyleChanged);
    return B_OK;
}

window_look BWindow::Look() const {
    std::lock_guard<std::mutex> guard(geometryMutex);
    return look;
}

status_t BWindow::SetFeel(window_feel newFeel) {
    {
        std::lock_guard<std::mutex> guard(geometryMutex);
        feel = newFeel;
    }
    tellPresenter(Presenter::kStyleChanged);
    return B_OK;
}

window_feel BWindow::Feel() const {
    std::lock_guard<std::mutex> guard(geometryMutex);
    return feel;
}

status_t BWindow::SetFlags(uint32 newFlags) {
    {
        std::lock_guard<std::mutex> guard(geometryMutex);
        flags = newFlags;
    }
    tellPresenter(Presenter::kStyleChanged);
    return B_OK;
}

uint32 BWindow::Flags() const {
    std::lock_guard<std::mutex> guard(geometryMutex);
    return flags;
}

void BWindow::SetWorkspaces(uint32 newWorkspaces) {
    std::lock_guard<std::mutex> guard(geometryMutex);
    workspaces = effectiveWorkspaces(newWorkspaces);
}

uint32 BWindow::Workspaces() const {
    std::lock_guard<std::mutex> guard(geometryMutex);
    return workspaces;
}

BPoint BWindow::ConvertToScreen(BPoint point) const {
    // One copy of the frame, so left and top belong together even while another thread moves the
    // window.
    BRect current = Frame();
    return BPoint(point.x + current.left, point.y + current.top);
}

BPoint BWindow::ConvertFromScreen(BPoint point) const {
    BRect current = Frame();
    return BPoint(point.x - current.left, point.y - current.top);
}

BRect BWindow::ConvertToScreen(BRect rect) const {
    rect.OffsetBy(Frame().LeftTop());
    return rect;
}

BRect BWindow::ConvertFromScreen(BRect rect) const {
    BRect current = Frame();
    rect.OffsetBy(-current.left, -current.top);
    return rect;
}

void BWindow::BeginViewTransaction() {
    beginTransactions++;
    transactionDepth++;
}

void BWindow::EndViewTransaction() {
    // An end without a begin is ignored and not counted, so the depth never goes negative.
    if (transactionDepth <= 0)
        return;
    endTransactions++;
    // The outermost end shows the transaction's drawing at once.
    if (--transactionDepth == 0)
        presentSurface(NULL, false);
}

void BWindow::Sync() {
    syncs++;
    // Sync asks the presenter to wait, Flush does not; neither runs a drawing pass, so areas still
    // waiting for an update are shown as they were.
    presentSurface(NULL, true);
}

void BWindow::Flush() {
    flushes++;
    presentSurface(NULL, false);
}

// A null area stands for the whole surface.
void BWindow::presentSurface(const clipping_rect* area, bool wait) {
    if (!presented || !surface.isValid())
        return;
    presenter->present(this, surface, area != NULL ? *area : surface.bounds(), wait);
}

DrawingSurface* BWindow::ownerSurface() {
    return &surface;
}

// Only during a drawing pass are views held to the area being redrawn; at other times their own
// clip is the limit.
const BRegion* BWindow::drawingConfinement() const {
    return confined ? &confinement : NULL;
}

void BWindow::areaInvalidated(const BRegion& area) {
    ViewOwner::areaInvalidated(area);
    requestUpdate();
}

void BWindow::invalidateAll() {
    BRegion all;
    all.Set(surface.bounds());
    areaInvalidated(all);
}

void BWindow::requestUpdate() {
    // One update message at a time: everything invalidated before it is handled is drawn in
    // its one pass.
    if (updatePending)
        return;
    updatePending = true;
    // If posting fails the flag must be cleared, or no later invalidation would ever post an
    // update.
    if (PostMessage(kUpdateMessage) != B_OK)
        updatePending = false;
}

void BWindow::applySize() {
    // In the window thread, which holds the lock while it handles a message.
    assert(IsLocked());
    // Works from the current frame, so queued resizes merge: going from 200 to 250 to 230 wide,
    // the first message handled can apply +30 and the second then finds nothing to do.
    BRect current = Frame();
    int32 width = static_cast<int32>(current.Width()) + 1;
    int32 height = static_cast<int32>(current.Height()) + 1;
    int32 oldWidth = surface.width(), oldHeight = surface.height();
    if (width == oldWidth && height == oldHeight)
        return;
    // If the surface cannot be resized, the views keep the old layout that still matches it.
    if (!surface.resize(width, height))
        return;
    layoutChanged();
    // The difference is taken from the surface's former size, which is the size the views were
    // last laid out for.
    followOwnerResize(static_cast<float>(width - oldWidth), static_cast<float>(height - oldHeight));
    invalidateAll();
}

void BWindow::drawPass() {
    // In the window thread, handling the update message; passes never nest.
    assert(IsLocked() && !confined);
    // Cleared before any drawing, so a view that invalidates something in its Draw gets a new
    // message and a further pass.
    updatePending = false;
    BRegion area = takeInvalidArea();
    // A hidden window draws nothing; showing it draws everything again.
    if (IsHidden() || area.CountRects() == 0)
        return;
    BRegion bounds;
    bounds.Set(surface.bounds());
    // Areas may have been invalidated before the surface shrank; what lies outside is dropped.
    area.IntersectWith(&bounds);
    confinement = area;
    confined = true;
    // Views cache their clips, so they must be made to recompute them when the confinement starts
    // and again when it ends.
    layoutChanged();
    // The count is read on every turn because a Draw hook may add or remove views.
    for (int32 i = 0; i < countViews(); i++)
        drawTree(viewAt(i), 0, 0, area);
    confined = false;
    confinement.MakeEmpty();
    layoutChanged();
    // The bounding box is presented: two small areas in opposite corners present everything
    // between them too.
    clipping_rect drawn = area.FrameInt();
    presentSurface(&drawn, false);
    writeSnapshot();
    // Counted last, so a test that sees the count also finds the snapshot.
    drawingPasses++;
}

// Draws a view, then its children from the lowest to the topmost. parentLeft and parentTop are the
// parent's origin in surface pixels, and area is what is left to redraw within that parent.
void BWindow::drawTree(BView* view, int32 parentLeft, int32 parentTop, const BRegion& area) {
    clipping_rect pixels;
    if (!pixel_grid::snapRect(view->Frame(), &pixels))
        return;
    // The sum is made in 64 bits so that far-off nested views cannot overflow, then brought back
    // into the coordinate range.
    pixels.left = pixel_grid::clampCoordinate(static_cast<int64>(pixels.left) + parentLeft);
    pixels.right = pixel_grid::clampCoordinate(static_cast<int64>(pixels.right) + parentLeft);
    pixels.top = pixel_grid::clampCoordinate(static_cast<int64>(pixels.top) + parentTop);
    pixels.bottom = pixel_grid::clampCoordinate(static_cast<int64>(pixels.bottom) + parentTop);
    BRegion inView;
    inView.Set(pixels);
    inView.IntersectWith(&area);
    // Children lie within their parent, so none of them meets the area either.
    if (inView.CountRects() == 0)
        return;
    // A view without this flag is neither erased nor asked to draw, but its children still are.
    if (view->Flags() & B_WILL_DRAW) {
        rgb_color color = view->ViewColor();
        const rgb_color transparent = B_TRANSPARENT_32_BIT;
        bool erase = color.red != transparent.red || color.green != transparent.green ||
                     color.blue != transparent.blue || color.alpha != transparent.alpha;
        if (erase) {
            // The pushed state keeps the erasing colour and mode away from the settings the view
            // left for its own drawing.
            view->PushState();
            view->SetDrawingMode(B_OP_COPY);
            view->SetHighColor(color);
            view->FillRect(view->Bounds());
            view->PopState();
        }
        // In the view's own coordinates: with the view at (50, 20) and the area from (60, 30) to
        // (80, 40), Draw receives (10, 10, 30, 20). It is a bounding box; the clip still confines
        // drawing to the exact region.
        BRect update = inView.Frame();
        update.OffsetBy(-static_cast<float>(pixels.left), -static_cast<float>(pixels.top));
        view->Draw(update);
    }
    // Passing inView rather than area narrows the work at each level.
    for (int32 i = 0; i < view->CountChildren(); i++)
        drawTree(view->ChildAt(i), pixels.left, pixels.top, inView);
}

void BWindow::writeSnapshot() {
    // The path is empty unless a snapshot directory was set when the window was created.
    if (!snapshotPath.empty())
        writeSurfacePNG(surface, snapshotPath.c_str());
}

// Reads the window's own surface, so changes still waiting for a drawing pass do not show. All
// zeros is returned when the window cannot be locked.
rgb_color BWindow::pixelAt(int32 x, int32 y) {
    if (!Lock())
        return rgb_color{0, 0, 0, 0};
    rgb_color color = surface.pixelAt(x, y);
    Unlock();
    return color;
}

status_t BWindow::writeToPNG(const char* path) {
    // The lock keeps the window thread from drawing into the surface while it is written out.
    if (!Lock())
        return B_ERROR;
    status_t status = writeSurfacePNG(surface, path);
    Unlock();
    return status;
}
