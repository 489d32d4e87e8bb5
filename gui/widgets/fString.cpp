// The one-line text display with a turned font.
#include "fString.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "BMessage.h"
#include "fDrawingContext.h"
#include "fFactory.h"
#include "fFont.h"
#include "fScriptMethod.h"
#include "fTextSizeChange.h"
#include "fValueMessage.h"
#include "fWidgetCodes.h"
#include "fWidgetDrawing.h"

namespace {

// Measures one line of text as the box its turned and slanted glyph area covers, derives size
// limits from that box and draws the text inside it. Every path to the numbers goes through
// measure, which fills textSize and baselineOffset; the limits and setText use the first,
// drawObject both. setSize records the size the layout gave, and setText compares new text with
// that record to decide whether to ask for another layout. Scripts and SetValue messages end in
// the same setters as direct calls.
constexpr fPoint kEmptySize{5, 5};
constexpr fPoint kMaximumContent{4000, 4000};
constexpr fColor kDisabledTextColor{120, 120, 120, 255};
constexpr double kRightAngle = 90;

constexpr fScriptMethod<fString> stringMethods[] = {
    {"Text",
     {ScriptString},
     [](fString& string, const fScriptValues& values, fReturnValue&) {
         string.setText(values[0].text);
     }},
    {"Value",
     {ScriptLong},
     [](fString& string, const fScriptValues& values, fReturnValue&) {
         string.setValue(values[0].integer);
     }},
    {"Shrink",
     {ScriptBool},
     [](fString& string, const fScriptValues& values, fReturnValue&) {
         string.setShrinkMode(values[0].flag);
     }},
    {"MinimumWidthText",
     {ScriptString},
     [](fString& string, const fScriptValues& values, fReturnValue&) {
         string.setMinimumWidthText(values[0].text);
     }},
};

} // namespace

// The text must be in place before initializeObject runs, because that call measures it for the
// size limits.
fString::fString(const char* initial) : text(initial != nullptr ? initial : "") {
    initializeObject();
}

fString::fString(long value) : text(fValueMessage::valueText(value)) {
    initializeObject();
}

