// The tab of the look.
#include "fBeTabItem.h"

#include "fDrawingContext.h"
#include "fFont.h"
#include "fPressTracking.h"
#include "fWidgetCodes.h"

namespace {

[[maybe_unused]] fClassInfo* const GlobalfBeTabItem = makePrototype<fBeTabItem>();

constexpr fPoint kSizeWithoutFont{47, 10};
constexpr fPoint kMaximumSize{4000, 4000};
// The caption's box is 1 higher than the font; the tab adds (24, 2) and the widest letter; the
// preferred size is 1.2 times as wide and 6 higher.
constexpr double kCaptionExtraHeight = 1;
constexpr fPoint kTabExtra{24, 2};
constexpr double kPreferredWidthFactor = 1.2;
constexpr double kPreferredExtraHeight = 6;
// The ends neighbours overlap: left out of the hit area, and of the background fill.
constexpr double kHitEnd = 10;
constexpr double kFillEnd = 7;
constexpr double kOutlineEnd = 7;
// The feet: arcs of radius 3 in the bottom corners, in degrees counter-clockwise from three
// o'clock; the right one runs 20 degrees past the bottom.
constexpr double kFootRadius = 3;
constexpr double kLeftFootStart = 270;
constexpr double kLeftFootSpan = 90;
constexpr double kRightFootStart = 180;
constexpr double kRightFootSpan = 110;
constexpr fColor kShade{100, 100, 100, 255};

constexpr uint64 kSolid = fDrawingContext::FrontPattern;

} // namespace

fBeTabItem::fBeTabItem(const char* caption) : fTabItem(caption) {
    fBeTabItem::recalculateSizeLimits();
}

fBeTabItem::~fBeTabItem() = default;

void fBeTabItem::recalculateSizeLimits() {
    fFont* font = getFont();
    if (font == nullptr) {
        setMinimumSize(kSizeWithoutFont);
        setPreferredSize(kSizeWithoutFont);
        setMaximumSize(kMaximumSize);
        return;
    }
    const fFont::fFontHeight* height = font->getFontHeight();
    labelSize = fPoint(font->getTextWidth(text.c_str()),
                       height->ascent + height->descent + height->leading + kCaptionExtraHeight);
    const fPoint minimum = fPoint(labelSize.x + font->getTextWidth("M"), labelSize.y) + kTabExtra;
    setMinimumSize(minimum);
    setPreferredSize(fPoint(minimum.x * kPreferredWidthFactor, minimum.y + kPreferredExtraHeight));
    setMaximumSize(kMaximumSize);
}

fObject* fBeTabItem::containsPoint(const fPoint& point) const {
    if (active && page) {
        if (fObject* hit = page->containsPoint(point))
            return hit;
    }
    fRectangle area = getObjectFrame();
    area.insetBy(getHorizontalBorder() + kHitEnd, getVerticalBorder());
    return area.contains(point) ? const_cast<fBeTabItem*>(this) : nullptr;
}

bool fBeTabItem::mouseDown(long button, const fPoint& where, long clicks) {
    if (button != fPressTracking::kPrimaryButton || clicks != 1 || !getEnabled())
        return false;
    if (containsPoint(where) == this)
        processEvent(fEvents::ButtonPressed, nullptr);
    return true;
}

bool fBeTabItem::mouseUp(long, const fPoint&, long) {
    return false;
}

bool fBeTabItem::setFocus(bool focus) {
    return fBeLook::setFocus(*this, focus);
}

