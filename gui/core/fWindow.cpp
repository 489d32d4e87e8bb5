// The window: construction and destruction, properties, layout, drawing, child windows and
// searching. Its message filter is in fWindowInput.cpp.
#include "fWindow.h"

#include <cassert>

#include "InterfaceSettings.h"
#include "OS.h"
#include "fApplication.h"
#include "fButton.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fFactory.h"
#include "fMenu.h"
#include "fScriptMethod.h"
#include "fWindowRegistry.h"

namespace {

// Binds a tree of library objects to one platform window, made in initializeObject and taken apart
// in the destructor. Scripts enter through doMethod and events through processEvent; both hold the
// platform window's lock, as do the searches. The parent links and childWindows are guarded by the
// registry's family mutex instead, which is released before any window's lock is waited for;
// window locks are taken parent before child. For layout, updateIfNeeded derives the size from the
// child's limits, setSize passes it down the tree and drawObject paints it.
constexpr bigtime_t kDefaultClickSpeed = 300000;
const BRect kFirstFrame(0, 0, 1, 1);
constexpr const char* kDrawingContextName = "DrawingContext";

// These handlers run inside doMethod, under the platform window's lock when there is one, so the
// setters they call need not take it themselves.
constexpr fScriptMethod<fWindow> windowMethods[] = {
    {"Title",
     {ScriptString},
     [](fWindow& window, const fScriptValues& values, fReturnValue&) {
         window.setWindowTitle(values[0].text);
     }},
    {"Type",
     {ScriptLong},
     [](fWindow& window, const fScriptValues& values, fReturnValue&) {
         window.setWindowType(static_cast<window_type>(static_cast<int32>(values[0].integer)));
     }},
    {"Look",
     {ScriptLong},
     [](fWindow& window, const fScriptValues& values, fReturnValue&) {
         window.setWindowLook(static_cast<window_look>(static_cast<int32>(values[0].integer)));
     }},
    {"Feel",
     {ScriptLong},
     [](fWindow& window, const fScriptValues& values, fReturnValue&) {
         window.setWindowFeel(static_cast<window_feel>(static_cast<int32>(values[0].integer)));
     }},
    {"Flags",
     {ScriptLong},
     [](fWindow& window, const fScriptValues& values, fReturnValue&) {
         window.setWindowFlags(values[0].integer);
     }},
    {"Workspaces",
     {ScriptUnsignedLong},
     [](fWindow& window, const fScriptValues& values, fReturnValue&) {
         window.setWorkspaces(values[0].natural);
     }},
    {"ChildWindow",
     {ScriptObject<fWindow>},
     [](fWindow& window, const fScriptValues& values, fReturnValue&) {
         window.addWindow(static_cast<fWindow*>(values[0].object));
     }},
    {"Show", {}, [](fWindow& window, const fScriptValues&, fReturnValue&) { window.showWindow(); }},
    {"Hide", {}, [](fWindow& window, const fScriptValues&, fReturnValue&) { window.hideWindow(); }},
    {"MoveTo",
     {ScriptDouble, ScriptDouble},
     [](fWindow& window, const fScriptValues& values, fReturnValue&) {
         window.moveWindowTo(fPoint(values[0].number, values[1].number));
     }},
    {"MoveBy",
     {ScriptDouble, ScriptDouble},
     [](fWindow& window, const fScriptValues& values, fReturnValue&) {
         window.moveWindowBy(fPoint(values[0].number, values[1].number));
     }},
};

} // namespace

// --- Construction and destruction ---

fWindow::fWindow() {
    initializeObject();
}

