// A window: a looper with its own thread that owns a view tree and the in-memory surface
// that is its screen. Headless, the surface is all there is; on a display a presenter mirrors
// it (Presenter.h).
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "BLooper.h"
#include "BPoint.h"
#include "BRect.h"
#include "BRegion.h"
#include "DrawingSurface.h"
#include "InterfaceDefs.h"
#include "InterfaceSettings.h"
#include "Presenter.h"
#include "SupportDefs.h"
#include "ViewOwner.h"

class BBitmap;
class BMessage;
class BView;

// Fixed to int32 so that any number (a stored -1, a value read from a file) is a valid value.
enum window_type : int32 {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21
};

enum window_look : int32 {
    B_TITLED_WINDOW_LOOK = 1,
    B_MODAL_WINDOW_LOOK = 3,
    B_FLOATING_WINDOW_LOOK = 7,
    B_DOCUMENT_WINDOW_LOOK = 11,
    B_NO_BORDER_WINDOW_LOOK = 19,
    B_BORDERED_WINDOW_LOOK = 20
};

enum window_feel : int32 {
    B_NORMAL_WINDOW_FEEL = 0,
    B_MODAL_APP_WINDOW_FEEL = 1,
    B_MODAL_SUBSET_WINDOW_FEEL = 2,
    B_MODAL_ALL_WINDOW_FEEL = 3,
    B_FLOATING_APP_WINDOW_FEEL = 4,
    B_FLOATING_SUBSET_WINDOW_FEEL = 5,
    B_FLOATING_ALL_WINDOW_FEEL = 6
};

// Window flags. Headless they are only recorded.
enum {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_H_RESIZABLE = 0x00000004,
    B_NOT_V_RESIZABLE = 0x00000008,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_AVOID_FRONT = 0x00000080,
    B_AVOID_FOCUS = 0x00002000,
    B_NOT_MINIMIZABLE = 0x00004000
};

// Lifetime. A window is created hidden and locked by the constructing thread (the looper's
// constructor lock). The first Show starts its thread and releases that lock. Quit ends it as
// for any looper; B_QUIT_REQUESTED asks QuitRequested (true by default) first.
//
// Geometry. The frame is the content area in screen coordinates, always on whole pixels
// (each coordinate rounded by floor(v + 0.5)); the surface is (width + 1) × (height + 1)
// pixels. Geometry, title, type, look, feel, flags and workspaces may be read and set from
// any thread without the window lock. A move or resize that changes the frame takes effect
// for Frame and Bounds at once and posts B_WINDOW_MOVED {"where": BPoint} or
// B_WINDOW_RESIZED {"width", "height": int32, size − 1}; the window thread, handling the
// latter, reallocates the surface to the frame as it is then (keeping the top-left content),
// calls FrameResized on the views and redraws.
//
// Activation. One window of the process is active at a time. A window becomes active when it
// is shown (unless it has B_AVOID_FOCUS, which keeps it from ever being active) or through
// Activate, and stops being active when it is hidden, another one is activated, or Activate
// says so; each change posts B_WINDOW_ACTIVATED {"active": bool, "when": int64} to the window.
// Windows that were activated or shown last are on top.
//
// Drawing. Views draw into the surface from whatever thread holds the window lock. Invalidated
// areas gather until the window thread handles one update, which erases and draws every
// view that meets the area (parents first), confined to it. Sync, Flush and the view
// transactions never wait for the window thread, which may itself be waiting for the lock
// their caller holds.
class BWindow : public BLooper, public ViewOwner {
public:
    // workspace 0 (B_CURRENT_WORKSPACE) means the current one.
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    // Runs in the thread that deletes the window, with the lock held: deletes the common
    // filters first, while the window is whole and still listed, then the views.
    virtual ~BWindow();

    // Show and Hide nest: each Hide needs a Show to undo it (the window starts hidden once).
    // The first time the window becomes visible its thread starts; every time it becomes
    // visible all its views are drawn. Both take the lock themselves.
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;
    // Activating a hidden window, an offscreen one or one with B_AVOID_FOCUS does nothing.
    void Activate(bool active = true);
    bool IsActive() const;

