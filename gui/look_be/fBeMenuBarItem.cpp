// A top-level entry of a menu bar in the look.
#include "fBeMenuBarItem.h"

#include "fDrawingContext.h"
#include "fFont.h"

namespace {

// Measures and draws one text entry made of a fixed strip at the left, the text, and a fixed strip
// at the right. recalculateSizeLimits stores the part sizes and the base line's start, and
// drawObject adds position, borders and alignment to them, so the limits have to be computed
// before the first drawing.
[[maybe_unused]] fClassInfo* const GlobalfBeMenuBarItem = makePrototype<fBeMenuBarItem>();

constexpr fPoint kLargestSize{4000, 4000};
constexpr double kLeftPart = 8;
constexpr double kRightPart = 10;
constexpr double kExtraHeight = 3;

} // namespace

fBeMenuBarItem::fBeMenuBarItem(const char* text) : fBeMenuOpener<fMenuItem>(text) {
    fBeMenuLook::useMenuFont(*this);
    setOpeningMouseButton(0);
    fObject::setBorders(0.0);
    // Comes last because it measures the text in the font chosen above.
    fBeMenuBarItem::recalculateSizeLimits();
}

fBeMenuBarItem::~fBeMenuBarItem() = default;

void fBeMenuBarItem::calculateColors() {
    fBeMenuLook::calculateColors(*this, &shadow, nullptr, nullptr);
}

void fBeMenuBarItem::recalculateSizeLimits() {
    // This check has to stay first, as the lines below use the font without testing it.
    if (fBeMenuLook::placeholderLimits(*this))
        return;
    fFont* font = getFont();
    const fFont::fFontHeight* height = font->getFontHeight();
    const double lineHeight = height->ascent + height->descent + height->leading;
    const double width = font->getTextWidth(getText());
    leftPartSize = fPoint(kLeftPart, lineHeight);
    rightPartSize = fPoint(kRightPart, lineHeight);
    centerPartSize = fPoint(width, lineHeight);
    textOrigin = fPoint(kLeftPart, height->ascent);
    const fPoint size(kLeftPart + width + kRightPart, lineHeight + kExtraHeight);
    setMinimumSize(size);
    setPreferredSize(size);
    setMaximumSize(kLargestSize);
}

void fBeMenuBarItem::drawObject(const fRegion& region, bool clip) {
    fRectangle frame;
    if (!fBeLook::beginDrawing(*this, region, clip, frame))
        return;
    // The colours come after the frame checks; beginDrawing set the context's background.
    calculateColors();
    fBeMenuLook::fillMenuBackground(*this, frame, highlighted ? &shadow : nullptr);
    // The base line, moved by the alignments against the centre part.
    const fPoint borders(getHorizontalBorder(), getVerticalBorder());
    fPoint origin = getPosition() + borders + textOrigin + fPoint(getCenterPartPosition(), 0);
    const fPoint size = getSize();
    // Centring adds half of the spare width and right alignment all of it: a width of 100 with a
    // centre part of 40 moves the text by 30 or 60.
    if (getHorizontalAlignment() == AlignHorizontalCenter)
        origin.x += (size.x - getCenterPartWidth()) / 2;
    else if (getHorizontalAlignment() == AlignRight)
        origin.x += size.x - getCenterPartWidth();
    // The spare height is measured against the line height alone, so the 3 extra pixels move a
    // centred text down by 1.5.
    if (getVerticalAlignment() == AlignVerticalCenter)
        origin.y += (size.y - centerPartSize.y) / 2;
    else if (getVerticalAlignment() == AlignBottom)
        origin.y += size.y - centerPartSize.y;
    fBeMenuLook::drawItemText(*this, getText(), origin);
    postDrawObject();
}
