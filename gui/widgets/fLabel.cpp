// The multi-line text display.
#include "fLabel.h"

#include <algorithm>
#include <climits>
#include <cstring>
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

// Content size used when the measured text size is (0, 0), so that a label without lines still
// takes up some room.
constexpr fPoint kEmptySize{5, 5};
constexpr fPoint kMaximumContent{4000, 4000};
constexpr fColor kDisabledTextColor{120, 120, 120, 255};
constexpr double kUprightRotation = 0;
constexpr double kUprightShear = 90;
constexpr char kLineBreak = '\n';

constexpr fScriptMethod<fLabel> labelMethods[] = {
    {"Line",
     {ScriptString},
     [](fLabel& label, const fScriptValues& values, fReturnValue&) {
         label.addLine(values[0].text);
     }},
    {"Text",
     {ScriptString},
     [](fLabel& label, const fScriptValues& values, fReturnValue&) {
         label.setText(values[0].text);
     }},
    {"Value",
     {ScriptLong},
     [](fLabel& label, const fScriptValues& values, fReturnValue&) {
         label.setValue(values[0].integer);
     }},
    {"Shrink",
     {ScriptBool},
     [](fLabel& label, const fScriptValues& values, fReturnValue&) {
         label.setShrinkMode(values[0].flag);
     }},
    {"MinimumWidthText",
     {ScriptString},
     [](fLabel& label, const fScriptValues& values, fReturnValue&) {
         label.setMinimumWidthText(values[0].text);
     }},
};

} // namespace

fLabel::fLabel(const char* text) {
    // Has to come before the text: setText measures the new lines with the font that is set here.
    initializeObject();
    setText(text);
}

fLabel::fLabel(long value) {
    initializeObject();
    setValue(value);
}

