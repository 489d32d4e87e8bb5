// The push button of the look.
#include "fBeButton.h"

#include "fDrawingContext.h"
#include "fFont.h"
#include "fPressTracking.h"
#include "fWidgetCodes.h"

namespace {

using fBeLook::insetCopy;
using fBeLook::StateColor;

// Measures, paints and fires a push button. recalculateSizeLimits keeps the measured caption in
// labelSize, and drawObject centres the caption from it, so the limits must be recalculated
// whenever the text or font changes. Painting passes one frame along: the default ring shrinks it
// in place, and the body and the pushed inversion use what is left. keyDown runs the whole press,
// from pushed look to event, which leaves keyUp nothing to do.
[[maybe_unused]] fClassInfo* const GlobalfBeButton = makePrototype<fBeButton>();

constexpr fColor kBackground{232, 232, 232, 255};
constexpr fPoint kSizeWithoutFont{10, 10};
// The caption's box is 3 higher than the font; the body adds (7, 9) and the widest letter.
constexpr double kCaptionExtraHeight = 3;
constexpr fPoint kBodyExtra{7, 9};
// Twice kDefaultRingWidth, four pixels for each side; change both together or the ring takes room
// from the body.
constexpr fPoint kDefaultRingExtra{8, 8};
constexpr double kDefaultRingWidth = 4;
constexpr double kPushedInset = 2;

constexpr fColor kDisabledCaption{200, 200, 200, 255};
constexpr StateColor kRingOutline{{112, 112, 112, 255}, {200, 200, 200, 255}};
constexpr StateColor kRingInset1{{184, 184, 184, 255}, {226, 226, 226, 255}};
constexpr fColor kRingInset2{226, 226, 226, 255};
constexpr fColor kRingInset3{217, 217, 217, 255};
constexpr StateColor kBodyOutline{{96, 96, 96, 255}, {168, 168, 168, 255}};

constexpr uint64 kSolid = fDrawingContext::FrontPattern;

} // namespace

fBeButton::fBeButton() : fBeButton(nullptr) {}

fBeButton::fBeButton(const char* caption) : fButton(caption) {
    setBackgroundColor(kBackground);
    // The base constructor cannot reach this override, so the limits are worked out here.
    fBeButton::recalculateSizeLimits();
}

fBeButton::~fBeButton() = default;

void fBeButton::recalculateSizeLimits() {
    fFont* font = getFont();
    if (font == nullptr) {
        fBeLook::setSizeLimits(*this, kSizeWithoutFont);
        return;
    }
    const fFont::fFontHeight* height = font->getFontHeight();
    // With a text width of 40, an M of 10 and ascent, descent and leading of 10, 3 and 2,
    // labelSize is (40, 18) and the size (57, 27), or (65, 35) for the default button.
    labelSize = fPoint(font->getTextWidth(text.c_str()),
                       height->ascent + height->descent + height->leading + kCaptionExtraHeight);
    fPoint size = labelSize;
    size.x += font->getTextWidth("M");
    size += kBodyExtra;
    if (getDefaultButton())
        size += kDefaultRingExtra;
    fBeLook::setSizeLimits(*this, size);
}

bool fBeButton::setFocus(bool focus) {
    return fBeLook::setFocus(*this, focus);
}

bool fBeButton::keyDown(const char* bytes, long length) {
    if (!getEnabled() || !fPressTracking::isTriggerKey(bytes, length))
        return false;
    fBeLook::showPushed(*this, pressed);
    redrawFrame();
    // Raised last, so a handler runs when the pushed look is over.
    processEvent(fEvents::ButtonPressed, nullptr);
    return true;
}

bool fBeButton::keyUp(const char*, long) {
    return false;
}

void fBeButton::drawObject(const fRegion& region, bool clip) {
    fRectangle frame;
    if (!fBeLook::beginDrawing(*this, region, clip, frame))
        return;
    fBeLook::fillBackground(
        *this, fRectangle(frame.left + 1, frame.top, frame.right - 1, frame.bottom), clip);
    fDrawingContext& context = *getDrawingContext();
    fFont* font = getFont();
    const bool enabled = getEnabled();
    // 1. The caption, centred in the whole object, borders included.
    fFont::fFontHeight height{0, 0, 0};
    if (font != nullptr)
        height = *font->getFontHeight();
    fPoint position = getPosition();
    fPoint size = getSize();
    // With the size (57, 27), labelSize (40, 18), ascent 10 and the position (0, 0) this gives
    // (8.5, 15.5). The default button's extra 8 moves it by 4 each way, the ring's width, so
    // caption and body stay aligned.
    fPoint origin(position.x + (size.x - labelSize.x) / 2,
                  position.y + height.ascent + (size.y - labelSize.y) / 2 + 1);
    if (font != nullptr) {
        context.setFrontColor(enabled ? getTextColor() : kDisabledCaption);
        context.setFont(font);
        context.drawText(text.c_str(), origin);
    }
    // 2. and 3. The default ring, which moves the body in, and the body.
    if (getDefaultButton())
        drawDefaultRing(context, frame);
    // The inversion below flips pixels already painted, so it has to follow both caption and body;
    // it uses the body's frame and leaves the default ring as it is.
    drawBody(context, frame);
    // 4. Pushed, or else the focus mark.
    if (pressed)
        context.invertRectangle(insetCopy(frame, kPushedInset));
    else if (getFocus() && font != nullptr)
        fBeLook::drawFocusUnderline(context, origin, height.descent,
                                    font->getTextWidth(text.c_str()));
    postDrawObject();
}

void fBeButton::drawDefaultRing(fDrawingContext& context, fRectangle& frame) const {
    const bool enabled = getEnabled();
    context.setFrontColor(kRingOutline.of(enabled));
    fBeLook::drawCutCornerOutline(context, frame);
    context.setFrontColor(kRingInset1.of(enabled));
    context.drawRectangle(insetCopy(frame, 1), kSolid);
    context.setFrontColor(kRingInset2);
    context.drawRectangle(insetCopy(frame, 2), kSolid);
    context.setFrontColor(kRingInset3);
    context.drawRectangle(insetCopy(frame, 3), kSolid);
    // Changes the caller's rectangle: (0, 0, 64, 34) becomes (4, 4, 60, 30). Without this the body
    // would be drawn over the ring.
    frame.insetBy(kDefaultRingWidth, kDefaultRingWidth);
}

void fBeButton::drawBody(fDrawingContext& context, const fRectangle& f) const {
    const bool enabled = getEnabled();
    context.setFrontColor(kBodyOutline.of(enabled));
    fBeLook::drawCutCornerOutline(context, f);
    fBeLook::drawButtonShading(context, f, enabled);
}
