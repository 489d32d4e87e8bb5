// The cycle button of the look.
#include "fBeCycleButton.h"

#include <cmath>

#include "fDrawingContext.h"
#include "fFont.h"
#include "fPressTracking.h"
#include "fWidgetCodes.h"

namespace {

using fBeLook::insetCopy;
using fBeLook::StateColor;

[[maybe_unused]] fClassInfo* const GlobalfBeCycleButton = makePrototype<fBeCycleButton>();

constexpr fPoint kSizeWithoutText{10, 10};
// The body adds (7, 10) to the widest text and the font's height; the mark column is 1.25
// times the height wide.
constexpr fPoint kBodyExtra{7, 10};
constexpr double kMarkColumn = 1.25;
// The mark area inside F: 4 in from the left and bottom, 5 from the top.
constexpr double kMarkLeft = 4;
constexpr double kMarkTop = 5;
constexpr double kMarkBottom = 4;
constexpr double kPushedInset = 2;
// Arcs in degrees counter-clockwise from three o'clock: the ring leaves the wedge up to half
// past one open.
constexpr double kRingStart = 45;
constexpr double kRingSpan = 315;

constexpr StateColor kMarkColour{{0, 0, 0, 255}, {168, 168, 168, 255}};
constexpr StateColor kOutline{{88, 88, 88, 255}, {168, 168, 168, 255}};
constexpr fColor kDisabledText{168, 168, 168, 255};
constexpr fColor kRingInside{233, 233, 233, 255};

constexpr uint64 kSolid = fDrawingContext::FrontPattern;

// Pixel-inclusive extents.
double widthOf(const fRectangle& rectangle) {
    return rectangle.right - rectangle.left + 1;
}
double heightOf(const fRectangle& rectangle) {
    return rectangle.bottom - rectangle.top + 1;
}

} // namespace

fBeCycleButton::fBeCycleButton() {
    fBeCycleButton::recalculateSizeLimits();
}

fBeCycleButton::~fBeCycleButton() = default;

void fBeCycleButton::recalculateSizeLimits() {
    fFont* font = getFont();
    if (font == nullptr || count == 0) {
        setMinimumSize(kSizeWithoutText);
        setPreferredSize(kSizeWithoutText);
        return;
    }
    const double gap = font->getTextWidth("M");
    double widest = 0;
    for (long position = 0; position < count; position++) {
        textWidths[position] = font->getTextWidth(getText(position)) + gap;
        widest = std::max(widest, textWidths[position]);
    }
    const fFont::fFontHeight* height = font->getFontHeight();
    fPoint size = fPoint(widest, height->ascent + height->descent + height->leading) + kBodyExtra;
    size.x += kMarkColumn * size.y;
    fBeLook::setSizeLimits(*this, size);
}

bool fBeCycleButton::setFocus(bool focus) {
    return fBeLook::setFocus(*this, focus);
}

bool fBeCycleButton::keyDown(const char* bytes, long length) {
    if (!getEnabled())
        return true;
    if (!fPressTracking::isTriggerKey(bytes, length))
        return false;
    fBeLook::showPushed(*this, pressed);
    // Advanced before the released look, which shows the new text.
    index = count > 0 ? (index + 1) % count : 0;
    redraw(getObjectFrame());
    processEvent(fEvents::ButtonPressed, nullptr);
    return true;
}

bool fBeCycleButton::keyUp(const char*, long) {
    return false;
}

void fBeCycleButton::drawObject(const fRegion& region, bool clip) {
    fRectangle frame;
    if (!fBeLook::beginDrawing(*this, region, clip, frame))
        return;
    fBeLook::fillBackground(
        *this, fRectangle(frame.left + 1, frame.top, frame.right - 1, frame.bottom), clip);
    fDrawingContext& context = *getDrawingContext();
    const bool enabled = getEnabled();
    fFont* font = getFont();
    const char* current = getText(index);
    const bool hasText = font != nullptr && current != nullptr;
    // 1. The current text, centred right of the mark column.
    const fPoint position = getPosition();
    const fPoint size = getSize();
    fFont::fFontHeight height{0, 0, 0};
    double textWidth = 0;
    fPoint origin;
    if (hasText) {
        height = *font->getFontHeight();
        textWidth = textWidths[index] - font->getTextWidth("M");
        const double column = kMarkColumn * size.y;
        origin = fPoint(position.x + column + (size.x - column - textWidth) / 2,
                        position.y + height.ascent +
                            (size.y - (height.ascent + height.descent + height.leading)) / 2);
        context.setFrontColor(enabled ? getTextColor() : kDisabledText);
        context.setFont(font);
        context.drawText(current, origin);
    }
    // 2. to 5. The mark area, its separator and the circular arrow.
    const fRectangle mark(frame.left + kMarkLeft, frame.top + kMarkTop,
                          frame.left + kMarkLeft + kMarkColumn * (heightOf(frame) + 1),
                          frame.bottom - kMarkBottom);
    context.setFrontColor(kMarkColour.of(enabled));
    context.drawLine(fPoint(mark.right, mark.top), fPoint(mark.right, mark.bottom), kSolid);
    context.setFrontColor(fColor::White);
    context.drawLine(fPoint(mark.right + 1, mark.top), fPoint(mark.right + 1, mark.bottom), kSolid);
    drawMark(context, mark);
    // 6. and 7. The body, as the push button's with a darker outline.
    context.setFrontColor(kOutline.of(enabled));
    fBeLook::drawCutCornerOutline(context, frame);
    fBeLook::drawButtonShading(context, frame, enabled);
    // 8. Pushed, or else the focus mark under the text.
    if (pressed)
        context.invertRectangle(insetCopy(frame, kPushedInset));
    else if (getFocus() && hasText)
        fBeLook::drawFocusUnderline(context, origin, height.descent, textWidth);
    postDrawObject();
}

void fBeCycleButton::drawMark(fDrawingContext& context, const fRectangle& mark) const {
    const bool enabled = getEnabled();
    // d is even: twice the rounded-up half of the area's half height (ties to even).
    const double side = heightOf(mark);
    const double d = 2 * std::ceil(std::nearbyint(side / 2) / 2);
    fRectangle ring;
    ring.top = mark.top;
    ring.bottom = mark.bottom;
    ring.left = mark.left + std::floor((widthOf(mark) - side - 2 - d / 2) / 2);
    ring.right = ring.left + side + 1;
    context.setFrontColor(kMarkColour.of(enabled));
    context.fillArc(ring, kRingStart, kRingSpan, kSolid);
    // The inside fill leaves a ring k thick.
    const double k = std::floor(d / 3);
    context.setFrontColor(kRingInside);
    context.fillArc(insetCopy(ring, k), kRingStart, kRingSpan, kSolid);
    // The arrowhead: d / 2 rows, each 2 shorter and 1 higher, pointing up into the open wedge.
    context.setFrontColor(kMarkColour.of(enabled));
    fPoint row(ring.right + 1 - std::nearbyint(d / 2) - std::floor(k / 2), ring.top + d);
    for (double n = d; n >= 2; n -= 2) {
        context.drawLine(row, row + fPoint(n - 1, 0), kSolid);
        row += fPoint(1, -1);
    }
}
