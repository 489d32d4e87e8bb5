// The bevelled square lamp.
#include "fVornLED.h"

#include <optional>

#include "fDrawingContext.h"
#include "fFactory.h"
#include "fWidgetDrawing.h"

namespace {

// One set of colours for the lamp. drawObject picks a part by pointer to member, so one helper
// serves all three.
struct Shades {
    fColor fill;
    fColor light;
    fColor shadow;
};

// By colour value when lit.
constexpr Shades kLitShades[] = {
    {{224, 0, 0, 255}, {240, 192, 192, 255}, {80, 0, 0, 255}},
    {{0, 224, 0, 255}, {192, 240, 192, 255}, {0, 80, 0, 255}},
    {{0, 0, 224, 255}, {192, 192, 240, 255}, {0, 0, 80, 255}},
    {{224, 224, 0, 255}, {240, 240, 192, 255}, {80, 80, 0, 255}},
};
constexpr Shades kDarkShades{{208, 208, 208, 255}, {240, 240, 240, 255}, {64, 64, 64, 255}};
// Taken from the table, so it grows with added rows; with four rows the valid colour values are 0
// to 3.
constexpr int32 kColorCount = sizeof kLitShades / sizeof kLitShades[0];

// Insets of the light's parts from the frame's edges.
constexpr double kFillInset = 2;
constexpr double kLineInset = 1;
constexpr double kGlintLeft = 3;
constexpr double kGlintTop = 3;
constexpr double kGlintEnd = 5;

} // namespace

fVornLED::fVornLED(Color initial) : fLED(initial) {}

fVornLED::fVornLED(fClassInfoDummy1) : fVornLED(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fVornLED::fVornLED(fClassInfoDummy2 tag) : fLED(tag) {}

fVornLED::~fVornLED() = default;

fClassInfo* fVornLED::createInstance() const {
    return new fVornLED(Red);
}

void fVornLED::recalculateSizeLimits() {}

void fVornLED::drawObject(const fRegion& region, bool remember) {
    // 1. The frame inside the borders.
    fRectangle frame = fWidgetDrawing::innerFrame(*this);
    // The frame is tested first, so an invalid one never opens a pass that postDrawObject would
    // have to close.
    if (!frame.isValid() || !preDrawObject(region, remember))
        return;
    fDrawingContext* context = getDrawingContext();
    // The colours; none for a lit lamp of no known colour, which keeps the context's.
    std::optional<Shades> shades;
    // Being dark is tested before the colour, so an unlit lamp looks the same whatever its colour.
    // The table is indexed after both bounds are checked.
    if (!isLit())
        shades = kDarkShades;
    else if (getColor() >= 0 && getColor() < kColorCount)
        shades = kLitShades[getColor()];
    auto use = [&](fColor Shades::*part) {
        if (shades)
            context->setFrontColor((*shades).*part);
    };
    constexpr uint64 solid = fDrawingContext::FrontPattern;
    double left = frame.left, top = frame.top, right = frame.right, bottom = frame.bottom;
    // 2. The light's face.
    use(&Shades::fill);
    // In a frame from (0, 0) to (13, 13) the face runs from (2, 2) to (11, 11), leaving one line
    // for the bevel and one for the outline.
    context->fillRectangle(
        fRectangle(left + kFillInset, top + kFillInset, right - kFillInset, bottom - kFillInset),
        solid);
    // 3. Its lit edges and the glint.
    use(&Shades::light);
    context->drawLine(fPoint(left + kLineInset, bottom - kLineInset),
                      fPoint(left + kLineInset, top + kLineInset), solid);
    // Given a single point, drawLine goes on from where the line before ended, so these two calls
    // must stay together and in this order.
    context->drawLine(fPoint(right - kLineInset, top + kLineInset), solid);
    context->drawLine(fPoint(left + kGlintLeft, top + kGlintEnd),
                      fPoint(left + kGlintLeft, top + kGlintTop), solid);
    context->drawLine(fPoint(left + kGlintEnd, top + kGlintTop), solid);
    // 4. Its shadowed edges.
    use(&Shades::shadow);
    // Starts and ends on the light line's two ends, so it must come after it for the shadow to win
    // at those corners.
    context->drawLine(fPoint(right - kLineInset, top + kLineInset),
                      fPoint(right - kLineInset, bottom - kLineInset), solid);
    context->drawLine(fPoint(left + kLineInset, bottom - kLineInset), solid);
    // 5. The outline.
    context->setFrontColor(fColor::Black);
    // Black is set directly rather than through the helper, so the outline is black even when no
    // shades were chosen.
    context->drawRectangle(frame, solid);
    // 6.
    postDrawObject();
}
