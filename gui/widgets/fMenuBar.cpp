// The root menu of a window.
#include "fMenuBar.h"

#include "InterfaceDefs.h"
#include "Menu.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fMenuItem.h"
#include "fWindow.h"

namespace {

// Keeps three things in step for a root menu: the highlighted item, its open branch and the
// window's active menu. Escape, the arrow keys and hideMenu all end in setHighlightedItem, which
// calls the base menu first and then updates the window. Drawing is separate and fills just the
// area inside the borders.
constexpr fPoint kSmallestSize{5, 5};
constexpr fPoint kLargestSize{4000, 4000};

} // namespace

fMenuBar::fMenuBar() {
    setShown(true);
    menu_info info;
    if (get_menu_info(&info) == B_OK)
        setBackgroundColor(fColor(info.background_color.red, info.background_color.green,
                                  info.background_color.blue, info.background_color.alpha));
}

fMenuBar::fMenuBar(fClassInfoDummy2 tag) : fMenu(tag) {}

fMenuBar::~fMenuBar() = default;

void fMenuBar::recalculateSizeLimits() {
    setMinimumSize(kSmallestSize);
    setPreferredSize(kSmallestSize);
    setMaximumSize(kLargestSize);
}

bool fMenuBar::showMenu(const fPoint&) {
    return true;
}

bool fMenuBar::hideMenu() {
    fMenuItem* item = getHighlightedItem();
    if (item == nullptr)
        return true;
    // The item drops its highlight first, so its submenu is closed while the bar still records it.
    // The result is ignored: a disabled item returns false, yet the bar clears its record anyway.
    item->setHighlighted(false);
    storeHighlightedItem(nullptr);
    setHighlightedItem(nullptr);
    return true;
}

bool fMenuBar::keyDown(const char* bytes, long length) {
    setKeyboardControl(true);
    if (length != 1 || bytes == nullptr)
        return true;
    if (bytes[0] == B_ESCAPE) {
        setHighlightedItem(nullptr);
        return true;
    }
    if (bytes[0] != B_LEFT_ARROW && bytes[0] != B_RIGHT_ARROW)
        return true;
    long index = getObjectIndex(getHighlightedItem());
    long count = static_cast<long>(getObjectCount());
    // A negative index ends the key here, so the arrows need a highlighted item to start from.
    if (index < 0 || count == 0)
        return true;
    // With 4 items, Left from index 0 gives -1 and wraps to 3; Right from index 3 gives 4 and
    // wraps to 0.
    index += bytes[0] == B_LEFT_ARROW ? -1 : 1;
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    if (auto* item = dynamic_cast<fMenuItem*>(getObject(static_cast<unsigned long>(index)))) {
        // The bar records the item before the item opens its submenu, so in a window the bar is
        // already the active menu by then. A neighbour that is not a menu item fails the cast and
        // leaves the highlight where it was.
        setHighlightedItem(item);
        item->setHighlighted(true);
        item->setShowSubMenu(true);
    }
    return true;
}

bool fMenuBar::keyUp(const char* bytes, long length) {
    return fMenu::keyUp(bytes, length);
}

void fMenuBar::setHighlightedItem(fMenuItem* item) {
    fMenu::setHighlightedItem(item);
    fWindow* window = getWindow();
    if (window == nullptr)
        return;
    window->setActiveMenu(item != nullptr ? this : nullptr);
    // A closed tree keeps no keyboard focus.
    fObject* focus = window->getFocusObject();
    // Focus held outside this bar's tree is left alone, so closing a menu does not take it from
    // another widget.
    if (item == nullptr && focus != nullptr && findObject(focus))
        window->handleWindowMessages(fEvents::ReleaseFocus, nullptr);
}

void fMenuBar::drawObject(const fRegion& region, bool clip) {
    fRectangle frame = getObjectFrame();
    frame.insetBy(getHorizontalBorder(), getVerticalBorder());
    // The frame is tested first, so preDrawObject is not called for an invalid one, and
    // postDrawObject is reached after a successful preDrawObject alone.
    if (!frame.isValid() || !preDrawObject(region, clip))
        return;
    fDrawingContext* context = getDrawingContext();
    if (context->getBackgroundColor() != getBackgroundColor())
        context->setBackgroundColor(getBackgroundColor());
    context->fillRectangle(frame, fDrawingContext::BackPattern);
    postDrawObject();
}