fString::fString(fClassInfoDummy1) : fString(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

// Leaves out initializeObject, so an object built from the tag gets no font and no limits from
// this class.
fString::fString(fClassInfoDummy2 tag) : fObject(tag) {}

fString::~fString() = default;

fClassInfo* fString::createInstance() const {
    return new fString(static_cast<const char*>(nullptr));
}

fReturnValue fString::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(stringMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

// The font comes first and the limits last: the limits are measured with that font, and with no
// minimum-width text set they follow the text alone.
void fString::initializeObject() {
    setFont(fFont::PlainFont);
    shrinkMode = false;
    minimumWidthText.reset();
    recalculateSizeLimits();
}

void fString::setShrinkMode(bool shrink) {
    shrinkMode = shrink;
}

void fString::setText(const char* newText) {
    if (newText == nullptr)
        return;
    text = newText;
    // measure writes its results only on success, so without a font both are zeroed here;
    // otherwise the box of the previous text would remain.
    if (!measure(text.c_str(), textSize, baselineOffset))
        textSize = baselineOffset = fPoint::Origin;
    // The widened size is used only for the comparison. textSize keeps the text's own box, which
    // drawObject needs for alignment.
    fPoint wanted = widenedToMinimumWidthText(textSize);
    fTextSizeChange::Change change = fTextSizeChange::compare(wanted, currentSize);
    if (change == fTextSizeChange::Change::Grown ||
        (change == fTextSizeChange::Change::Shrunk && shrinkMode))
        updateIfNeeded();
    // Needed even when no layout was asked for, since different text can have the same box.
    // Without a context there is nothing to redraw.
    if (fDrawingContext* context = getDrawingContext())
        context->forceRedraw(getObjectFrame());
}

void fString::setValue(long value) {
    setText(fValueMessage::valueText(value).c_str());
}

void fString::setMinimumWidthText(const char* newText) {
    if (newText == nullptr)
        return;
    minimumWidthText = newText;
    updateIfNeeded();
}

// Places four corners around the baseline start, slants the top two, turns all four and takes the
// enclosing box. For upright text of width 50, ascent 10, descent 3 and leading 1, x runs from 0
// to 50 and y from -4 to 10, so size is (51, 15) and offset is (0, 9). Both outputs stay untouched
// when it returns false.
bool fString::measure(const char* measured, fPoint& size, fPoint& offset) {
    fFont* font = getFont();
    if (font == nullptr)
        return false;
    double width = font->getTextWidth(measured);
    fFont::fFontHeight* height = font->getFontHeight();
    double ascent = height->ascent;
    double below = height->descent + height->leading;
    double rotation = font->getRotation();
    // A shear of 90 degrees is upright and gives a slant of 0.
    double slant = kRightAngle - font->getShear();
    // 1.-4. The corners in y-up coordinates: the bottom ones turned, the top ones slanted
    // at the ascent's height first.
    fPoint corners[4] = {fPoint(0, -below), fPoint(0, ascent), fPoint(0, ascent),
                         fPoint(width, -below)};
    for (int top : {1, 2}) {
        corners[top].rotateBy(slant);
        corners[top].x += top == 2 ? width : 0;
        // Turning the corner also lowered it; putting y back to the ascent keeps only the sideways
        // shift, so slanted text stays as tall as upright text.
        corners[top].y = ascent;
    }
    for (fPoint& corner : corners)
        corner.rotateBy(rotation);
    // 5. Their box.
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const fPoint& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    size = fPoint(std::abs(maxX - minX) + 1, std::abs(maxY - minY) + 1);
    // Corners are y-up while the offset counts down from the box's top, so the highest corner
    // gives the vertical distance to the baseline.
    offset = fPoint(-minX, maxY - 1);
    return true;
}

fPoint fString::widenedToMinimumWidthText(fPoint size) {
    fPoint minimum, unusedOffset;
    if (minimumWidthText && measure(minimumWidthText->c_str(), minimum, unusedOffset))
        size.setToMaximum(minimum);
    return size;
}

void fString::recalculateSizeLimits() {
    // Without a font the maximum size, textSize and baselineOffset keep their earlier values; only
    // the minimum and preferred sizes fall back.
    if (!measure(text.c_str(), textSize, baselineOffset)) {
        setMinimumSize(kEmptySize);
        setPreferredSize(kEmptySize);
        return;
    }
    fPoint content = widenedToMinimumWidthText(textSize);
    setMinimumSize(content);
    setPreferredSize(content);
    setMaximumSize(kMaximumContent);
}

void fString::setSize(const fPoint& size) {
    fObject::setSize(size);
    currentSize = size;
}

bool fString::setFocus(bool) {
    return false;
}

bool fString::dispatchMessage(unsigned long code, BMessage* message) {
    if (static_cast<uint32>(code) != fEvents::SetValue)
        return fObject::dispatchMessage(code, message);
    // The bounds span the whole range of long. A message without a usable number changes nothing
    // but still counts as handled.
    if (std::optional<long> value = fValueMessage::integerValue(message, LONG_MIN, LONG_MAX))
        setValue(*value);
    return true;
}

void fString::drawObject(const fRegion& region, bool remember) {
    // The frame inside the borders, and the background by the fill rule.
    if (!fWidgetDrawing::beginWithBackground(*this, region, remember))
        return;
    fDrawingContext* context = getDrawingContext();
    context->setFrontColor(getEnabled() ? getTextColor() : kDisabledTextColor);
    context->setFont(getFont());
    // The drawing point, the text's box aligned against the full size.
    fPoint size = getSize();
    // The baseline offset turns the box's top left corner into the drawing point. With a size 100
    // wide and a text box 51 wide, centring then adds 24.5 and right alignment 49.
    fPoint point =
        getPosition() + fPoint(getHorizontalBorder(), getVerticalBorder()) + baselineOffset;
    if (getHorizontalAlignment() == AlignHorizontalCenter)
        point.x += (size.x - textSize.x) / 2;
    else if (getHorizontalAlignment() == AlignRight)
        point.x += size.x - textSize.x;
    if (getVerticalAlignment() == AlignVerticalCenter)
        point.y += (size.y - textSize.y) / 2;
    else if (getVerticalAlignment() == AlignBottom)
        point.y += size.y - textSize.y;
    context->drawText(text.c_str(), point);
    postDrawObject();
}