// Skips initializeObject, so a prototype has no platform window; that is why several methods test
// platformWindow before using it. The prefix "f" makes it the match for the name "Window".
fWindow::fWindow(fClassInfoDummy1) : fWindow(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fWindow::fWindow(fClassInfoDummy2 tag) : fContainer(tag) {}

void fWindow::initializeObject() {
    // 1. The window link is the window itself.
    fObject::attachedToWindow(this);
    // 2. The longest gap of a repeated click.
    if (get_click_speed(&clickSpeed) != B_OK)
        clickSpeed = kDefaultClickSpeed;
    // 3. Input state and properties.
    objectUnderPointer = focusObject = nullptr;
    title.reset();
    type = B_TITLED_WINDOW;
    flags = 0;
    workspaces = 0;
    // 4. The platform window, hidden until shown, and 5. the filter that makes it this
    // window's.
    platformWindow = new BWindow(kFirstFrame, nullptr, type, flags, B_CURRENT_WORKSPACE);
    // Registered before the filter is attached, so the pair of pointers that isLive is asked about
    // is known before messages are filtered.
    fWindowRegistry::add(this, platformWindow);
    filter = new fWindowFilter(this);
    // From here the platform window owns the filter and deletes it when it goes, so the destructor
    // must finish with filter before calling Quit.
    platformWindow->AddCommonFilter(filter);
    // 6. A window has no border of its own.
    setBorders(0.0);
    // 7. Listed by the application, when there is one.
    if (fApplication* application = fApplication::getApplication())
        application->addWindow(this);
    // 8. No default button or menus, no child windows.
    defaultButton = nullptr;
    activeMenu = keyboardMenu = nullptr;
    // 9. The drawing context.
    fClassInfo* made = fFactory::getFactory()->createInstance(kDrawingContextName);
    // The cast gives null both when the factory made nothing and when it made an object of another
    // class; the delete covers the second case and does nothing in the first. A drawing context
    // prototype therefore has to be registered before the first window is built.
    auto* context = dynamic_cast<fDrawingContext*>(made);
    if (context == nullptr) {
        delete made;
        debugger("Unable to create drawing context!");
    }
    // drawingContext keeps the ownership, while setDrawingContext passes on a plain pointer. The
    // destructor clears those pointers before it resets the owner.
    drawingContext.reset(context);
    setDrawingContext(context);
    context->attachToWindow(this);
}

// Runs on one of two paths. Either the filter has already cleared its link to this window, and the
// platform window is left to that path, or the link is still set, and the destructor takes the
// lock, clears the link itself and quits the platform window at the end.
fWindow::~fWindow() {
    if (platformWindow == nullptr)
        return; // a prototype
    destroying = true;
    // Deleted by someone else than the filter: the filter forgets this object first, under
    // the lock held until the platform window quits below.
    bool fromFilter = filter->window == nullptr;
    if (!fromFilter) {
        platformWindow->Lock();
        filter->window = nullptr;
    }
    // Done before any teardown: a thread still holding a copied pointer to this window asks isLive
    // once it has the lock, and must not find a half-destroyed window there.
    fWindowRegistry::remove(this);

    // 1. Out of the parent window's list, not listed with the application again.
    leaveParentWindow();
    // 2., 3. Every child window off the list and quit.
    quitChildWindows();
    // 4. Nothing draws through, or calls back into, the drawing context once it is gone.
    if (fObject* child = getObject()) {
        child->setDrawingContext(nullptr);
        child->detachedFromWindow();
    }
    fObject::setDrawingContext(nullptr);
    drawingContext.reset();
    // 5. The window's own routes for 'fWCL'.
    processEvent(fEvents::WindowClosed, nullptr);
    // 6. Off the application's list, which quits the program when it was the last.
    if (fApplication* application = fApplication::getApplication())
        application->removeWindow(this);
    // Quit needs the lock taken at the top and uses it up, so no Unlock follows; the filter goes
    // with the platform window.
    if (!fromFilter)
        platformWindow->Quit();
    // 7. The container part deletes the tree.
}

// The window link doubles as the parent link: a top-level window points to itself, a child window
// to its parent. Pointing it back to this window therefore marks it as having no parent. Unlike
// removeWindow, this does not hand the window to the application.
void fWindow::leaveParentWindow() {
    std::lock_guard<std::mutex> lock(fWindowRegistry::familyMutex());
    fWindow* parent = fObject::getWindow();
    if (parent != this && parent != nullptr)
        parent->childWindows.removeItem(this);
    fObject::attachedToWindow(this);
}

void fWindow::quitChildWindows() {
    struct Child {
        fWindow* window;
        BWindow* platform;
    };
    // A copy is worked through instead of the list, because a child being destroyed takes the
    // family mutex in leaveParentWindow; holding it here while waiting for that child's lock could
    // block both threads for good.
    std::vector<Child> children;
    {
        std::lock_guard<std::mutex> lock(fWindowRegistry::familyMutex());
        for (unsigned long index = 0; fWindow* child = childWindows.getItem(index); index++) {
            children.push_back({child, child->platformWindow});
            // With the link reset, the child's own leaveParentWindow finds no other parent and
            // leaves this list alone.
            child->fObject::attachedToWindow(child);
        }
        childWindows.makeEmpty();
    }
    // Parent before child: this thread may wait for each child's lock. A child that is closing
    // already refuses the lock.
    for (const Child& child : children) {
        if (fWindowRegistry::lockWaiting(child.platform) != B_OK)
            continue;
        // The child may have been destroyed between the copy and the lock, so its pointer is
        // checked before anything is done to it. Quit gives up the lock along with the window,
        // which is why only the other branch unlocks.
        if (fWindowRegistry::isLive(child.window, child.platform))
            child.platform->Quit();
        else
            fWindowRegistry::unlock(child.platform);
    }
}

// Answers with an empty result when the lock is refused, as it is once the platform window is
// closing. Handlers such as showWindow lock again, which works because a platform window's lock
// nests within one thread.
fReturnValue fWindow::doMethod(const char* name, const BList& arguments) {
    if (platformWindow != nullptr && !platformWindow->Lock())
        return fReturnValue();
    fReturnValue result = dispatchScriptMethod(windowMethods, *this, name, arguments, [&] {
        return fContainer::doMethod(name, arguments);
    });
    if (platformWindow != nullptr)
        platformWindow->Unlock();
    return result;
}

// --- Properties ---

void fWindow::setWindowTitle(const char* newTitle) {
    // A null title changes the stored copy only; the platform window goes on showing its previous
    // title.
    title = copyOfText(newTitle);
    if (newTitle != nullptr)
        platformWindow->SetTitle(newTitle);
}

void fWindow::setWindowType(window_type newType) {
    platformWindow->SetType(newType);
    type = newType;
}

void fWindow::setWindowLook(window_look newLook) {
    // A type stands for a look and a feel together. Once either is set alone no single type
    // describes the window, so type becomes -1, which is none of the platform's types.
    type = static_cast<window_type>(-1);
    platformWindow->SetLook(newLook);
    look = newLook;
    lookSet = true;
}

void fWindow::setWindowFeel(window_feel newFeel) {
    type = static_cast<window_type>(-1);
    platformWindow->SetFeel(newFeel);
    feel = newFeel;
    feelSet = true;
}

// A look set through setWindowLook is answered from the member; until then the platform window is
// asked, as its look follows from its type. A prototype has only the member to offer.
window_look fWindow::getWindowLook() const {
    return lookSet || platformWindow == nullptr ? look : platformWindow->Look();
}

window_feel fWindow::getWindowFeel() const {
    return feelSet || platformWindow == nullptr ? feel : platformWindow->Feel();
}

void fWindow::setWindowFlags(long newFlags) {
    platformWindow->SetFlags(static_cast<uint32>(newFlags));
    flags = static_cast<uint32>(newFlags);
}

void fWindow::setWorkspaces(unsigned long newWorkspaces) {
    // One bit for each workspace: 5 (binary 101) shows the window in the first and third. 0 is
    // B_CURRENT_WORKSPACE, the value the window was created with.
    platformWindow->SetWorkspaces(static_cast<uint32>(newWorkspaces));
    workspaces = static_cast<uint32>(newWorkspaces);
}

bool fWindow::quitRequested() {
    return true;
}

void fWindow::showWindow() {
    if (platformWindow == nullptr || !platformWindow->Lock())
        return;
    // The window was created hidden; the first Show also starts its message loop.
    platformWindow->Show();
    platformWindow->Unlock();
}

void fWindow::hideWindow() {
    if (platformWindow == nullptr || !platformWindow->Lock())
        return;
    platformWindow->Hide();
    platformWindow->Unlock();
}

void fWindow::moveWindowTo(fPoint where) {
    platformWindow->MoveTo(BPoint(where));
}

void fWindow::moveWindowBy(fPoint offset) {
    platformWindow->MoveBy(static_cast<float>(offset.x), static_cast<float>(offset.y));
}

void fWindow::setDefaultButton(fButton* button) {
    // The old button is switched off before the new one is switched on, so passing the current
    // button again leaves it on. Null only clears the default.
    if (defaultButton != nullptr)
        defaultButton->setDefaultButton(false);
    defaultButton = button;
    if (defaultButton != nullptr)
        defaultButton->setDefaultButton(true);
}

void fWindow::setActiveMenu(fMenu* menu) {
    activeMenu = menu;
}

void fWindow::setKeyboardMenu(fMenu* menu) {
    keyboardMenu = menu;
}

fRectangle fWindow::getObjectFrame() const {
    fPoint size = getSize();
    // Corners are inclusive, hence the - 1: a size of 200 × 100 gives (0, 0, 199, 99). A size of 0
    // gives a right edge of -1, an empty frame that drawObject turns away.
    return fRectangle(0, 0, size.x - 1, size.y - 1);
}

void fWindow::setObject(fObject* child) {
    fContainer::setObject(child);
    // Button states, pointer target and focus may all refer to objects of the replaced tree, so
    // none of them may outlive it.
    for (unsigned long button = 0; button < kMouseButtons; button++)
        buttonStates[button].initObject();
    objectUnderPointer = focusObject = nullptr;
}

// --- Child windows ---

fWindow* fWindow::getParentWindow() const {
    // The mutex covers just the reading of the link, and callers must not hold it already, since
    // it does not nest. A top-level window gets itself as the answer, not null.
    std::lock_guard<std::mutex> lock(fWindowRegistry::familyMutex());
    return fObject::getWindow();
}

void fWindow::addWindow(fWindow* child) {
    if (child == nullptr || child == this)
        return;
    // A window is listed either by the application or by a parent. It leaves the application's
    // list before the family mutex is taken, so the application is not called with that mutex
    // held.
    if (fApplication* application = fApplication::getApplication())
        application->removeWindow(child);
    std::lock_guard<std::mutex> lock(fWindowRegistry::familyMutex());
    childWindows.addItem(child);
    child->fObject::attachedToWindow(this);
}

void fWindow::removeWindow(fWindow* child) {
    if (child == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(fWindowRegistry::familyMutex());
        // A window that is not a child of this one is left untouched; without this return it would
        // be added to the application's list although it never left it.
        if (!childWindows.removeItem(child))
            return;
        child->fObject::attachedToWindow(child);
    }
    if (fApplication* application = fApplication::getApplication())
        application->addWindow(child);
}

// Calls search on each child window in list order, under that child's lock, until one call answers
// true. Children that refuse the lock or are no longer live are skipped. It works on a copy of the
// list, so search may itself take the family mutex, as the nested searches of grandchildren do.
template <class Search> bool fWindow::searchChildWindows(Search search) const {
    struct Child {
        fWindow* window;
        BWindow* platform;
    };
    std::vector<Child> children;
    {
        std::lock_guard<std::mutex> lock(fWindowRegistry::familyMutex());
        for (unsigned long index = 0; fWindow* child = childWindows.getItem(index); index++)
            children.push_back({child, fWindowRegistry::platformWindowOf(child)});
    }
    for (const Child& child : children) {
        if (fWindowRegistry::lockWaiting(child.platform) != B_OK)
            continue;
        bool found = false;
        if (fWindowRegistry::isLive(child.window, child.platform))
            found = search(*child.window);
        fWindowRegistry::unlock(child.platform);
        if (found)
            return true;
    }
    return false;
}

// --- Searching ---

bool fWindow::findObject(const fObject* object) const {
    if (object == this)
        return true;
    if (platformWindow == nullptr || !platformWindow->Lock())
        return false;
    // The window's own tree comes first; child windows are locked and searched only when it has no
    // match. This window's lock is held throughout, which keeps the order parent before child.
    bool found = (getObject() != nullptr && getObject()->findObject(object)) ||
                 searchChildWindows([&](const fWindow& child) { return child.findObject(object); });
    platformWindow->Unlock();
    return found;
}

fObject* fWindow::findObject(const char* name) const {
    if (fObject* found = fObject::findObject(name))
        return found;
    if (platformWindow == nullptr || !platformWindow->Lock())
        return nullptr;
    fObject* found = getObject() != nullptr ? getObject()->findObject(name) : nullptr;
    // The assignment is also the lambda's answer: a non-null pointer counts as true and ends the
    // search with found already set.
    if (found == nullptr)
        searchChildWindows([&](const fWindow& child) { return (found = child.findObject(name)); });
    platformWindow->Unlock();
    return found;
}

// Searches upwards: from is the branch the caller has already covered and is skipped here. Child
// windows are not searched.
bool fWindow::upFindObject(const fObject* object, const fObject* from) const {
    if (object == this)
        return true;
    if (platformWindow == nullptr || !platformWindow->Lock())
        return false;
    bool found = getObject() != nullptr && getObject() != from && getObject()->findObject(object);
    // Released before going up, so this call does not wait for a parent's lock while holding its
    // own, which would reverse the order parent before child.
    platformWindow->Unlock();
    if (found)
        return true;
    return getParent() != nullptr && getParent()->upFindObject(object, this);
}

fObject* fWindow::upFindObject(const char* name, const fObject* from) const {
    if (fObject* found = fObject::findObject(name))
        return found;
    if (platformWindow == nullptr || !platformWindow->Lock())
        return nullptr;
    fObject* found =
        getObject() != nullptr && getObject() != from ? getObject()->findObject(name) : nullptr;
    platformWindow->Unlock();
    if (found != nullptr)
        return found;
    return getParent() != nullptr ? getParent()->upFindObject(name, this) : nullptr;
}

// --- Events ---

bool fWindow::processEvent(unsigned long code, BMessage* message) {
    if (platformWindow == nullptr || !platformWindow->Lock())
        return false;
    // Set only while routes and handlers run and cleared before the unlock, as the message is the
    // caller's and may be gone after the return.
    setCurrentMessage(message);
    // Routes fire before the window's own handling. getParentWindow takes the family mutex, so
    // processEvent must not be called with it held.
    fireRoutes(static_cast<uint32>(code), message, getParentWindow());
    dispatchMessage(code, message);
    setCurrentMessage(nullptr);
    platformWindow->Unlock();
    // True says that the event was delivered under the lock, not that anything handled it.
    return true;
}

void fWindow::messageReceived(unsigned long code, BMessage* message) {
    handleWindowMessages(code, message);
}

// --- Layout and drawing ---

void fWindow::recalculateSizeLimits() {
    fObject* child = getObject();
    setMinimumSize(child != nullptr ? child->getMinimumSize() : fPoint::Origin);
    setMaximumSize(child != nullptr ? child->getMaximumSize() : fPoint::Origin);
    setPreferredSize(child != nullptr ? child->getPreferredSize() : fPoint::Origin);
}

void fWindow::setSize(const fPoint& newSize) {
    fObject::setSize(newSize);
    if (fObject* child = getObject()) {
        fPoint border(getHorizontalBorder(), getVerticalBorder());
        // The child loses the border on both sides: with a border of 4, a window of 300 × 200
        // leaves it 292 × 192. It is sized before it is moved, as in placeChildren.
        child->setSize(newSize - border * 2);
        child->setPosition(border);
    }
    drawObject(fRegion(getObjectFrame()), true);
}

void fWindow::setPosition(const fPoint& newPosition) {
    fObject::setPosition(newPosition);
}

void fWindow::updateIfNeeded() {
    // 1. The limits, from the child.
    recalculateSizeLimits();
    fPoint minimum = getMinimumSize(), maximum = getMaximumSize();
    fPoint preferred = getPreferredSize();
    // 2. An axis of weight 0, on the window or its child, is fixed at the preferred extent.
    if (fObject* child = getObject()) {
        // Both limits collapse to one value: with a preferred height of 24 and limits of 10 and
        // 500, weight 0 makes both 24, so the user cannot stretch that axis.
        if (getVerticalWeight() == 0 || child->getVerticalWeight() == 0)
            minimum.y = maximum.y = preferred.y;
        if (getHorizontalWeight() == 0 || child->getHorizontalWeight() == 0)
            minimum.x = maximum.x = preferred.x;
    }
    // 3. The current size, raised to the minimum and then lowered to the maximum.
    fPoint size = getSize();
    // The order lets the maximum win if the limits conflict. A size of (50, 900) with minimum
    // (100, 40) and maximum (400, 300) becomes (100, 900), then (100, 300).
    size.setToMaximum(minimum);
    size.setToMinimum(maximum);
    // 4. Platform frame sizes are one less than the library's pixel counts.
    platformWindow->SetSizeLimits(
        static_cast<float>(minimum.x - 1), static_cast<float>(maximum.x - 1),
        static_cast<float>(minimum.y - 1), static_cast<float>(maximum.y - 1));
    platformWindow->SetZoomLimits(static_cast<float>(maximum.x - 1),
                                  static_cast<float>(maximum.y - 1));
    // A width of 100 pixels is passed as 99. The tree below still gets the full pixel count
    // through setSize.
    platformWindow->ResizeTo(static_cast<float>(size.x - 1), static_cast<float>(size.y - 1));
    // 5. The tree in that size, and 6. drawn whole.
    setSize(size);
    if (platformWindow->Lock()) {
        drawObject(fRegion(getObjectFrame()), true);
        platformWindow->Unlock();
    }
}

void fWindow::drawObject(const fRegion& region, bool remember) {
    // 1. An empty window draws nothing.
    fRectangle inner = getObjectFrame();
    inner.insetBy(getHorizontalBorder(), getVerticalBorder());
    // An invalid frame ends the call before preDrawObject is reached, and a refusal by
    // preDrawObject ends it too, so postDrawObject runs only after a preDrawObject that answered
    // true.
    if (!inner.isValid() || !preDrawObject(region, remember))
        return;
    // 2., 3. The context takes the window's background colour.
    fDrawingContext* context = getDrawingContext();
    // The colour has to be right before fillRegion, which paints with the background pattern.
    if (context->getBackgroundColor() != getBackgroundColor())
        context->setBackgroundColor(getBackgroundColor());
    // 4. A top-level window always fills its background.
    fObject* parent = getParent();
    // The fill is left out only when remember is set and a parent has the same background colour.
    if (!remember || parent == nullptr || parent->getBackgroundColor() != getBackgroundColor())
        context->fillRegion(region, fDrawingContext::BackPattern);
    // 5. The tree, and 6. everything on the screen.
    if (fObject* child = getObject())
        child->drawObject(region, remember);
    context->syncContext();
    postDrawObject();
}
