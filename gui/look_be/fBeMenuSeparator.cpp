// The separator of a pop-up menu in the look.
#include "fBeMenuSeparator.h"

#include <iterator>

#include "Menu.h"
#include "fBeMenuLook.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fFont.h"
#include "fMenu.h"

namespace {

// Kept for its initializer, which runs at program start; nothing here reads the pointer.
[[maybe_unused]] fClassInfo* const GlobalfBeMenuSeparator = makePrototype<fBeMenuSeparator>();

constexpr fPoint kLargestSize{4000, 4000};
constexpr double kWidth = 10;

// One line of a style: its colour and how far in from each end it starts and stops, below the
// first line's row.
struct Line {
    bool light;
    // Added at the left end and subtracted at the right, so a larger inset shortens the line on
    // both sides.
    double inset;
    double row;
};
struct Style {
    Line lines[3];
    // Only this many entries are drawn; an unused entry is zero-filled and would otherwise show as
    // a dark line of full width.
    int count;
};
// The index is the separator style number, so the order of the entries matters.
constexpr Style kStyles[] = {
    {{{false, 1, 0}, {true, 1, 1}}, 2},
    {{{false, 9, 0}, {true, 9, 1}}, 2},
    {{{false, 9, 0}, {false, 10, 1}, {true, 11, 2}}, 3},
};

} // namespace

fBeMenuSeparator::fBeMenuSeparator(const char* text) : fMenuItem(text) {
    // Style 0 stands unless the settings can be read.
    setOpeningMouseButton(0);
    menu_info info;
    if (get_menu_info(&info) == B_OK) {
        fBeMenuLook::useMenuFont(*this);
        // This field holds the style from here on; setting another opening mouse button later
        // would change how the separator is drawn.
        setOpeningMouseButton(info.separator);
    }
    fObject::setBorders(0.0);
    // Comes after the font is set, because measuring uses it. Without a parent menu it sets just
    // the placeholder limits, so the real ones need another call once the item is in a menu.
    fBeMenuSeparator::recalculateSizeLimits();
}

fBeMenuSeparator::~fBeMenuSeparator() = default;

void fBeMenuSeparator::calculateColors() {
    fBeMenuLook::calculateColors(*this, nullptr, &light, &dark);
}

void fBeMenuSeparator::recalculateSizeLimits() {
    if (fBeMenuLook::placeholderLimits(*this))
        return;
    fFont* font = getFont();
    // An ascent of 12 gives a height of 11. The font cannot be null here, since placeholderLimits
    // returned false.
    const fPoint size(kWidth, font->getFontHeight()->ascent - 1);
    centerPartSize = size;
    leftPartSize = rightPartSize = fPoint();
    setMinimumSize(size);
    setPreferredSize(size);
    setMaximumSize(kLargestSize);
}

bool fBeMenuSeparator::setHighlighted(bool) {
    return false;
}

bool fBeMenuSeparator::mouseDown(long, const fPoint&, long) {
    // Raises the event only; dispatchMessage turns this code into the request to the root menu's
    // window.
    processEvent(fEvents::CloseMenu, nullptr);
    return true;
}

bool fBeMenuSeparator::mouseUp(long, const fPoint&, long) {
    processEvent(fEvents::CloseMenu, nullptr);
    return true;
}

void fBeMenuSeparator::mouseEntered(const fPoint&) {
    if (fMenu* parent = getParentMenu()) {
        parent->setKeyboardControl(false);
        // The highlight is cleared, not moved here, because setHighlighted refuses it.
        parent->setHighlightedItem(nullptr);
    }
}

bool fBeMenuSeparator::dispatchMessage(unsigned long code, BMessage* message) {
    if (static_cast<uint32>(code) != fEvents::CloseMenu)
        return fMenuItem::dispatchMessage(code, message);
    fBeMenuLook::sendCloseRequest(*this);
    return true;
}

void fBeMenuSeparator::drawObject(const fRegion& region, bool clip) {
    fRectangle frame;
    // Leaves without postDrawObject, which is called only after beginDrawing has succeeded.
    if (!fBeLook::beginDrawing(*this, region, clip, frame))
        return;
    // Must precede the fill, which uses the background colour set here.
    calculateColors();
    fBeMenuLook::fillMenuBackground(*this, frame);
    fDrawingContext& context = *getDrawingContext();
    const long style = getSeparatorStyle();
    // The style comes unchecked from the settings, so the range test keeps the table index valid;
    // other values leave the plain background.
    if (style >= 0 && style < static_cast<long>(std::size(kStyles))) {
        const fPoint position = getPosition();
        const fPoint size = getSize();
        // A height of 11 gives 4.5, so style 0 draws its rows at 4.5 and 5.5 below the item's top.
        const double y = size.y / 2 - 1;
        const Style& lines = kStyles[style];
        for (int index = 0; index < lines.count; index++) {
            const Line& line = lines.lines[index];
            context.setFrontColor(line.light ? light : dark);
            // With width 100 and inset 9 the line runs from x 9 to 90, leaving nine pixels free at
            // either end.
            context.drawLine(position + fPoint(line.inset, y + line.row),
                             position + fPoint(size.x - 1 - line.inset, y + line.row),
                             fDrawingContext::FrontPattern);
        }
    }
    postDrawObject();
}
