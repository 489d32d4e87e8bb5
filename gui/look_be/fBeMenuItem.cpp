// An entry of a pop-up menu in the look.
#include "fBeMenuItem.h"

#include <algorithm>
#include <mutex>

#include "BMessage.h"
#include "InterfaceDefs.h"
#include "fBeMenuLook.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fFont.h"
#include "fImage.h"
#include "fMenu.h"
#include "fScriptMethod.h"

namespace {

// Lays out and draws a pop-up menu entry and turns a click or key into a delayed choice. Input
// ends in choose, which may start the alarm; the alarm's messages come back through
// dispatchMessage, which flips the highlight and at last calls activate. Measuring fills the part
// sizes, setSize derives positions from them, and drawObject uses those positions. The images live
// in one table for the whole process behind a mutex, while the highlight, check and press flags
// belong to the single item.
[[maybe_unused]] fClassInfo* const GlobalfBeMenuItem = makePrototype<fBeMenuItem>();

constexpr fPoint kLargestSize{4000, 4000};
// The blink: three flips 50 ms apart, then the activation.
constexpr long long kBlinkInterval = 50000;
constexpr unsigned long long kBlinkFlips = 3;
// Room of the parts without images, and around them.
constexpr double kCheckColumn = 13;
constexpr fPoint kCheckImagePadding{3, 0};
constexpr fPoint kSubMenuMark{40, 9};
constexpr double kShortcutLead = 6;
constexpr double kShortcutTail = 32;
constexpr double kExtraHeight = 3;
constexpr double kCheckMarkLeft = 2;
constexpr double kCheckMarkDrop = 2;
constexpr double kSubMenuMarkInset = 5;
constexpr double kSubMenuMarkDrop = 3;
constexpr double kModifierImageDrop = 2;

// Ties an image slot to the shortcut modifier bit that makes it appear. Measuring and drawing walk
// the same table, so the reserved room matches what is painted.
struct Modifier {
    fBeMenuItem::ImageSlot slot;
    unsigned long bit;
    // Empty space between the image and whatever stands to its right.
    double gap;
};
// Leftwards from the shortcut: Alt next to it, Control furthest left.
constexpr Modifier kModifiers[] = {
    {fBeMenuItem::AltSlot, B_COMMAND_KEY, 5},
    {fBeMenuItem::ShiftSlot, B_SHIFT_KEY, 1},
    {fBeMenuItem::ControlSlot, B_CONTROL_KEY, 1},
};

// The class-wide images: shared, so that a drawing holds its own reference.
struct Images {
    std::mutex mutex;
    std::shared_ptr<const fImage> slots[fBeMenuItem::kImageSlots]; // guarded by mutex
};

Images& images() {
    // Created on first use and never deleted, so the table and its mutex stay usable for threads
    // still drawing while the process ends.
    static Images* instance = new Images;
    return *instance;
}

template <fBeMenuItem::ImageSlot Slot>
void setImageMethod(fBeMenuItem& item, const fScriptValues& values, fReturnValue&) {
    // The cast relies on the ScriptObject<fImage> entry in the method's row. A null object clears
    // the slot.
    item.setImage(Slot, static_cast<fImage*>(values[0].object));
}

constexpr fScriptMethod<fBeMenuItem> menuItemMethods[] = {
    {"CheckMark", {ScriptObject<fImage>}, &setImageMethod<fBeMenuItem::CheckMarkSlot>},
    {"SubMenu", {ScriptObject<fImage>}, &setImageMethod<fBeMenuItem::SubMenuSlot>},
    {"AltImage", {ScriptObject<fImage>}, &setImageMethod<fBeMenuItem::AltSlot>},
    {"ShiftImage", {ScriptObject<fImage>}, &setImageMethod<fBeMenuItem::ShiftSlot>},
    {"ControlImage", {ScriptObject<fImage>}, &setImageMethod<fBeMenuItem::ControlSlot>},
};

double lineHeightOf(const fFont::fFontHeight& height) {
    return height.ascent + height.descent + height.leading;
}

} // namespace

