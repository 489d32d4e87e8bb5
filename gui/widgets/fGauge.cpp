// The progress bar.
#include "fGauge.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "BMessage.h"
#include "InterfaceSettings.h"
#include "fDrawingContext.h"
#include "fFactory.h"
#include "fScriptMethod.h"
#include "fValueMessage.h"
#include "fWidgetCodes.h"
#include "fWidgetDrawing.h"

namespace {

// Keeps a value and a total and paints their ratio as a bar in a bevelled track. Script calls and
// value messages end in the same setters, which store first and then redraw the object frame.
// Drawing gets its number from getPercentage and picks the bar colour from it, so no percentage is
// stored. Size limits are set by initializeGauge and later only by setBarHeight, since
// recalculateSizeLimits is empty.
constexpr long kPrototypeTotal = 100;
// The height of 7 is a bar of 5 plus the two frame lines, the same sum setBarHeight makes.
constexpr fPoint kMinimumContent{10, 7};
constexpr fPoint kPreferredContent{100, 7};
constexpr fPoint kMaximumContent{4000, 4000};
// The frame line above and below the bar.
constexpr double kFrameLines = 2;
constexpr fColor kTrackColor{192, 192, 192, 255};
constexpr int64 kFullPercentage = 100;
constexpr unsigned long kByteMask = 0xff;

// Wraps instead of clamping: 255 stays 255, but 256 becomes 0 and 300 becomes 44.
unsigned char lowByte(unsigned long component) {
    return static_cast<unsigned char>(component & kByteMask);
}

// Each handler reads its values by position, so the type list and the fields used in the lambda
// have to change together.
constexpr fScriptMethod<fGauge> gaugeMethods[] = {
    {"BarHeight",
     {ScriptDouble},
     [](fGauge& gauge, const fScriptValues& values, fReturnValue&) {
         gauge.setBarHeight(values[0].number);
     }},
    {"Values",
     {ScriptLong, ScriptLong},
     [](fGauge& gauge, const fScriptValues& values, fReturnValue&) {
         gauge.setValues(values[0].integer, values[1].integer);
     }},
    {"Value",
     {ScriptLong},
     [](fGauge& gauge, const fScriptValues& values, fReturnValue&) {
         gauge.setValue(values[0].integer);
     }},
    {"TotalValue",
     {ScriptLong},
     [](fGauge& gauge, const fScriptValues& values, fReturnValue&) {
         gauge.setTotalValue(values[0].integer);
     }},
    {"GaugeColor",
     {ScriptUnsignedLong, ScriptUnsignedLong, ScriptUnsignedLong, ScriptUnsignedLong},
     [](fGauge& gauge, const fScriptValues& values, fReturnValue&) {
         gauge.setGaugeColor(lowByte(values[0].natural), lowByte(values[1].natural),
                             lowByte(values[2].natural), lowByte(values[3].natural));
     }},
    {"FullColor",
     {ScriptUnsignedLong, ScriptUnsignedLong, ScriptUnsignedLong, ScriptUnsignedLong},
     [](fGauge& gauge, const fScriptValues& values, fReturnValue&) {
         gauge.setFullColor(lowByte(values[0].natural), lowByte(values[1].natural),
                            lowByte(values[2].natural), lowByte(values[3].natural));
     }},
};

} // namespace

fGauge::fGauge(long initialTotal) {
    // The navigation colour is read once here; a later change of the platform setting does not
    // reach an existing gauge.
    initializeGauge(keyboard_navigation_color(), initialTotal);
}

fGauge::fGauge(fColor color, long initialTotal) {
    initializeGauge(color, initialTotal);
}

