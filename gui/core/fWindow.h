// The top-level container of the library: it owns one platform window, holds one child (as a
// rule a group) that fills it, draws through the drawing context the factory supplies
// ("DrawingContext"), keeps the window-wide input state, and may hold further windows as child
// windows. Description files make it as "Window".
//
// Lifetime. A new window has a hidden platform window, a message filter on it, and is listed by
// the application when there is one (a window also works without). The platform window owns the
// window object: when it quits, it deletes its filters first, with itself still whole, and the
// filter deletes the window object. A window object deleted by anyone else (a group it was put
// in, a description file's failed call; from another thread than the window's, with its platform
// window locked, as any use) first takes itself off its filter, then ends as below and quits its
// platform window, so neither is left half alive. Destruction: the window leaves its
// parent window's list (not listed with the application again); each child window is taken off
// the list and quit; the tree is detached and loses its drawing context, which is deleted; the
// window's routes for 'fWCL' fire; the window leaves the application's list (the application
// quits when its last window closes).
//
// Layout. The window's size limits are its child's (a window has no border). updateIfNeeded
// applies them to the platform window, whose frame sizes are one less than the library's pixel
// counts (a child of minimum (120, 40) gives limits 119 and 39), fixing an axis where the window
// or its child has weight 0, brings the size within them, lays the tree out and redraws it
// whole; it never passes the update on. Its position is its screen position, updated when the
// platform window moves; its frame for drawing is at the origin.
//
// Input. The filter sees every message of the platform window (see Filter). Keys go to the
// default button (Enter) or the focus object, offered once: a key nobody takes climbs the
// parents through processEvent. Mouse samples ('fTHR', copied to every listed window by the
// application) become presses with click counts, releases, and enter, within and exit notices
// (see handleMouseEvents). Route messages are handed to their target object as the event named
// by their "fAction"; the window takes 'fCME' (closing the active menu), 'fHWN', 'fSWN' and the
// focus requests 'fRGF' and 'fRLF' itself. A message dropped on the window is first given to the
// deepest object at the drop point as 'fDRP'.
//
// What the window holds of its objects (the button states, the object under the pointer, the
// focus object, the default button and the menus) never outlives them: an object that leaves
// the window (detachedFromWindow, or its destructor while it still has a window) is forgotten
// with everything below it, also in the middle of a dispatch, whose later steps then pass it
// over.
//
// Threads. The platform window's thread runs the filter and whatever it triggers. Other threads
// lock the platform window around any use of the window (getWindow()->Lock()); showWindow,
// hideWindow, the searches, processEvent and the script methods lock it themselves, the other
// property setters do not. Locks of two windows are held together only parent before child:
// the holder of a parent window's lock may wait for a child window's.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "BMessageFilter.h"
#include "BWindow.h"
#include "OptionalText.h"
#include "fContainer.h"
#include "fTemplateArray.h"

class fButton;
class fDrawingContext;
class fMenu;

class fWindow : public fContainer {
public:
    // What the last press of one mouse button did.
    struct fMouseButtonState {
        fObject* object = nullptr; // not owned: the object the press went to
        int64 lastPress = 0;       // its "fTimeStamp", in microseconds
        int32 clicks = 0;          // the current click count
        void initObject() { *this = fMouseButtonState(); }
    };

    // Hands every message of the platform window to its window's Filter, and deletes the
    // window when the platform window deletes it. Without a window it dispatches everything.
    class fWindowFilter : public BMessageFilter {
    public:
        explicit fWindowFilter(fWindow* window);
        ~fWindowFilter() override;
        filter_result Filter(BMessage* message, BHandler** target) override;

    private:
        friend class fWindow;
        fWindow* window; // owned; guarded by the platform window's lock
    };

    static constexpr unsigned long kMouseButtons = 10;

    fWindow();
    // The prototype: only the button states, no platform window, not listed.
    explicit fWindow(fClassInfoDummy1);
    explicit fWindow(fClassInfoDummy2 tag);
    ~fWindow() override;