fBeMenuItem::fBeMenuItem(const char* text) : fMenuItem(text) {
    // The blink route names the item as source and target; the alarm adopts it.
    auto* route = new fEventRoute(fBeMenuLook::AlarmEvent);
    route->setSourcePointer(this);
    route->setTargetPointer(this);
    route->setAction(fBeMenuLook::BlinkMenuItem);
    blinkAlarm = std::make_unique<fAlarm>();
    // This action is sent for each flip and the last action once after them, so activation cannot
    // overtake the blink.
    blinkAlarm->setAction(fBeMenuLook::BlinkMenuItem);
    blinkAlarm->setLastAction(fBeMenuLook::ActivateMenuItem);
    blinkAlarm->setAlarm(route, kBlinkInterval, kBlinkFlips, 0);
    fBeMenuLook::useMenuFont(*this);
    calculateColors();
    setOpeningMouseButton(0);
    fObject::setBorders(0.0);
    // Last, because it measures with the font set above. It also reads the shared images, so a new
    // item takes account of images set earlier through other items.
    fBeMenuItem::recalculateSizeLimits();
}

fBeMenuItem::~fBeMenuItem() = default;

fReturnValue fBeMenuItem::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(menuItemMethods, *this, name, arguments,
                                [&] { return fMenuItem::doMethod(name, arguments); });
}

std::shared_ptr<const fImage> fBeMenuItem::image(ImageSlot slot) {
    Images& shared = images();
    std::lock_guard<std::mutex> lock(shared.mutex);
    // The copy is made while the lock is held, so the slot cannot be replaced between reading the
    // pointer and counting the reference.
    return shared.slots[slot];
}

void fBeMenuItem::setImage(ImageSlot slot, const fImage* newImage) {
    // Declared outside the locked block so that it outlives the lock.
    std::shared_ptr<const fImage> replaced;
    {
        Images& shared = images();
        std::lock_guard<std::mutex> lock(shared.mutex);
        // Besides saving work, this keeps an image the slot owns from getting a second,
        // independent reference count, which would free it twice.
        if (shared.slots[slot].get() == newImage)
            return;
        // An image another slot holds already is shared with it, so it is freed once.
        std::shared_ptr<const fImage> held;
        // Giving the image of the Shift slot to the Control slot finds it here, and both slots
        // then share one count of 2.
        for (const std::shared_ptr<const fImage>& other : shared.slots) {
            if (newImage != nullptr && other.get() == newImage)
                held = other;
        }
        // Only an image that no slot holds starts a new count; from here the table owns it.
        if (newImage != nullptr && held == nullptr)
            held.reset(newImage);
        replaced = std::move(shared.slots[slot]);
        shared.slots[slot] = std::move(held);
    }
    // The replaced image goes here, outside the mutex, unless a drawing still holds it.
    replaced.reset();
    updateIfNeeded();
    // Follows the update because positions derive from the part sizes. Passing the unchanged size
    // still recomputes them, which matters when the new image alters a part but not the item's
    // size.
    setSize(getSize());
}

void fBeMenuItem::calculateColors() {
    // No light or dark colour is asked for, since this entry draws no frame.
    fBeMenuLook::calculateColors(*this, &shadow, nullptr, nullptr);
}

void fBeMenuItem::recalculateSizeLimits() {
    // The part sizes keep their former values on this path.
    if (fBeMenuLook::placeholderLimits(*this))
        return;
    fFont* font = getFont();
    const fFont::fFontHeight height = *font->getFontHeight();
    const double lineHeight = lineHeightOf(height);
    const double textWidth = font->getTextWidth(getText());
    // 1. and 2. The text and the check-mark column.
    centerPartSize = fPoint(textWidth, lineHeight);
    // The column is reserved whether or not the item is checked, so checking it neither moves the
    // text nor changes the limits.
    if (auto checkMark = image(CheckMarkSlot))
        leftPartSize = checkMark->getSize() + kCheckImagePadding;
    else
        leftPartSize = fPoint(kCheckColumn, lineHeight);
    // 3. and 4. The submenu mark, or the shortcut with its modifier images.
    if (getSubMenu() != nullptr) {
        if (auto mark = image(SubMenuSlot))
            rightPartSize = mark->getSize() + fPoint(0, height.descent + height.leading);
        else
            rightPartSize = kSubMenuMark;
    } else {
        // An item without a shortcut still reserves 6 + 32 = 38 on the right.
        const char* shortCut = getShortCut();
        rightPartSize = fPoint(
            kShortcutLead + (shortCut != nullptr ? font->getTextWidth(shortCut) : 0), lineHeight);
        for (const Modifier& modifier : kModifiers) {
            auto modifierImage = image(modifier.slot);
            // An image takes room only if its slot is filled and its key belongs to the shortcut;
            // drawModifierImages applies the same test.
            if (modifierImage == nullptr || (getShortCutModifiers() & modifier.bit) == 0)
                continue;
            // A shortcut 8 wide with Alt and Shift images of 16 each comes to 6 + 8 + (5 + 16) +
            // (1 + 16) + 32 = 84.
            rightPartSize.x += modifier.gap + modifierImage->getSize().x;
            rightPartSize.y = std::max(rightPartSize.y, modifierImage->getSize().y);
        }
        rightPartSize.x += kShortcutTail;
    }
    // 5. and 6. The whole.
    const fPoint total(leftPartSize.x + textWidth + rightPartSize.x,
                       std::max({lineHeight, leftPartSize.y, rightPartSize.y}) + kExtraHeight);
    // Minimum and preferred are equal, so the item asks for no more than its content needs but may
    // be stretched, for example to the width of a wider neighbour.
    setMinimumSize(total);
    setPreferredSize(total);
    setMaximumSize(kLargestSize);
}