void fBeTabItem::drawObject(const fRegion& region, bool clip) {
    // 1. The frame inset by the borders, or nothing.
    fRectangle frame = getObjectFrame();
    frame.insetBy(getHorizontalBorder(), getVerticalBorder());
    if (!frame.isValid() || !preDrawObject(region, clip))
        return;
    // 2. The background every time, leaving the ends to the overlapping neighbours.
    fDrawingContext& context = *getDrawingContext();
    const fRectangle whole = getObjectFrame();
    context.setBackgroundColor(getBackgroundColor());
    context.fillRectangle(
        fRectangle(whole.left + kFillEnd, whole.top, whole.right - kFillEnd, whole.bottom),
        fDrawingContext::BackPattern);
    // 3. to 6. The bottom row and the feet.
    drawBottomRow(context, frame);
    // 8. and 9. The caption, centred on the whole tab, and the focus mark under it.
    if (fFont* font = getFont()) {
        const fFont::fFontHeight* height = font->getFontHeight();
        const fPoint position = getPosition();
        const fPoint size = getSize();
        const fPoint origin(position.x + (size.x - labelSize.x) / 2,
                            position.y + height->ascent + (size.y - labelSize.y) / 2);
        context.setFrontColor(getTextColor());
        context.setFont(font);
        context.drawText(text.c_str(), origin);
        if (getFocus()) {
            context.setFrontColor(fColor::KeyboardNavigation);
            context.drawLine(
                fPoint(origin.x, origin.y + height->descent),
                fPoint(origin.x + font->getTextWidth(text.c_str()), origin.y + height->descent),
                kSolid);
        }
    }
    // 7., 10. and 11. The outline inside G.
    drawOutline(context, fRectangle(frame.left + kOutlineEnd, frame.top, frame.right - kOutlineEnd,
                                    frame.bottom));
    // 12. The pass ends.
    postDrawObject();
}

void fBeTabItem::drawBottomRow(fDrawingContext& context, const fRectangle& f) const {
    const fPoint bottomLeft(f.left, f.bottom);
    const fPoint bottomRight(f.right, f.bottom);
    if (active) {
        context.setFrontColor(getBackgroundColor());
        context.drawLine(bottomLeft, bottomRight, kSolid);
    }
    context.setFrontColor(fColor::White);
    context.drawArc(fPoint(f.left + kFootRadius, f.bottom - kFootRadius), kFootRadius, kFootRadius,
                    kLeftFootStart, kLeftFootSpan, kSolid);
    context.drawLine(bottomLeft, fPoint(f.left + 2, f.bottom), kSolid);
    context.drawLine(bottomRight, fPoint(f.right - 3, f.bottom), kSolid);
    // One grey pixel, then the colour set again for the right foot.
    context.setFrontColor(kShade);
    context.drawLine(fPoint(f.right - 4, f.bottom), fPoint(f.right - 4, f.bottom), kSolid);
    context.setFrontColor(kShade);
    context.drawArc(fPoint(f.right - kFootRadius, f.bottom - kFootRadius), kFootRadius, kFootRadius,
                    kRightFootStart, kRightFootSpan, kSolid);
    if (!active) {
        context.setFrontColor(fColor::White);
        context.drawLine(bottomLeft, bottomRight, kSolid);
    }
}

void fBeTabItem::drawOutline(fDrawingContext& context, const fRectangle& g) {
    context.setFrontColor(fColor::White);
    context.drawLine(fPoint(g.left, g.bottom - 4), fPoint(g.left, g.top + 4), kSolid);
    context.drawLine(fPoint(g.left + 1, g.top + 2), fPoint(g.left + 1, g.top + 3), kSolid);
    context.drawLine(fPoint(g.left + 2, g.top + 1), fPoint(g.left + 3, g.top + 1), kSolid);
    context.drawLine(fPoint(g.left + 4, g.top), fPoint(g.right - 4, g.top), kSolid);
    context.drawLine(fPoint(g.right - 2, g.top + 1), fPoint(g.right - 3, g.top + 1), kSolid);
    context.setFrontColor(kShade);
    context.drawLine(fPoint(g.right - 1, g.top + 2), fPoint(g.right - 1, g.top + 3), kSolid);
    context.drawLine(fPoint(g.right, g.top + 4), fPoint(g.right, g.bottom - 4), kSolid);
}