// The prototype skips initializeGauge, so its total stays 0 and its colours stay (0, 0, 0, 0).
// Usable gauges come from createInstance.
fGauge::fGauge(fClassInfoDummy1) : fGauge(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fGauge::fGauge(fClassInfoDummy2 tag) : fObject(tag) {}

fGauge::~fGauge() = default;

void fGauge::initializeGauge(fColor color, long initialTotal) {
    gaugeColor = color;
    fullColor = fColor::Red;
    total = static_cast<int32>(initialTotal);
    value = 0;
    setMinimumSize(kMinimumContent);
    setPreferredSize(kPreferredContent);
    setMaximumSize(kMaximumContent);
    setVerticalWeight(0.0);
}

fClassInfo* fGauge::createInstance() const {
    return new fGauge(kPrototypeTotal);
}

fReturnValue fGauge::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(gaugeMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fGauge::setBarHeight(double height) {
    // The negated comparison also catches NaN, which fails every comparison; isfinite then stops
    // infinity.
    if (!(height >= 0) || !std::isfinite(height))
        return;
    // The preferred size read back includes both borders, while the setter takes content only.
    // With borders of 3, a content width of 100 reads as 106, and 106 - 6 gives 100 again. Without
    // the subtraction the gauge would widen on each call.
    double contentWidth = getPreferredSize().x - 2 * getHorizontalBorder();
    setPreferredSize(fPoint(contentWidth, height + kFrameLines));
    updateIfNeeded();
}

void fGauge::redrawFrame() {
    redraw(getObjectFrame());
}

// Both numbers are stored before the single redraw, so going from 50 of 100 to 150 of 200 never
// shows 150 of 100 in the full colour.
void fGauge::setValues(long newValue, long newTotal) {
    value = static_cast<int32>(newValue);
    total = static_cast<int32>(newTotal);
    redrawFrame();
}

void fGauge::setValue(long newValue) {
    value = static_cast<int32>(newValue);
    redrawFrame();
}

void fGauge::setTotalValue(long newTotal) {
    total = static_cast<int32>(newTotal);
    redrawFrame();
}

void fGauge::setGaugeColor(const fColor& color) {
    if (color == gaugeColor)
        return;
    gaugeColor = color;
    redrawFrame();
}

void fGauge::setGaugeColor(unsigned char red, unsigned char green, unsigned char blue,
                           unsigned char alpha) {
    setGaugeColor(fColor(red, green, blue, alpha));
}

void fGauge::setFullColor(unsigned char red, unsigned char green, unsigned char blue,
                          unsigned char alpha) {
    fullColor = fColor(red, green, blue, alpha);
}

void fGauge::recalculateSizeLimits() {}

bool fGauge::setFocus(bool) {
    return false;
}

void fGauge::messageReceived(unsigned long code, BMessage* message) {
    if (static_cast<uint32>(code) != fEvents::SetValue || message == nullptr)
        return;
    // A number in the message wins and ends the handling. The limits match the 32-bit field, so
    // the narrowing in setValue loses nothing.
    if (std::optional<long> number = fValueMessage::integerValue(message, INT32_MIN, INT32_MAX)) {
        setValue(*number);
        return;
    }
    std::optional<double> number = fValueMessage::numberFromText(fValueMessage::textValue(message));
    // Zero is tested before truncation, so the text "0.5" passes the test while "0" does not.
    if (number && *number != 0)
        setValue(fValueMessage::truncatedInto(*number, INT32_MIN, INT32_MAX));
}

int32 fGauge::getPercentage() const {
    // Avoids a division by zero. The resulting 100 is not above 100, so an empty job shows a whole
    // bar in the gauge colour.
    if (total == 0)
        return static_cast<int32>(kFullPercentage);
    // The product needs 64 bits: 30,000,000 × 100 is already beyond the 32-bit range. Division
    // comes last to keep precision, so 1 of 3 gives 33 and -1 of 3 gives -33.
    int64 percentage = static_cast<int64>(value) * kFullPercentage / total;
    // A large value over a small total still exceeds 32 bits: 2,000,000,000 of 1 gives
    // 200,000,000,000, which becomes INT32_MAX.
    return static_cast<int32>(std::clamp<int64>(percentage, INT32_MIN, INT32_MAX));
}

void fGauge::drawObject(const fRegion& region, bool remember) {
    // 1. The frame inside the borders; the background stays as it is.
    fRectangle frame = fWidgetDrawing::innerFrame(*this);
    // The frame is tested first, so an invalid one never starts a drawing pass. Once preDrawObject
    // has succeeded, the code must run through to postDrawObject.
    if (!frame.isValid() || !preDrawObject(region, remember))
        return;
    fDrawingContext* context = getDrawingContext();
    // 2. The sunken bevel.
    context->setFrontColor(fColor::Black);
    context->drawLine(frame.getLeftBottom(), frame.getLeftTop(), fDrawingContext::FrontPattern);
    // With one point given, the line continues from where the last one ended, so these four calls
    // depend on their order.
    context->drawLine(frame.getRightTop(), fDrawingContext::FrontPattern);
    context->setFrontColor(fColor::White);
    context->drawLine(frame.getRightBottom(), fDrawingContext::FrontPattern);
    context->drawLine(frame.getLeftBottom(), fDrawingContext::FrontPattern);
    // 3. What the bar shows.
    int32 percentage = getPercentage();
    fColor barColor = gaugeColor;
    // The colour is chosen before the cap hides the excess: 150 becomes a whole bar in the full
    // colour, while exactly 100 keeps the gauge colour.
    if (percentage > kFullPercentage) {
        percentage = static_cast<int32>(kFullPercentage);
        barColor = fullColor;
    }
    // 4. The track.
    fRectangle track = frame;
    // One unit in on each side keeps the fills off the bevel lines drawn above.
    track.insetBy(1, 1);
    context->setFrontColor(kTrackColor);
    context->fillRectangle(track, fDrawingContext::FrontPattern);
    // 5. The bar, its right edge handed on as computed.
    fRectangle bar = track;
    // Dividing as double keeps the fraction: a track at 11 with width 98 puts the 50 % edge at 11
    // + 48.5 = 59.5.
    bar.right =
        track.left + percentage * (track.getWidth() - 1) / static_cast<double>(kFullPercentage);
    context->setFrontColor(barColor);
    context->fillRectangle(bar, fDrawingContext::FrontPattern);
    // 6.
    postDrawObject();
}
