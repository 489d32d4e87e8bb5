// The entry of a menu field in the look.
#include "fBeMenuFieldItem.h"

#include <cmath>

#include "fDrawingContext.h"
#include "fFont.h"
#include "fScriptMethod.h"

namespace {

// Turns a label, a text and a framed part into one menu entry in three stages that feed each
// other. Measuring stores the sizes of the label and the pop-up part, layout turns those sizes and
// the granted width into widths and positions, and drawing takes that geometry as it stands.
// Measuring therefore has to come before layout, and layout before drawing. The two script methods
// go through the ordinary setters, which store a value and ask for an update.
[[maybe_unused]] fClassInfo* const GlobalfBeMenuFieldItem = makePrototype<fBeMenuFieldItem>();

constexpr fPoint kLargestSize{4000, 4000};
// Around the text in the pop-up part: 4 each way, and 8 more across.
constexpr fPoint kPopupPadding{12, 4};
constexpr double kPopupTextInset = 3;
constexpr double kPopupWeight = 100;

// The handlers read values[0] without a check of their own, so each relies on the argument list
// declared beside it.
constexpr fScriptMethod<fBeMenuFieldItem> fieldItemMethods[] = {
    {"Spacing",
     {ScriptDouble},
     [](fBeMenuFieldItem& item, const fScriptValues& values, fReturnValue&) {
         item.setSpacing(values[0].number);
     }},
    {"LabelWeight",
     {ScriptDouble},
     [](fBeMenuFieldItem& item, const fScriptValues& values, fReturnValue&) {
         item.setLabelWeight(values[0].number);
     }},
};

// How far the vertical alignment moves something of height within a whole of height whole.
double alignedOffset(fObject::VerticalAlignment alignment, double whole, double height) {
    // With whole 30 and height 18 the result is 6 for centre, 12 for bottom and 0 otherwise. A
    // height larger than the whole gives a negative offset.
    if (alignment == fObject::AlignVerticalCenter)
        return (whole - height) / 2;
    if (alignment == fObject::AlignBottom)
        return whole - height;
    return 0;
}

} // namespace

fBeMenuFieldItem::fBeMenuFieldItem(const char* text) : fBeMenuOpener<fMenuFieldItem>(text) {
    fBeMenuLook::useMenuFont(*this);
    setOpeningMouseButton(0);
    // Comes after the font is chosen, because the limits are measured with it.
    fBeMenuFieldItem::recalculateSizeLimits();
}

fBeMenuFieldItem::~fBeMenuFieldItem() = default;

fReturnValue fBeMenuFieldItem::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(fieldItemMethods, *this, name, arguments,
                                [&] { return fMenuFieldItem::doMethod(name, arguments); });
}

// Fills three colours because the frame needs light and dark besides the highlight's shadow.
void fBeMenuFieldItem::calculateColors() {
    fBeMenuLook::calculateColors(*this, &shadow, &light, &dark);
}

void fBeMenuFieldItem::setSpacing(double value) {
    if (value < 0)
        return;
    spacing = value;
    // The spacing enters both the minimum width and the split in setSize, so a new value affects
    // both.
    updateIfNeeded();
}

void fBeMenuFieldItem::setLabelWeight(double value) {
    // A weight above 0 keeps the label's share, weight / (100 + weight), between 0 and 1: 100
    // gives a half, 300 three quarters.
    if (value <= 0)
        return;
    labelWeight = value;
    updateIfNeeded();
}

void fBeMenuFieldItem::recalculateSizeLimits() {
    // Returning here leaves popupPartSize and labelSize as last measured. The code below uses the
    // font unchecked and relies on this test for it.
    if (fBeMenuLook::placeholderLimits(*this))
        return;
    fFont* font = getFont();
    const fFont::fFontHeight* height = font->getFontHeight();
    const double lineHeight = height->ascent + height->descent + height->leading;
    // With text 40 wide, label 30 and line height 15, the pop-up part is (52, 19) and the label
    // (30, 15); spacing 8 makes the whole (90, 19) before borders.
    popupPartSize = fPoint(font->getTextWidth(getText()), lineHeight) + kPopupPadding;
    labelSize = fPoint(font->getTextWidth(getLabel()), lineHeight);
    const fPoint size(popupPartSize.x + labelSize.x + spacing,
                      std::max(popupPartSize.y, labelSize.y));
    fBeLook::setSizeLimits(*this, size);
}