    VORN_CLASS_INFO(fWindow, fContainer)
    // Runs under the platform window's lock, so a description file that shows the window
    // before its last calls still configures it safely. "Title" (string), "Type", "Look",
    // "Feel", "Flags" (the platform's numbers), "Workspaces" (unsigned), "ChildWindow" (an
    // fWindow: addWindow), "Show", "Hide", "MoveTo" and "MoveBy" (two numbers); other names go to
    // fContainer (and "EventRoute" to fObject, the window owning the route).
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Construction: the window link is the window itself; the click speed, the platform window
    // (hidden, (0, 0)-(1, 1), untitled, titled type), its filter, no border, the application's
    // list and the drawing context. Without a drawing context the program stops in the
    // debugger.
    virtual void initializeObject();
    // The filter's answer for one message of the platform window. A dropped message (WasDropped)
    // first goes to the deepest object at the drop point (the drop point less the window's
    // position) as 'fDRP', with trace lines on standard error ("fWindow::Filter() Message was
    // dropped!", its position, "DropObject: <address> [<class>]"; the message's own dump when
    // nothing is hit). Then, by its code:
    // - an alarm's tick (fEvents::AlarmTick): handed to its alarm, which sends its route's
    //   message from here (fAlarm); skip;
    // - B_WINDOW_ACTIVATED: setWindowActivated with "active" (false when missing); dispatch;
    // - B_KEY_DOWN: without the string "bytes" skip. Enter ("\n" first) with a default button
    //   goes to that button, else the key goes to the focus object, if any, as 'fKDN' (climbing
    //   its parents while nobody takes it); dispatch;
    // - B_KEY_UP: as B_KEY_DOWN, with 'fKUP'; skip;
    // - B_QUIT_REQUESTED: dispatch (the platform window closes) when quitRequested agrees, else
    //   skip;
    // - B_WINDOW_MOVED: setPosition with "where" (a message without it changes nothing);
    //   dispatch;
    // - B_WINDOW_RESIZED: setSize with ("width" + 1, "height" + 1), each 0 when missing;
    //   dispatch;
    // - 'Vorn': without "fAction" dispatch. With "fTargetName": the object of that name
    //   (findObject) gets processEvent with the action and the message, and the message is
    //   skipped; else, when the title is that name and handleWindowMessages takes the action,
    //   skip; else MessageReceived decides. With "fTargetPointer" instead: the window itself
    //   takes it in handleWindowMessages, an object it holds in processEvent, and the message
    //   is skipped; else MessageReceived decides. With neither, MessageReceived decides;
    // - 'fTHR': handleMouseEvents; skip;
    // - any other system message: dispatch; any other message: MessageReceived decides.
    virtual filter_result Filter(BMessage* message, BHandler** target);
    // One mouse sample. Without "fTimeStamp", "fLocation" or "fWorkspace" it is ignored. The
    // location is taken into window coordinates (and written back into the sample); on a
    // workspace the window is not on, it becomes (−1, −1). The object hit is the active menu's
    // deepest object there, or the menu itself, or else the window's deepest object. Then each
    // "fEvent" in order, presses and releases taking the next "fMouseButton":
    // - a button outside 0 to 9 is reported on standard error and passed over;
    // - 'fMBD' counts only on the window's workspace, on an object, in an active window: the
    //   button's clicks become 1, or grow by one when the same object was pressed within the
    //   click speed; the object gets 'fMBD';
    // - 'fMBU', whatever the workspace or activation: with an active menu the object hit, or
    //   else the object of the press, gets it; otherwise the object of the press, and the object
    //   hit when that is another one;
    // - 'fMMV', on the window's workspace only: mouseMoved(location, hit).
    // Each event is a copy of the sample without "fEvent" and "fMouseButton", with
    // "fMouseButton" (the button), "fAction" (the code) and "fClicks".
    virtual void handleMouseEvents(BMessage* sample);
    using fContainer::mouseMoved;
    // The tree's mouseMoved(where), then 'fMMV' in a 'Vorn' message ("fAction", "fTimeStamp",
    // "fLocation", "fTransit"): 'fMIN' when hit is still the object under the pointer; else
    // 'fMEX' to that object and 'fMEN' to hit, which becomes the object under the pointer.
    virtual void mouseMoved(const fPoint& where, fObject* hit);
    // The window's own codes: 'fCME' hides the active menu, 'fHWN' hides a shown window, 'fSWN'
    // shows a hidden one; each answers false. 'fRGF' gives the focus to the requester: the
    // object at "fSourcePointer" once the window finds it holds it (findObject), else the one
    // named "fSourceName", else none. Unless it has the focus already, the focus object gets
    // 'fKLF' and the requester 'fKGF', each in a message with "fSourcePointer" and
    // "fTargetPointer" (the requester), "fTimeStamp", "fEvent" 'fRGF' and "fAction"; true.
    // 'fRLF' gives the focus object 'fKLF' with the message and clears it; true. Other codes
    // answer false.
    virtual bool handleWindowMessages(unsigned long code, BMessage* message);
    // Every message the filter does not take itself; the base dispatches it.
    virtual filter_result MessageReceived(BMessage* message);
    // Frees the old title; null only clears it, anything else is also set on the platform
    // window.
    virtual void setWindowTitle(const char* title);
    // These set the platform window's value, then store it; a look or feel makes the stored
    // type −1. None locks the platform window.
    virtual void setWindowType(window_type type);
    virtual void setWindowLook(window_look look);
    virtual void setWindowFeel(window_feel feel);
    virtual void setWindowFlags(long flags);
    virtual void setWorkspaces(unsigned long workspaces);
    // True; subclasses refuse closing with false.
    virtual bool quitRequested();
    // The previous default button is told it no longer is one, the new one that it is.
    virtual void setDefaultButton(fButton* button);
    virtual void setActiveMenu(fMenu* menu);
    virtual void setKeyboardMenu(fMenu* menu);
    // Lock the platform window, show or hide it, unlock; nothing when it cannot be locked.
    virtual void showWindow();
    virtual void hideWindow();
    // child leaves the application's list (which never quits the program for it), joins this
    // window's child windows, and its window link becomes this window, in whose tree its
    // routes then find their targets. Quitting this window quits it too.
    virtual void addWindow(fWindow* child);
    // The reverse: child's link is itself again, and the application lists it again.
    virtual void removeWindow(fWindow* child);