void fBeMenuItem::setSize(const fPoint& size) {
    fObject::setSize(size);
    fFont* font = getFont();
    // The new size is kept, but positions stay as they were until a later call finds a font.
    if (font == nullptr)
        return;
    const fFont::fFontHeight height = *font->getFontHeight();
    // 2. to 4. The text, moved by the alignments.
    textPosition = fPoint(leftPartSize.x, height.ascent);
    // Start and baseline are relative to the item; drawObject adds its position. The left part's
    // width is already included, so the alignments add to the check-mark column.
    if (getHorizontalAlignment() == AlignHorizontalCenter)
        textPosition.x += (size.x - getCenterPartWidth()) / 2;
    else if (getHorizontalAlignment() == AlignRight)
        textPosition.x += size.x - getCenterPartWidth();
    if (getVerticalAlignment() == AlignVerticalCenter)
        textPosition.y += (size.y - lineHeightOf(height)) / 2;
    else if (getVerticalAlignment() == AlignBottom)
        textPosition.y += size.y - lineHeightOf(height);
    // 5. and 6. The check mark and the right part.
    checkMarkPosition = fPoint(kCheckMarkLeft, textPosition.y - leftPartSize.y + kCheckMarkDrop);
    // The point has two meanings: the left-top of the submenu mark's image, or the start of the
    // shortcut's baseline. At width 200 a mark 40 wide starts at 200 - 40 - 5 = 155, and a
    // shortcut 20 wide at 200 - 6 - 20 = 174.
    if (getSubMenu() != nullptr) {
        rightPartPositionPoint = fPoint(size.x - rightPartSize.x - kSubMenuMarkInset,
                                        textPosition.y - rightPartSize.y + kSubMenuMarkDrop);
    } else {
        const char* shortCut = getShortCut();
        const double shortCutWidth = shortCut != nullptr ? font->getTextWidth(shortCut) : 0;
        rightPartPositionPoint = fPoint(size.x - kShortcutLead - shortCutWidth, textPosition.y);
    }
}

// --- Choosing ---

bool fBeMenuItem::startBlink() {
    // Prototypes have no alarm, so they cannot blink.
    if (blinkAlarm == nullptr)
        return false;
    // Through the root window, whose thread handles everything of the tree.
    blinkAlarm->setSourceWindow(getRootMenu() != nullptr ? getRootMenu()->getWindow() : nullptr);
    // The result tells choose whether this call really started a blink, which mouseUp later
    // depends on.
    return blinkAlarm->startAlarm();
}

void fBeMenuItem::choose(bool mayStartBlink) {
    // For an item that can be chosen the tree is not closed here: activate does that after the
    // blink. With mayStartBlink false such an item does nothing at all.
    if (getEnabled() && getSubMenu() == nullptr) {
        if (mayStartBlink)
            pressStartedBlink = startBlink();
        return;
    }
    // The item's own submenu is hidden before the request to close the rest goes out.
    setShowSubMenu(false);
    processEvent(fEvents::CloseMenu, nullptr);
}

bool fBeMenuItem::mouseDown(long, const fPoint&, long clicks) {
    // Pointer input takes control back from the keyboard; keyDown does the opposite.
    if (fMenu* parent = getParentMenu())
        parent->setKeyboardControl(false);
    // The second press of a double click is left unhandled, so it cannot choose again.
    if (clicks != 1)
        return false;
    // Cleared directly, without the side effects of setHighlighted. Starting from off, the three
    // flips go on, off, on, so the item is lit when it activates.
    highlighted = false;
    setOpeningMouseButton(0);
    // Must be reset before choose, which sets it when the blink starts.
    pressStartedBlink = false;
    choose(true);
    redraw(getObjectFrame());
    return true;
}