fLabel::fLabel(fClassInfoDummy1) : fLabel(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fLabel::fLabel(fClassInfoDummy2 tag) : fObject(tag) {}

fLabel::~fLabel() = default;

fClassInfo* fLabel::createInstance() const {
    // The cast selects the text constructor, and a null text leaves the new label without lines.
    return new fLabel(static_cast<const char*>(nullptr));
}

fReturnValue fLabel::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(labelMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fLabel::initializeObject() {
    // The font comes before the limits because measureLines reports (0, 0) without one. In the
    // constructors no line exists yet, so the limits computed below start at (5, 5).
    setFont(fFont::PlainFont);
    shrinkMode = false;
    minimumWidthText.reset();
    recalculateSizeLimits();
}

void fLabel::setShrinkMode(bool shrink) {
    shrinkMode = shrink;
}

void fLabel::setMinimumWidthText(const char* text) {
    if (text == nullptr)
        return;
    minimumWidthText = text;
    updateIfNeeded();
}

void fLabel::addLine(const char* text) {
    if (text == nullptr)
        return;
    lines.addItem(new fLine(text));
    updateIfNeeded();
}

void fLabel::setText(const char* text) {
    // 1. New lines, one per piece between line breaks.
    lines.makeEmpty();
    if (text != nullptr) {
        const char* piece = text;
        // Each pass adds the piece before a break and moves just past it; the statement after the
        // loop adds the rest. For "ab\ncd" the loop adds "ab", finds no further break, and "cd" is
        // added last.
        for (const char* end; (end = strchr(piece, kLineBreak)) != nullptr; piece = end + 1)
            lines.addItem(new fLine(std::string(piece, end)));
        lines.addItem(new fLine(piece));
    }
    // 2. Their size; the limits themselves are recomputed only by a layout.
    measureLines();
    // The widened size stays local, while textSize keeps the plain measurement until
    // recalculateSizeLimits next runs. Because the minimum-width text counts here, a short text
    // does not look shrunk while that text holds the width.
    fPoint wanted = widenedToMinimumWidthText(textSize);
    // 3.-5. A layout when the text grew, or shrank in shrink mode; else a redraw later.
    fTextSizeChange::Change change = fTextSizeChange::compare(wanted, currentSize);
    // With a current size of (100, 20), a wanted width of 120 asks for a layout, 80 keeps the
    // size, and 60, being under 70 %, asks for one only in shrink mode.
    if (change == fTextSizeChange::Change::Grown ||
        (change == fTextSizeChange::Change::Shrunk && shrinkMode)) {
        updateIfNeeded();
        return;
    }
    // Without a context there is nothing to redraw on; the new lines are simply used by the next
    // drawObject.
    if (fDrawingContext* context = getDrawingContext())
        context->forceRedraw(getObjectFrame());
}

void fLabel::setValue(long value) {
    // The converted text need only last for this call, since each fLine holds its own string.
    setText(fValueMessage::valueText(value).c_str());
}

double fLabel::lineHeight() {
    // Needs a font: measureLines and drawObject both check for one before they call this.
    fFont::fFontHeight* height = getFont()->getFontHeight();
    return height->ascent + height->descent + height->leading;
}

bool fLabel::measureLines() {
    fFont* font = getFont();
    if (font == nullptr) {
        textSize = firstBaselineOffset = fPoint::Origin;
        return false;
    }
    double widest = 0;
    for (unsigned long index = 0; fLine* line = lines.getItem(index); index++) {
        // The width is kept on the line because drawObject aligns with it. A change of font or
        // text must therefore be measured again before drawing, or lines are placed by stale
        // widths.
        line->setWidth(font->getTextWidth(line->getText()));
        widest = std::max(widest, line->getWidth());
    }
    // For three lines, the widest 80, with ascent 9, descent 2 and leading 1, the size is (80,
    // 36).
    textSize = fPoint(widest, static_cast<double>(lines.getLength()) * lineHeight());
    firstBaselineOffset = fPoint(0, font->getFontHeight()->ascent);
    return true;
}

fPoint fLabel::widenedToMinimumWidthText(fPoint size) {
    fFont* font = getFont();
    if (!minimumWidthText || font == nullptr || getDrawingContext() == nullptr)
        return size;
    // A size of (40, 12) with a minimum-width text 100 wide and ascent 9 becomes (100, 12): only
    // the width grows.
    size.setToMaximum(
        fPoint(font->getTextWidth(minimumWidthText->c_str()), font->getFontHeight()->ascent));
    return size;
}

void fLabel::recalculateSizeLimits() {
    if (measureLines())
        textSize = widenedToMinimumWidthText(textSize);
    // One empty line is not the empty case: it has width 0 but a full line height, so its size
    // differs from (0, 0) and is used as it is.
    fPoint content = textSize == fPoint::Origin ? kEmptySize : textSize;
    setMinimumSize(content);
    setPreferredSize(content);
    setMaximumSize(kMaximumContent);
}

void fLabel::setSize(const fPoint& size) {
    fObject::setSize(size);
    currentSize = size;
}

void fLabel::setFont(const fFont* font) {
    fObject::setFont(font);
    if (fFont* own = getFont()) {
        // Set after the base call, on the font the label then holds. Measuring and drawing both
        // assume level lines stacked straight down.
        own->setRotation(kUprightRotation);
        own->setShear(kUprightShear);
    }
    updateIfNeeded();
}

bool fLabel::setFocus(bool) {
    return false;
}

bool fLabel::dispatchMessage(unsigned long code, BMessage* message) {
    if (static_cast<uint32>(code) != fEvents::SetValue)
        return fObject::dispatchMessage(code, message);
    if (std::optional<long> value = fValueMessage::integerValue(message, LONG_MIN, LONG_MAX))
        setValue(*value);
    if (const char* text = fValueMessage::textValue(message))
        setText(text);
    return true;
}

void fLabel::drawObject(const fRegion& region, bool remember) {
    // 1. The frame inside the borders.
    fRectangle inner = fWidgetDrawing::innerFrame(*this);
    // The frame is tested first, so preDrawObject is not called for an invalid one. Once it has
    // succeeded, the code must reach postDrawObject at the end; an early return in between would
    // leave the pair open.
    if (!inner.isValid() || !preDrawObject(region, remember))
        return;
    fDrawingContext* context = getDrawingContext();
    // 2. The background, always.
    fWidgetDrawing::useBackgroundColor(*context, *this);
    // Clears what was drawn before, which matters when setText put a shorter text into an
    // unchanged frame.
    context->fillRectangle(inner, fDrawingContext::BackPattern);
    // 3. Colour and font.
    context->setFrontColor(getEnabled() ? getTextColor() : kDisabledTextColor);
    context->setFont(getFont());
    // 4. The first baseline, the block aligned vertically against the full size.
    fPoint size = getSize();
    // drawText is given a baseline, not a top edge, hence the ascent in firstBaselineOffset.
    fPoint start =
        getPosition() + fPoint(getHorizontalBorder(), getVerticalBorder()) + firstBaselineOffset;
    // With height 40 and text height 24 the block moves down by 8 when centred and by 16 at the
    // bottom.
    if (getVerticalAlignment() == AlignVerticalCenter)
        start.y += (size.y - textSize.y) / 2;
    else if (getVerticalAlignment() == AlignBottom)
        start.y += size.y - textSize.y;
    // 5. Each line aligned on its own.
    double step = getFont() != nullptr ? lineHeight() : 0;
    for (unsigned long index = 0; fLine* line = lines.getItem(index); index++) {
        double x = start.x;
        if (getHorizontalAlignment() == AlignHorizontalCenter)
            x += (size.x - line->getWidth()) / 2;
        else if (getHorizontalAlignment() == AlignRight)
            x += size.x - line->getWidth();
        context->drawText(line->getText(), fPoint(x, start.y));
        start.y += step;
    }
    // 6.
    postDrawObject();
}