    // --- Overrides ---
    void setObject(fObject* child) override;
    void recalculateSizeLimits() override;
    // Stores the size, gives the child size − 2 × borders at the borders, and redraws the whole
    // window remembering the regions.
    void setSize(const fPoint& size) override;
    // The screen position only; the tree stays in window coordinates.
    void setPosition(const fPoint& position) override;
    // With the platform window locked: the window's own routes for code fire with the window
    // link as their window (so a child window's routes find targets in its parent), then
    // dispatchMessage runs; true whatever it answered. The event goes no further. False
    // without a platform window or when it cannot be locked.
    bool processEvent(unsigned long code, BMessage* message) override;
    // handleWindowMessages.
    void messageReceived(unsigned long code, BMessage* message) override;
    void updateIfNeeded() override;
    // The window itself; else, under the platform window's lock, its tree, then each child
    // window in order. Not found when the lock cannot be had.
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;
    // The window itself; else, under the lock, its tree unless the search came from it; then
    // the parent. Child windows are not searched.
    bool upFindObject(const fObject* object, const fObject* from) const override;
    fObject* upFindObject(const char* name, const fObject* from) const override;
    // Nothing for an empty frame; else the background (always filled for a top-level window),
    // the child, and a sync of the context.
    void drawObject(const fRegion& region, bool remember) override;

