// The list header's column resizer.
#include "fBeListViewHeaderResizer.h"

#include <cstdio>

#include "BApplication.h"
#include "fBeListViewHeaderMetrics.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fFactory.h"
#include "fFont.h"
#include "fPressTracking.h"
#include "fVerticalListView.h"
#include "fWidgetCodes.h"

// Draws a narrow vertical bar and manages the pointer's cursor around it. Entering the bar sets
// the cursor below, and leaving puts the hand back unless a press is held. The tracking flag links
// the mouse hooks: while it is set mouseExited leaves the cursor alone, so mouseUp has to restore
// the hand when the release falls outside. The size limits and the opening of the drawing pass
// come from the helpers shared with the header button.
const unsigned char ColumnResizeCursor[cursor_data::kSize] = {
    16, 1, 8, 8, // size, depth, hot spot row and column
    // image
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x09, 0x20, 0x19, 0x30, 0x39, 0x38, 0x79, 0x3c,
    0x39, 0x38, 0x19, 0x30, 0x09, 0x20, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    // mask
    0x03, 0x80, 0x03, 0x80, 0x03, 0x80, 0x0f, 0xe0, 0x1f, 0xf0, 0x3f, 0xf8, 0x7f, 0xfc, 0xff, 0xfe,
    0x7f, 0xfc, 0x3f, 0xf8, 0x1f, 0xf0, 0x0f, 0xe0, 0x03, 0x80, 0x03, 0x80, 0x03, 0x80, 0x00, 0x00};

namespace {

using namespace fBeListViewHeaderMetrics;

constexpr fColor kLineColor{96, 96, 96, 255};
constexpr double kResizerWidth = 1;

void trace(const char* operation, const char* step) {
    fprintf(stderr, "fBeListViewHeaderResizer::%s() %s\n", operation, step);
}

void setCursor(const void* cursor) {
    // be_app is null while the program has no application object; the cursor is then left as it
    // is.
    if (be_app != nullptr)
        be_app->SetCursor(cursor);
}

} // namespace

fBeListViewHeaderResizer::fBeListViewHeaderResizer() : fBeListViewHeaderResizer(nullptr) {}

fBeListViewHeaderResizer::fBeListViewHeaderResizer(const char* text) : fButton(text) {
    trace("fBeListViewHeaderResizer", "in");
    initObject();
    trace("fBeListViewHeaderResizer", "out");
}

fBeListViewHeaderResizer::fBeListViewHeaderResizer(fClassInfoDummy1)
    : fBeListViewHeaderResizer(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "fBe");
}

// Skips initObject, so borders, weight, font and limits stay as fButton leaves them.
fBeListViewHeaderResizer::fBeListViewHeaderResizer(fClassInfoDummy2 tag) : fButton(tag) {}

fBeListViewHeaderResizer::~fBeListViewHeaderResizer() {
    trace("~fBeListViewHeaderResizer", "in");
    trace("~fBeListViewHeaderResizer", "out");
}

void fBeListViewHeaderResizer::initObject() {
    setBorders(0);
    setHorizontalWeight(0);
    // Must come before the limits, which are measured with this font.
    setFont(fFont::PlainFont);
    recalculateSizeLimits();
}

void fBeListViewHeaderResizer::recalculateSizeLimits() {
    trace("recalculateSizeLimits", "in");
    double height = 0;
    if (headerTextHeight(*this, height)) {
        labelSize = fPoint(getFont()->getTextWidth(text.c_str()), height);
        // The text does not affect the width. One size serves as minimum, preferred and maximum,
        // so the bar cannot be stretched; a text height of 12 gives (1, 16), as tall as a header
        // button with the same font metrics.
        fPoint size(kResizerWidth, height + kTextPadding);
        setMinimumSize(size);
        setPreferredSize(size);
        setMaximumSize(size);
    } else {
        setMinimumSize(kFontlessSize);
        setPreferredSize(kFontlessSize);
        setMaximumSize(kFontlessMaximum);
    }
    getMinimumSize().printToStream("fBeListViewHeaderResizer::recalculateSizeLimits() minimum ");
    trace("recalculateSizeLimits", "out");
}