void fBeMenuFieldItem::setSize(const fPoint& size) {
    fObject::setSize(size);
    fFont* font = getFont();
    // Without a font the size is stored but the earlier positions and widths stay.
    if (font == nullptr)
        return;
    const fFont::fFontHeight* height = font->getFontHeight();
    const double lineHeight = height->ascent + height->descent + height->leading;
    popupTextOrigin = fPoint(kPopupTextInset,
                             height->ascent + kPopupTextInset + (popupPartSize.y - lineHeight) / 2);
    // The split of the width: by weight first, then each part at least its measured width.
    const fPoint borders(getHorizontalBorder(), getVerticalBorder());
    const double available = size.x - 2 * borders.x - spacing;
    // Width 200, border 1 and spacing 8 leave 190; the even split gives 95 + 0.5, rounded to 96,
    // and the pop-up part takes the remaining 94. Taking the rest, not rounding twice, keeps the
    // sum exact.
    labelWidth = std::rint(available * labelWeight / (kPopupWeight + labelWeight) + 0.5);
    popupWidth = available - labelWidth;
    if (labelWidth < labelSize.x) {
        labelWidth = labelSize.x;
        popupWidth = available - labelWidth;
    }
    // Tested last so that the pop-up part wins when both cannot fit. At 82 available, with
    // minimums 30 and 52, the split 42 and 40 becomes 30 and 52.
    if (popupWidth < popupPartSize.x) {
        popupWidth = popupPartSize.x;
        labelWidth = available - popupWidth;
    }
    const VerticalAlignment alignment = getVerticalAlignment();
    labelPosition =
        borders + fPoint(0, height->ascent + alignedOffset(alignment, size.y, lineHeight));
    // Continuing the 200 wide example, x is 1 + 96 + 8 = 105, and 94 more reaches 199, one border
    // short of the edge.
    popupPartPosition =
        fPoint(borders.x + labelWidth + spacing, alignedOffset(alignment, size.y, popupPartSize.y));
}

void fBeMenuFieldItem::drawObject(const fRegion& region, bool clip) {
    fRectangle frame;
    // A refusal ends the drawing before postDrawObject, and the context is used unchecked below,
    // so nothing may be drawn ahead of this test.
    if (!fBeLook::beginDrawing(*this, region, clip, frame))
        return;
    calculateColors();
    fBeMenuLook::fillMenuBackground(*this, frame, highlighted ? &shadow : nullptr);
    fDrawingContext& context = *getDrawingContext();
    const fPoint position = getPosition();
    // The pop-up part's frame: light on top and left, dark on right and bottom.
    const fPoint leftTop = position + popupPartPosition;
    // The right and bottom edges belong to the rectangle, hence the - 1: 94 wide from 105 ends at
    // 198.
    const fRectangle popup(leftTop.x, leftTop.y, leftTop.x + popupWidth - 1,
                           leftTop.y + popupPartSize.y - 1);
    constexpr uint64 solid = fDrawingContext::FrontPattern;
    context.setFrontColor(light);
    context.drawLine(popup.getLeftBottom(), popup.getLeftTop(), solid);
    // Continues from the pen, which the line before left at the left-top corner, so these two
    // calls must stay in order.
    context.drawLine(popup.getRightTop(), solid);
    context.setFrontColor(dark);
    // Starts one below the right-top corner, and the bottom line stops one short of the left edge,
    // so both light corners survive.
    context.drawLine(fPoint(popup.right, popup.top + 1), popup.getRightBottom(), solid);
    context.drawLine(fPoint(popup.left + 1, popup.bottom), solid);
    // The label and the text, the text moved by the horizontal alignment.
    fBeMenuLook::drawItemText(*this, getLabel(), position + labelPosition);
    fPoint origin = leftTop + popupTextOrigin + fPoint(getCenterPartPosition(), 0);
    if (getHorizontalAlignment() == AlignHorizontalCenter)
        origin.x += (getSize().x - getCenterPartWidth()) / 2;
    else if (getHorizontalAlignment() == AlignRight)
        origin.x += getSize().x - getCenterPartWidth();
    fBeMenuLook::drawItemText(*this, getText(), origin);
    postDrawObject();
}