    // --- Plain operations ---
    BWindow* getWindow() const { return platformWindow; }
    const char* getWindowTitle() const { return textOf(title); }
    window_type getWindowType() const { return type; }
    // Before they are set, the platform window's own (derived from the type).
    window_look getWindowLook() const;
    window_feel getWindowFeel() const;
    uint32 getWindowFlags() const { return flags; }
    uint32 getWorkspaces() const { return workspaces; }
    fButton* getDefaultButton() const { return defaultButton; }
    fMenu* getActiveMenu() const { return activeMenu; }
    fMenu* getKeyboardMenu() const { return keyboardMenu; }
    bigtime_t getClickSpeed() const { return clickSpeed; }
    fMouseButtonState& getMouseButtonState(unsigned long button) { return buttonStates[button]; }
    fObject* getObjectUnderPointer() const { return objectUnderPointer; }
    fObject* getFocusObject() const { return focusObject; }
    // Clears everything the window holds of object and the objects below it: button states,
    // the object under the pointer, the focus object, the default button and the menus, and
    // the objects the dispatch under way is about to reach. Pointers are compared, never
    // followed, so object may be half destroyed. Objects call it on their own window as they
    // leave it; a window that holds objects of another window's tree (a menu window's items)
    // is told by their owner. Called with the platform window locked.
    void forgetObject(const fObject* object);
    // The window link (the window itself, or the parent of a child window), read under the
    // family lock.
    fWindow* getParentWindow() const;
    // (0, 0) to size − (1, 1).
    fRectangle getObjectFrame() const;
    // The platform window's content to the screen point, or by the offset; its lock is not
    // taken.
    void moveWindowTo(fPoint where);
    void moveWindowBy(fPoint offset);

protected:
    void setObjectUnderPointer(fObject* object) { objectUnderPointer = object; }
    void setFocusObject(fObject* object) { focusObject = object; }

private:
    friend class fApplication; // reads destroying

    using FilterHandler = filter_result (fWindow::*)(BMessage*);
    static FilterHandler filterHandler(uint32 what);

    // A pointer that an input dispatch under way holds in a local: forgetObject clears it when
    // its object leaves, so the later steps of that dispatch pass the object over.
    class WatchedObject {
    public:
        WatchedObject(fWindow& window, fObject* object);
        ~WatchedObject();
        WatchedObject(const WatchedObject&) = delete;
        WatchedObject& operator=(const WatchedObject&) = delete;
        fObject* get() const { return object; }

    private:
        fWindow& window;
        fObject* object;
    };

    // One mouse sample being handled.
    struct MouseChange {
        const BMessage& sample;
        int64 timeStamp;
        bool onWorkspace;
        const WatchedObject& hit;
    };

    // The window's part of the filter, one per message code.
    filter_result filterActivation(BMessage* message);
    filter_result filterKeyDown(BMessage* message);
    filter_result filterKeyUp(BMessage* message);
    filter_result filterQuitRequest(BMessage* message);
    filter_result filterMove(BMessage* message);
    filter_result filterResize(BMessage* message);
    filter_result filterRouteMessage(BMessage* message);
    filter_result filterMouseSample(BMessage* message);
    void deliverDrop(BMessage* message);
    // The default button for Enter, else the focus object.
    fObject* keyReceiver(const char* bytes) const;
    // Gives the key to its receiver as code; false for a key message without "bytes".
    bool deliverKey(BMessage* message, uint32 code);
    fObject* hitObject(const fPoint& where) const;
    void pressButton(const MouseChange& change, int32 button);
    void releaseButton(const MouseChange& change, int32 button);
    void deliverButtonEvent(const BMessage& sample, uint32 code, int32 button, int32 clicks,
                            fObject* receiver);
    fObject* focusRequester(const BMessage* request) const;
    void grantFocus(const BMessage* request);

    // Runs search on each child window still listed, each locked (parent before child) while
    // it is searched; stops at the first that answers true.
    template <class Search> bool searchChildWindows(Search search) const;
    void quitChildWindows();
    void leaveParentWindow();

    bigtime_t clickSpeed = 0;
    fTemplateArray<fMouseButtonState> buttonStates{kMouseButtons};
    fObject* objectUnderPointer = nullptr; // not owned
    fObject* focusObject = nullptr;        // not owned
    BWindow* platformWindow = nullptr;     // owns this object
    fWindowFilter* filter = nullptr;       // owned by the platform window
    OptionalText title;
    window_type type = B_TITLED_WINDOW;
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    bool lookSet = false;
    bool feelSet = false;
    uint32 flags = 0;
    uint32 workspaces = 0;
    fButton* defaultButton = nullptr; // not owned
    fMenu* activeMenu = nullptr;      // not owned
    fMenu* keyboardMenu = nullptr;    // not owned
    // Not owning: each child window belongs to its platform window. Guarded by the family lock.
    fTemplateList<fWindow> childWindows{false};
    std::vector<fObject**> watchedObjects; // guarded by the platform window's lock
    std::unique_ptr<fDrawingContext> drawingContext;
    std::atomic<bool> destroying{false}; // set once its destruction begins
};