void fBeListViewHeaderResizer::setPosition(const fPoint& position) {
    trace("setPosition", "in");
    position.printToStream("fBeListViewHeaderResizer::setPosition() ");
    // The position is passed on unchanged; this override adds only the traces.
    fObject::setPosition(position);
    trace("setPosition", "out");
}

fObject* fBeListViewHeaderResizer::containsPoint(const fPoint& point) const {
    trace("containsPoint", "in");
    fRectangle area = getObjectFrame();
    // With borders smaller than the constant the inset is negative and widens the area, since a
    // bar one pixel wide would be hard to hit. With a border of 0 and an inset of 3, a frame from
    // x 60 to 61 is hit from 57 to 64.
    area.insetBy(getHorizontalBorder() - fVerticalListView::fResizerButtonInset,
                 getVerticalBorder());
    area.printToStream("fBeListViewHeaderResizer::containsPoint() ");
    point.printToStream("fBeListViewHeaderResizer::containsPoint() ");
    fObject* hit = area.contains(point) ? const_cast<fBeListViewHeaderResizer*>(this) : nullptr;
    trace("containsPoint", "out");
    return hit;
}

void fBeListViewHeaderResizer::mouseEntered(const fPoint& where) {
    trace("mouseEntered", "in");
    where.printToStream("fBeListViewHeaderResizer::mouseEntered() ");
    setCursor(ColumnResizeCursor);
    trace("mouseEntered", "out");
}

void fBeListViewHeaderResizer::mouseExited(const fPoint& where) {
    trace("mouseExited", "in");
    where.printToStream("fBeListViewHeaderResizer::mouseExited() ");
    // During a press the resize cursor stays even off the bar; mouseUp then decides about it.
    if (!tracking)
        setCursor(B_HAND_CURSOR);
    trace("mouseExited", "out");
}

bool fBeListViewHeaderResizer::mouseDown(long button, const fPoint& where, long) {
    trace("mouseDown", "in");
    where.printToStream("fBeListViewHeaderResizer::mouseDown() ");
    // The shared helper works on the same two flags that mouseUp reads and clears.
    bool taken = fPressTracking::mouseDown(*this, tracking, pressed, button);
    trace("mouseDown", "out");
    return taken;
}

bool fBeListViewHeaderResizer::mouseUp(long button, const fPoint& where, long) {
    trace("mouseUp", "in");
    where.printToStream("fBeListViewHeaderResizer::mouseUp() ");
    bool hit = false;
    // A release without a held press, or of another button, changes nothing and answers false.
    if (tracking && button == fPressTracking::kPrimaryButton) {
        // Cleared before the event is raised, so a handler already finds the press over.
        tracking = false;
        // Uses the widened area, so a release just beside the visible line still counts as a
        // click.
        hit = containsPoint(where) == this;
        if (hit)
            processEvent(fEvents::ButtonPressed, nullptr);
        if (pressed) {
            pressed = false;
            redrawFrame();
        }
        // mouseExited kept the resize cursor while the press was held, so a release outside must
        // put the hand back here. On a hit the pointer is still over the bar and the cursor stays.
        if (!hit)
            setCursor(B_HAND_CURSOR);
    }
    trace("mouseUp", "out");
    return hit;
}

bool fBeListViewHeaderResizer::setFocus(bool) {
    return false;
}

void fBeListViewHeaderResizer::drawObject(const fRegion& region, bool remember) {
    trace("drawObject", "in");
    getObjectFrame().printToStream("fBeListViewHeaderResizer::drawObject() ");
    // postDrawObject belongs inside this branch: when the pass was not opened there is nothing to
    // close.
    if (beginHeaderDrawing(*this, region, remember, pressed)) {
        fDrawingContext* context = getDrawingContext();
        fRectangle frame = getObjectFrame();
        // A line as wide as the resizer; the pen is given back, so the header objects drawn
        // after it keep theirs.
        double penSize = context->getPenSize();
        // Taken from the actual size, not kResizerWidth, so a bar without a font, which may be
        // wider, gets a matching line.
        context->setPenSize(getSize().x);
        context->setFrontColor(kLineColor);
        context->drawLine(frame.getLeftTop(), frame.getLeftBottom(), fDrawingContext::FrontPattern);
        context->setPenSize(penSize);
        postDrawObject();
    }
    trace("drawObject", "out");
}
