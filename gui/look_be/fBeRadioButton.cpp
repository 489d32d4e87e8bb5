// The radio button of the look.
#include "fBeRadioButton.h"

#include "fDrawingContext.h"
#include "fFont.h"
#include "fPressTracking.h"
#include "fToggleCodes.h"

namespace {

using fBeLook::insetCopy;
using fBeLook::StateColor;

[[maybe_unused]] fClassInfo* const GlobalfBeRadioButton = makePrototype<fBeRadioButton>();

constexpr fPoint kSizeWithoutFont{10, 10};
// The circle column is 1.25 font heights wide; the object is 2 higher than the font.
constexpr double kCircleColumn = 1.25;
constexpr double kExtraHeight = 2;
constexpr double kLightShade = 0.85;
constexpr double kDarkShade = 0.45;
// Arcs in degrees counter-clockwise from three o'clock: the upper-left and lower-right halves,
// and the dot's highlight.
constexpr double kUpperLeft = 45;
constexpr double kLowerRight = 225;
constexpr double kHalf = 180;
constexpr double kHighlightStart = 90;
constexpr double kHighlightSpan = 60;

constexpr StateColor kDotOuter{{0, 0, 154, 255}, {102, 102, 154, 255}};
constexpr StateColor kDotInner{{0, 0, 229, 255}, {102, 102, 229, 255}};

constexpr uint64 kSolid = fDrawingContext::FrontPattern;

} // namespace

fBeRadioButton::fBeRadioButton(const char* caption) : fRadioButton(caption) {
    fBeRadioButton::recalculateSizeLimits();
}

fBeRadioButton::~fBeRadioButton() = default;

void fBeRadioButton::recalculateSizeLimits() {
    fFont* font = getFont();
    if (font == nullptr) {
        fBeLook::setSizeLimits(*this, kSizeWithoutFont);
        return;
    }
    const fFont::fFontHeight* height = font->getFontHeight();
    const double lineHeight = height->ascent + height->descent + height->leading;
    const double gap = font->getTextWidth("M");
    labelSize = fPoint(font->getTextWidth(text.c_str()) + gap, lineHeight);
    labelPosition = fPoint(gap / 2 + kCircleColumn * lineHeight, height->ascent);
    fBeLook::setSizeLimits(*this, labelSize + fPoint(kCircleColumn * lineHeight, kExtraHeight));
}

bool fBeRadioButton::setFocus(bool focus) {
    return fBeLook::setFocus(*this, focus);
}

bool fBeRadioButton::keyDown(const char* bytes, long length) {
    if (!getEnabled())
        return true;
    if (!fPressTracking::isTriggerKey(bytes, length))
        return false;
    processEvent(fEvents::RadioButtonActivated, nullptr);
    return true;
}

bool fBeRadioButton::keyUp(const char*, long) {
    return false;
}

void fBeRadioButton::invalidateRadioButton() {
    fBeLook::redrawLeadingSquare(*this);
}

void fBeRadioButton::drawObject(const fRegion& region, bool clip) {
    fRectangle frame;
    if (!fBeLook::beginDrawing(*this, region, clip, frame))
        return;
    fBeLook::fillBackground(*this, frame, clip);
    fDrawingContext& context = *getDrawingContext();
    // 1. The caption, its base line centred on the object's height.
    const fPoint position = getPosition();
    const fPoint origin(position.x + labelPosition.x,
                        position.y + (getSize().y - labelSize.y) / 2 + labelPosition.y);
    fBeLook::drawToggleCaption(*this, text.c_str(), origin);
    // 2. The circle's box, in whole pixels; every later box is it moved in by whole pixels.
    fRectangle circle(frame.left, frame.top + 1, frame.left + labelSize.y,
                      frame.top + labelSize.y + 1);
    circle.roundToInteger();
    // 3. to 5. The dark upper-left half disc, the rim and the centre.
    context.setFrontColor(fBeLook::grey(fBeLook::greyLevel(getBackgroundColor()) * kDarkShade));
    context.fillArc(circle, kUpperLeft, kHalf, kSolid);
    drawRim(context, circle);
    drawCentre(context, circle);
    // 6. The focus mark, whatever the other flags.
    fFont* font = getFont();
    if (getFocus() && font != nullptr)
        fBeLook::drawFocusUnderline(context, origin, font->getFontHeight()->descent,
                                    font->getTextWidth(text.c_str()));
    postDrawObject();
}

void fBeRadioButton::drawRim(fDrawingContext& context, const fRectangle& circle) const {
    const int level = fBeLook::greyLevel(getBackgroundColor());
    if (pressed) {
        context.setFrontColor(fBeLook::grey(level * kDarkShade));
        context.drawEllipse(circle, kSolid);
        return;
    }
    context.setFrontColor(fBeLook::grey(level * kLightShade));
    context.drawArc(circle, kUpperLeft, kHalf, kSolid);
    if (getEnabled()) {
        context.setFrontColor(fColor::White);
        context.drawArc(circle, kLowerRight, kHalf, kSolid);
    }
}

void fBeRadioButton::drawCentre(fDrawingContext& context, const fRectangle& c) const {
    if (!active) {
        context.setFrontColor(fColor::White);
        context.fillEllipse(insetCopy(c, 2), kSolid);
        return;
    }
    const bool enabled = getEnabled();
    context.setFrontColor(kDotOuter.of(enabled));
    context.fillEllipse(insetCopy(c, 2), kSolid);
    context.setFrontColor(kDotInner.of(enabled));
    context.fillEllipse(fRectangle(c.left + 3, c.top + 3, c.right - 4, c.bottom - 4), kSolid);
    context.setFrontColor(kDotOuter.of(enabled));
    context.drawArc(insetCopy(c, 3), kLowerRight, kHalf, kSolid);
    // A small highlight at the upper left, white in every state.
    context.setFrontColor(fColor::White);
    context.drawArc(insetCopy(c, 4), kHighlightStart, kHighlightSpan, kSolid);
}