bool fBeMenuItem::mouseUp(long, const fPoint&, long clicks) {
    fMenu* parent = getParentMenu();
    if (parent != nullptr)
        parent->setKeyboardControl(false);
    if (clicks != 1)
        return false;
    highlighted = false;
    setOpeningMouseButton(0);
    // One choice per click: not when the press started the blink, nor once the tree closed.
    const bool mayStart = !pressStartedBlink && parent != nullptr && parent->getShown();
    // After a press that started the blink, mayStart is false and choose(false) leaves the running
    // blink alone. After a press on another item this flag was never set, so dragging here and
    // releasing chooses.
    pressStartedBlink = false;
    choose(mayStart);
    // choose may have set the flag for a blink begun by this release. Left set, it would make a
    // later release without a press here look like the end of a choosing press.
    pressStartedBlink = false;
    return true;
}

void fBeMenuItem::mouseEntered(const fPoint&) {
    if (fMenu* parent = getParentMenu()) {
        parent->setKeyboardControl(false);
        parent->setHighlightedItem(this);
    }
    // A disabled item lights up only if it has a submenu, which can still be opened.
    if (getEnabled() || getSubMenu() != nullptr)
        setHighlighted(true);
    // Has no effect on an item without a submenu.
    setShowSubMenu(true);
}

bool fBeMenuItem::keyDown(const char* bytes, long length) {
    if (fMenu* parent = getParentMenu())
        parent->setKeyboardControl(true);
    // Just a single byte counts, so a longer sequence that begins with one of these characters
    // does not choose.
    if (length == 1 && bytes != nullptr && (bytes[0] == B_ENTER || bytes[0] == B_SPACE)) {
        choose(true);
        return true;
    }
    // The base class's answer is dropped, and every key is reported as handled.
    fMenuItem::keyDown(bytes, length);
    return true;
}

bool fBeMenuItem::dispatchMessage(unsigned long code, BMessage* message) {
    // Message codes are 32 bits, while unsigned long can be wider, so the cast compares just those
    // bits.
    switch (static_cast<uint32>(code)) {
    case fBeMenuLook::BlinkMenuItem:
        // Flips the field alone: setHighlighted would also request focus or hide the submenu on
        // each flip.
        highlighted = !highlighted;
        redraw(getObjectFrame());
        return true;
    case fBeMenuLook::ActivateMenuItem:
        activate();
        return true;
    case fEvents::CloseMenu:
        return fBeMenuLook::sendCloseRequest(*this);
    default:
        return fMenuItem::dispatchMessage(code, message);
    }
}

void fBeMenuItem::activate() {
    fMenu* parent = getParentMenu();
    // A plain item only reports the choice. The exclusive rule needs a parent menu that asks for
    // it; otherwise a checkable item toggles.
    if (!getCheckable()) {
        processEvent(fBeMenuLook::SelectMenuItem, nullptr);
    } else if (parent != nullptr && parent->getMutualExclusive()) {
        // Checked already: no new choice, but the tree closes all the same.
        if (!checked) {
            // Set before the event, so a receiver that looks at the item sees the new state. The
            // menu hears of it after the event.
            checked = true;
            processEvent(fBeMenuLook::SelectMenuItem, nullptr);
            parent->menuItemActivated(this);
        }
    } else {
        // A toggle, also for an item outside any menu.
        checked = !checked;
        // The message carries the state after the toggle: an unchecked item reports true.
        BMessage toggled;
        toggled.AddBool(fBeMenuLook::CheckedField, checked);
        processEvent(fBeMenuLook::SelectMenuItem, &toggled);
    }
    // Reached in every case, and after the selection event, so the choice is reported before the
    // tree is asked to close.
    processEvent(fEvents::CloseMenu, nullptr);
}

// --- Highlight and submenu ---