    // The true default.
    virtual bool QuitRequested() override;
    // B_WINDOW_MOVED calls FrameMoved, B_WINDOW_RESIZED applies the size and calls
    // FrameResized; the rest goes to BLooper.
    virtual void DispatchMessage(BMessage* message, BHandler* handler) override;
    // Hooks, in the window thread. Before FrameResized the views have followed the new size as
    // their resizing modes say, and those with B_FRAME_EVENTS whose size changed were told.
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);

    // Top-level views; each takes the lock itself. A view added to a visible window is drawn.
    void AddChild(BView* child);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;

    // (0, 0, width, height).
    BRect Bounds() const;
    // In screen coordinates.
    BRect Frame() const;
    void MoveTo(BPoint where);
    void MoveTo(float x, float y);
    void MoveBy(float dx, float dy);
    // The size is kept within the size limits.
    void ResizeTo(float width, float height);
    void ResizeBy(float dx, float dy);
    // Limits on Width() and Height(); the current size is brought within them.
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
    // Only recorded: headless there is nothing to zoom.
    void SetZoomLimits(float maxWidth, float maxHeight);

    // Title() points into the window; it is valid until the next SetTitle.
    void SetTitle(const char* title);
    const char* Title() const;
    status_t SetType(window_type type);
    window_type Type() const;
    status_t SetLook(window_look look);
    window_look Look() const;
    status_t SetFeel(window_feel feel);
    window_feel Feel() const;
    status_t SetFlags(uint32 flags);
    uint32 Flags() const;
    // 0 means the current workspace; Workspaces is never 0.
    void SetWorkspaces(uint32 workspaces);
    uint32 Workspaces() const;

    // Between window and screen coordinates; exact for whole-pixel points.
    BPoint ConvertToScreen(BPoint point) const;
    BPoint ConvertFromScreen(BPoint point) const;
    BRect ConvertToScreen(BRect rect) const;
    BRect ConvertFromScreen(BRect rect) const;

    // For the lock holder, from any thread. A transaction groups drawing so a presenter shows
    // it at once when the outermost one ends; headless the surface already holds it.
    void BeginViewTransaction();
    void EndViewTransaction();
    // Everything drawn is in the surface when they return. On a display, Flush hands it to the
    // presenter and Sync also waits (a second at most) until the display shows it.
    void Sync();
    void Flush();

    // ViewOwner.
    DrawingSurface* ownerSurface() override;
    BWindow* ownerWindow() override { return this; }
    const BRegion* drawingConfinement() const override;
    void areaInvalidated(const BRegion& area) override;
    void syncDrawing() override { Sync(); }
    void flushDrawing() override { Flush(); }

    // Our extensions for tests and snapshots. The pixel reads and the PNG take the lock
    // themselves (B_ERROR from writeToPNG when it cannot be taken).
    rgb_color pixelAt(int32 x, int32 y);
    status_t writeToPNG(const char* path);
    int32 countBeginTransactions() const { return beginTransactions.load(); }
    int32 countEndTransactions() const { return endTransactions.load(); }
    int32 countSyncs() const { return syncs.load(); }
    int32 countFlushes() const { return flushes.load(); }
    // Completed drawing passes (updates handled while visible).
    int32 countDrawingPasses() const { return drawingPasses.load(); }
    // Posts a copy of the message, dropped at the screen point with the offset, to the topmost
    // shown window of the process whose frame holds the point; B_ERROR over none.
    static status_t dropOnWindowAt(BPoint where, BPoint offset, const BMessage* message);

    // Our extension for a presenter: the display moved or resized the window to newFrame
    // (screen coordinates). The frame is rounded, kept within the size limits and set, posting
    // the messages MoveTo and ResizeTo post, without telling the presenter; returns the frame
    // the window took, which differs in size from the one asked for when it was clamped.
    BRect setFrameFromDisplay(BRect newFrame);

private:
    friend class BBitmap;
    struct WindowList;

    // Posted to itself when invalidated areas wait for a drawing pass.
    enum { kUpdateMessage = '_UPD' };

    // With offscreen, the window of a bitmap that accepts views: it only lends its lock and is
    // never shown, listed or given a surface of its own. Left locked, as every window is at
    // first.
    BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace,
            bool offscreen);

    static WindowList& windowList();
    // With the list locked: puts the window on top and, unless it avoids focus, makes it the
    // active one.
    void raiseAndActivate(WindowList& list);
    // Records the state and posts B_WINDOW_ACTIVATED; called with the window list locked.
    void setActivation(bool state);

    void applySize();
    void drawPass();
    void drawTree(BView* view, int32 parentLeft, int32 parentTop, const BRegion& area);
    void invalidateAll();
    void requestUpdate();
    void writeSnapshot();
    // Sets the frame (already whole pixels) and posts the messages for what changed; unless
    // the display made the change, the presenter is told. Called with geometryMutex held
    // through guard, which it releases.
    void changeFrame(std::unique_lock<std::mutex>& guard, BRect newFrame, bool byDisplay = false);
    BRect limitedSize(BRect frame) const;
    // The presenter's copy of the window's state; takes geometryMutex.
    PresentedWindow describe() const;
    // Tells the presenter, if any and once the window was shown, what changed.
    void tellPresenter(uint32 changes);
    // Hands the area of the surface (or all of it) to the presenter; with the lock held.
    void presentSurface(const clipping_rect* area, bool wait);

    mutable std::mutex geometryMutex;
    BRect frame;                 // guarded by geometryMutex
    float minWidth, maxWidth;    // guarded by geometryMutex
    float minHeight, maxHeight;  // guarded by geometryMutex
    float zoomWidth, zoomHeight; // guarded by geometryMutex
    std::string title;           // guarded by geometryMutex
    window_type type;            // guarded by geometryMutex
    window_look look;            // guarded by geometryMutex
    window_feel feel;            // guarded by geometryMutex
    uint32 flags;                // guarded by geometryMutex
    uint32 workspaces;           // guarded by geometryMutex

    DrawingSurface surface;       // guarded by the window lock
    std::atomic<int32> showLevel; // changed under the window lock, read anywhere; hidden while > 0
    bool everShown;               // guarded by the window lock
    bool updatePending;           // guarded by the window lock: an update message is queued
    bool confined;                // guarded by the window lock: a drawing pass runs
    BRegion confinement;          // guarded by the window lock; the pass's area
    int32 transactionDepth;       // guarded by the window lock
    std::string snapshotPath;     // set once; empty when snapshots are off
    const bool offscreen;
    std::atomic<bool> active{false};    // changed with the window list locked
    Presenter* const presenter;         // set once; NULL headless
    std::atomic<bool> presented{false}; // set once, by the first Show, after windowCreated

    std::atomic<int32> beginTransactions{0};
    std::atomic<int32> endTransactions{0};
    std::atomic<int32> syncs{0};
    std::atomic<int32> flushes{0};
    std::atomic<int32> drawingPasses{0};
};
