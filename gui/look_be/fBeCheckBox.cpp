// The check box of the look.
#include "fBeCheckBox.h"

#include "fDrawingContext.h"
#include "fFont.h"
#include "fPressTracking.h"

namespace {

using fBeLook::insetCopy;

// Lays out and paints a check box from stored measurements: recalculateSizeLimits fills labelSize
// and labelPosition, and drawObject takes the box's side and the caption's place from them, so
// both go stale if the text or font changes without a recalculation. Painting turns the active
// flag into the X and the pressed flag into a plain dark edge; the keyboard path changes only
// active.
[[maybe_unused]] fClassInfo* const GlobalfBeCheckBox = makePrototype<fBeCheckBox>();

constexpr fPoint kSizeWithoutFont{10, 10};
// The box column is 1.25 font heights wide; the object is 3 higher than the font.
constexpr double kBoxColumn = 1.25;
constexpr double kExtraHeight = 3;
// The caption's base line sits one pixel above the exact vertical centre.
constexpr double kCaptionRaise = 1;
constexpr double kFillInset = 2;
constexpr fColor kDisabledOutline{192, 192, 192, 255};
constexpr fColor kDisabledMark{152, 152, 255, 255};

constexpr uint64 kSolid = fDrawingContext::FrontPattern;

} // namespace

fBeCheckBox::fBeCheckBox(const char* caption) : fCheckBox(caption) {
    fBeCheckBox::recalculateSizeLimits();
}

fBeCheckBox::~fBeCheckBox() = default;

void fBeCheckBox::recalculateSizeLimits() {
    fFont* font = getFont();
    if (font == nullptr) {
        fBeLook::setSizeLimits(*this, kSizeWithoutFont);
        return;
    }
    const fFont::fFontHeight* height = font->getFontHeight();
    const double lineHeight = height->ascent + height->descent + height->leading;
    const double gap = font->getTextWidth("M");
    double width = font->getTextWidth(text.c_str());
    // An empty caption adds no gap.
    if (width > 0)
        width += gap;
    labelSize = fPoint(width, lineHeight);
    // Half the gap goes before the caption and half stays after it. With a text width of 40, an M
    // of 10, a line height of 16 and ascent 11, the caption starts at (25, 11) and the size is
    // (70, 19); an empty caption gives (20, 19).
    labelPosition = fPoint(gap / 2 + kBoxColumn * lineHeight, height->ascent);
    const fPoint size(width + kBoxColumn * lineHeight, lineHeight + kExtraHeight);
    fBeLook::setSizeLimits(*this, size);
}

bool fBeCheckBox::setFocus(bool focus) {
    return fBeLook::setFocus(*this, focus);
}

bool fBeCheckBox::keyDown(const char* bytes, long length) {
    // Tested before the key, so a disabled box swallows other keys too instead of passing them on.
    if (!getEnabled())
        return true;
    if (!fPressTracking::isTriggerKey(bytes, length))
        return false;
    setActive(!active);
    return true;
}

bool fBeCheckBox::keyUp(const char*, long) {
    return false;
}

void fBeCheckBox::invalidateCheckBox() {
    fBeLook::redrawLeadingSquare(*this);
}

void fBeCheckBox::drawObject(const fRegion& region, bool clip) {
    fRectangle frame;
    if (!fBeLook::beginDrawing(*this, region, clip, frame))
        return;
    fBeLook::fillBackground(*this, frame, clip);
    fDrawingContext& context = *getDrawingContext();
    // 1. The caption, its base line centred on the object's height.
    const fPoint position = getPosition();
    const fPoint origin(position.x + labelPosition.x, position.y + (getSize().y - labelSize.y) / 2 +
                                                          labelPosition.y - kCaptionRaise);
    fBeLook::drawToggleCaption(*this, text.c_str(), origin);
    // 2. and 3. The box at the top left of F, and the X while checked.
    const fRectangle box(frame.left, frame.top, frame.left + labelSize.y, frame.top + labelSize.y);
    // Must come before the X, which the white fill would wipe out.
    drawBox(context, box);
    if (active)
        drawCheckMark(context, box);
    // 4. The focus mark, whatever the other flags.
    fFont* font = getFont();
    // The text is measured again for the underline because labelSize.x includes the gap.
    if (getFocus() && font != nullptr)
        fBeLook::drawFocusUnderline(context, origin, font->getFontHeight()->descent,
                                    font->getTextWidth(text.c_str()));
    postDrawObject();
}

void fBeCheckBox::drawBox(fDrawingContext& context, const fRectangle& box) const {
    context.setFrontColor(fColor::White);
    context.fillRectangle(insetCopy(box, kFillInset), kSolid);
    if (!getEnabled()) {
        context.setFrontColor(kDisabledOutline);
        context.drawRectangle(insetCopy(box, 1), kSolid);
        // A disabled box gets no bevel, so its outermost line keeps the background.
        return;
    }
    const int level = fBeLook::greyLevel(getBackgroundColor());
    // A background level of 224 gives 126 here, 246 for the light edge, 168 for the dark one and
    // 112 when pushed.
    context.setFrontColor(fBeLook::grey(level * 0.5625));
    context.drawRectangle(insetCopy(box, 1), kSolid);
    if (pressed) {
        context.setFrontColor(fBeLook::grey(level / 2));
        context.drawRectangle(box, kSolid);
        return;
    }
    // Each line goes on from where the last one ended.
    context.setFrontColor(fBeLook::grey(level * 0.3125 + 176));
    context.drawLine(fPoint(box.right, box.top), fPoint(box.right, box.bottom), kSolid);
    context.drawLine(fPoint(box.left, box.bottom), kSolid);
    // The pen stands at the bottom left now, so the dark edge runs up and then right. The level is
    // multiplied before the integer division, since 3 / 4 alone is 0.
    context.setFrontColor(fBeLook::grey(level * 3 / 4));
    context.drawLine(fPoint(box.left, box.top), kSolid);
    context.drawLine(fPoint(box.right, box.top), kSolid);
}

// In a box from (0, 0) to (16, 16) one diagonal's middle line runs from (3, 3) to (13, 13). Its
// neighbours are one pixel shorter, so the whole X stays within 3 to 13, one pixel inside the
// white fill that starts at 2.
void fBeCheckBox::drawCheckMark(fDrawingContext& context, const fRectangle& b) const {
    context.setFrontColor(getEnabled() ? fColor::KeyboardNavigation : kDisabledMark);
    // Three lines down each diagonal make an X three pixels thick.
    context.drawLine(fPoint(b.left + 3, b.top + 3), fPoint(b.right - 3, b.bottom - 3), kSolid);
    context.drawLine(fPoint(b.left + 3, b.top + 4), fPoint(b.right - 4, b.bottom - 3), kSolid);
    context.drawLine(fPoint(b.left + 4, b.top + 3), fPoint(b.right - 3, b.bottom - 4), kSolid);
    context.drawLine(fPoint(b.right - 3, b.top + 3), fPoint(b.left + 3, b.bottom - 3), kSolid);
    context.drawLine(fPoint(b.right - 3, b.top + 4), fPoint(b.left + 4, b.bottom - 3), kSolid);
    context.drawLine(fPoint(b.right - 4, b.top + 3), fPoint(b.left + 3, b.bottom - 4), kSolid);
}