bool fBeMenuItem::setHighlighted(bool on) {
    // False means the highlight was refused; true means the item is in the requested state, even
    // if nothing changed.
    if (!getEnabled() && getSubMenu() == nullptr)
        return false;
    if (highlighted == on)
        return true;
    highlighted = on;
    if (on) {
        // The highlighted item also asks for the focus.
        requestFocusChange(true);
    } else {
        // Cleared here and not through setShowSubMenu, which returns early when the flag is false
        // already; this way the submenu is hidden regardless.
        showSubMenu = false;
        if (getSubMenu() != nullptr)
            getSubMenu()->hideMenu();
        setOpeningMouseButton(0);
    }
    // Without a drawing context the state still changes and shows at the next drawing.
    if (fDrawingContext* context = getDrawingContext())
        context->forceRedraw(getObjectFrame());
    return true;
}

void fBeMenuItem::setShowSubMenu(bool show) {
    // Repeated calls, such as the pointer entering again, do not open the submenu a second time.
    if (show == showSubMenu)
        return;
    if (getSubMenu() == nullptr) {
        showSubMenu = false;
        return;
    }
    // Set before the submenu opens or hides, so a nested call with the same value stops at the
    // first test.
    showSubMenu = show;
    if (show)
        fBeMenuLook::openBeside(*this);
    else
        getSubMenu()->hideMenu();
}

// --- Drawing ---

void fBeMenuItem::drawObject(const fRegion& region, bool clip) {
    fRectangle frame;
    // On refusal nothing is painted and postDrawObject is skipped. The context is used unchecked
    // after this.
    if (!fBeLook::beginDrawing(*this, region, clip, frame))
        return;
    // 2. to 5. The colours and the fill, in the shadow colour while highlighted.
    calculateColors();
    fBeMenuLook::fillMenuBackground(*this, frame, highlighted ? &shadow : nullptr);
    fDrawingContext& context = *getDrawingContext();
    // 6. The text.
    const fPoint position = getPosition();
    fBeMenuLook::drawItemText(*this, getText(), position + textPosition);
    // An enabled item blends images by their own pixels' alpha; a disabled one uses one constant
    // alpha for the whole image, so they fade along with the text.
    const fDrawingContext::BlendingMode imageBlending =
        getEnabled() ? fDrawingContext::PixelAlpha : fDrawingContext::ConstantAlpha;
    // 7. The check mark, blended.
    auto checkMark = image(CheckMarkSlot);
    // The local reference taken above keeps the image alive through the drawing even if another
    // thread replaces it meanwhile.
    if (checked && checkMark != nullptr) {
        context.setDrawingMode(fDrawingContext::BlendMode);
        context.setBlendingMode(imageBlending, fDrawingContext::AlphaOverlay);
        context.drawImage(checkMark.get(), position + checkMarkPosition, true);
    }
    // 8. The submenu mark.
    auto subMenuMark = image(SubMenuSlot);
    if (getSubMenu() != nullptr && subMenuMark != nullptr) {
        context.setDrawingMode(fDrawingContext::AlphaMode);
        context.setBlendingMode(fDrawingContext::PixelAlpha, fDrawingContext::AlphaOverlay);
        context.drawImage(subMenuMark.get(), position + rightPartPositionPoint, true);
    }
    // 9. The shortcut in the modes left, then its modifier images.
    if (const char* shortCut = getShortCut()) {
        context.drawText(shortCut, position + rightPartPositionPoint);
        context.setDrawingMode(fDrawingContext::AlphaMode);
        context.setBlendingMode(imageBlending, fDrawingContext::AlphaOverlay);
        // Starts from the same point as the shortcut text, since the images are laid out leftwards
        // from there.
        drawModifierImages(context, position + rightPartPositionPoint);
    }
    postDrawObject();
}

void fBeMenuItem::drawModifierImages(fDrawingContext& context, const fPoint& start) const {
    fPoint cursor = start;
    for (const Modifier& modifier : kModifiers) {
        auto modifierImage = image(modifier.slot);
        // A skipped modifier leaves the cursor alone, so no hole appears in the row.
        if (modifierImage == nullptr || (getShortCutModifiers() & modifier.bit) == 0)
            continue;
        const fPoint size = modifierImage->getSize();
        // From a shortcut at x 174, an Alt image 16 wide lands at 174 - 16 - 5 = 153 and a Shift
        // image of the same width at 153 - 16 - 1 = 136. Vertically, the image's lower edge sits 2
        // below the baseline.
        const fPoint at(cursor.x - size.x - modifier.gap, cursor.y - size.y + kModifierImageDrop);
        context.drawImage(modifierImage.get(), at, true);
        cursor.x = at.x;
    }
}
