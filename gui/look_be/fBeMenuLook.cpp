// What the menu looks share.
#include "fBeMenuLook.h"

#include "BScreen.h"
#include "BWindow.h"
#include "Menu.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fFont.h"
#include "fMenu.h"
#include "fMenuItem.h"
#include "fMenuPlacement.h"
#include "fWindow.h"

namespace fBeMenuLook {

namespace {

// Channels truncate when stored: a background channel of 201 gives shadow 140 (140.7), light 236
// (201 + 54 × 0.65 = 236.1) and dark 170 (170.85).
constexpr double kShadowShare = 0.7;
constexpr double kLightShare = 0.65;
constexpr double kDarkShare = 0.85;
constexpr uint8 kDisabledTextAlpha = 102;
// Below an item: one right of its left edge, three below its bottom; beside one: three right
// of its right edge, one below its top.
constexpr fPoint kBelowOffset{1, 3};
// The item frame's right top plus this offset is where a submenu beside the item starts.
constexpr fPoint kBesideOffset{3, 1};

// A null target is skipped, so a class passes null for a shade it does not keep. Alpha is never
// written, and since each channel function here maps 0 to 255 into that same range, the cast
// cannot overflow.
void shade(fColor* target, const fColor& base, double (*channel)(double)) {
    if (target == nullptr)
        return;
    target->red = static_cast<uint8>(channel(base.red));
    target->green = static_cast<uint8>(channel(base.green));
    target->blue = static_cast<uint8>(channel(base.blue));
}

// Null when the object is in no window yet, so each caller has to cope with a null result.
BWindow* platformWindowOf(const fObject& object) {
    return object.getWindow() != nullptr ? object.getWindow()->getWindow() : nullptr;
}

fPoint submenuSize(const fMenu& submenu) {
    fPoint size;
    submenu.getSize(size);
    return size;
}

} // namespace

void calculateColors(fObject& object, fColor* shadow, fColor* light, fColor* dark) {
    menu_info info;
    if (get_menu_info(&info) != B_OK)
        return;
    const rgb_color& c = info.background_color;
    // The shades derive from the settings' colour, not from the object's present one, so repeated
    // calls while drawing do not darken or lighten them step by step.
    const fColor base(c.red, c.green, c.blue, c.alpha);
    object.setBackgroundColor(base);
    shade(shadow, base, [](double value) { return value * kShadowShare; });
    shade(light, base, [](double value) { return value + (255 - value) * kLightShare; });
    shade(dark, base, [](double value) { return value * kDarkShare; });
}

void useMenuFont(fObject& object) {
    menu_info info;
    if (get_menu_info(&info) != B_OK)
        return;
    fFont font;
    font.setFamily(info.f_family);
    font.setStyle(info.f_style);
    font.setSize(info.font_size);
    object.setFont(&font);
}

void drawItemText(fObject& object, const char* text, const fPoint& origin) {
    fDrawingContext& context = *object.getDrawingContext();
    // A local copy: lowering the alpha for a disabled item leaves the object's own text colour as
    // it was.
    fColor color = object.getTextColor();
    if (!object.getEnabled())
        color.alpha = kDisabledTextAlpha;
    context.setFrontColor(color);
    context.setDrawingMode(fDrawingContext::AlphaMode);
    // ConstantAlpha takes the opacity from the front colour's alpha, which is what makes a
    // disabled item's 102 show as 40 percent.
    context.setBlendingMode(fDrawingContext::ConstantAlpha, fDrawingContext::AlphaOverlay);
    context.setFont(object.getFont());
    context.drawText(text, origin);
}

bool sendCloseRequest(const fMenuItem& item) {
    // The root menu, not the parent, is addressed, so a click in a nested submenu closes the whole
    // tree.
    fMenu* root = item.getRootMenu();
    if (root == nullptr)
        return false;
    fEventRoute route(fEvents::None);
    route.setSourcePointer(&item);
    route.setTargetPointer(root->getWindow());
    route.setAction(fEvents::CloseMenu);
    route.sendMessage(nullptr, root->getWindow());
    return true;
}

// True means the limits are already set and the caller must return without measuring; false
// guarantees a non-null font.
bool placeholderLimits(fMenuItem& item) {
    static constexpr fPoint smallest{5, 5};
    static constexpr fPoint largest{4000, 4000};
    const bool inMenu = item.getParentMenu() != nullptr;
    if (inMenu && item.getFont() != nullptr)
        return false;
    item.setMinimumSize(smallest);
    item.setPreferredSize(smallest);
    // An item that is in a menu but lacks a font keeps the maximum it had.
    if (!inMenu)
        item.setMaximumSize(largest);
    return true;
}

void fillMenuBackground(fObject& object, const fRectangle& frame, const fColor* fill) {
    fDrawingContext& context = *object.getDrawingContext();
    // BackPattern paints with the context's background colour, so that colour carries the fill. A
    // given fill stays set afterwards; this comparison restores the object's own colour on the
    // next call.
    if (context.getBackgroundColor() != object.getBackgroundColor())
        context.setBackgroundColor(object.getBackgroundColor());
    if (fill != nullptr)
        context.setBackgroundColor(*fill);
    context.fillRectangle(frame, fDrawingContext::BackPattern);
}

fRectangle screenOf(const fObject& object) {
    // With a null window BScreen stands for the main screen, so an item outside any window still
    // gets usable bounds.
    return fRectangle(BScreen(platformWindowOf(object)).Frame());
}

fPoint windowCornerOf(const fObject& object) {
    BWindow* platformWindow = platformWindowOf(object);
    return platformWindow != nullptr ? fPoint(platformWindow->Frame().LeftTop()) : fPoint();
}

// The submenu must exist, as it is dereferenced unchecked; fBeMenuOpener tests for it before
// calling.
void openBelow(fMenuItem& item) {
    fMenu* submenu = item.getSubMenu();
    const fPoint corner = windowCornerOf(item);
    // The window corner turns the item's window coordinates into screen coordinates: corner (100,
    // 50) and left bottom (10, 20) start the submenu at (111, 73).
    const fPoint start = corner + item.getObjectFrame().getLeftBottom() + kBelowOffset;
    submenu->showMenu(
        fMenuPlacement::below(start, submenuSize(*submenu), screenOf(item), corner.y));
}

void openBeside(fMenuItem& item) {
    fMenu* submenu = item.getSubMenu();
    const fPoint corner = windowCornerOf(item);
    // With corner (100, 50) and right top (90, 20) the submenu starts at (193, 71). As in
    // openBelow, the submenu must not be null.
    const fPoint start = corner + item.getObjectFrame().getRightTop() + kBesideOffset;
    submenu->showMenu(
        fMenuPlacement::beside(start, submenuSize(*submenu), screenOf(item), corner.x));
}

} // namespace fBeMenuLook
