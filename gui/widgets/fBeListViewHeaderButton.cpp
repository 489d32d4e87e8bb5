// The list header's column button.
#include "fBeListViewHeaderButton.h"

#include <cstdio>

#include "BBitmap.h"
#include "BMessage.h"
#include "BView.h"
#include "BWindow.h"
#include "fAlarm.h"
#include "fBeListViewHeaderMetrics.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fFactory.h"
#include "fFont.h"
#include "fImage.h"
#include "fPressTracking.h"
#include "fScriptMethod.h"
#include "fVerticalListView.h"
#include "fWidgetCodes.h"
#include "fWidgetDrawing.h"

namespace {

using namespace fBeListViewHeaderMetrics;

// The hold alarm's event and action.
constexpr uint32 kAlarmEvent = 'fALM';
// Set as the alarm route's action and compared in dispatchMessage, so both must use this one code.
constexpr uint32 kHoldElapsed = 'Plop';
// In microseconds: 250000 is a quarter of a second.
constexpr long long kHoldTime = 250000;
constexpr fColor kHeaderBackground{216, 216, 216, 255};
constexpr fColor kDisabledText{200, 200, 200, 255};
constexpr fColor kInsideLight{64, 64, 64, 255};
constexpr fColor kLight{255, 255, 255, 255};
constexpr fColor kShadow{150, 150, 150, 255};
constexpr fColor kUnderline{0, 0, 0, 255};
// The translucent image dragged.
constexpr uint8 kDragAlpha = 160;
// Used by both drawObject and newDrawObject, so the dragged image has its text where the button
// has it.
constexpr double kTextInset = 1;
constexpr double kBaselineDrop = 2;

// Names that are not in this table go on to fButton::doMethod.
constexpr fScriptMethod<fBeListViewHeaderButton> headerButtonMethods[] = {
    {"UnderScoreMode",
     {ScriptLong},
     [](fBeListViewHeaderButton& button, const fScriptValues& values, fReturnValue&) {
         // The integer is stored without a range check; a value other than 0 and 1, such as 5, is
         // drawn like DottedUnderline.
         button.setUnderScoreMode(
             static_cast<fBeListViewHeaderButton::UnderScoreMode>(values[0].integer));
     }},
};

// Replaces the colour's own alpha with kDragAlpha, so everything in the drag image is equally
// translucent.
rgb_color translucent(fColor color) {
    return rgb_color{color.red, color.green, color.blue, kDragAlpha};
}

} // namespace

fBeListViewHeaderButton::fBeListViewHeaderButton() : fBeListViewHeaderButton(nullptr) {}

fBeListViewHeaderButton::fBeListViewHeaderButton(const char* text) : fButton(text) {
    initObject();
}

fBeListViewHeaderButton::fBeListViewHeaderButton(fClassInfoDummy1)
    : fBeListViewHeaderButton(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "fBe");
}

// Skips initObject, so an object made this way has no alarm until setAlarmTime is called.
fBeListViewHeaderButton::fBeListViewHeaderButton(fClassInfoDummy2 tag) : fButton(tag) {}

fBeListViewHeaderButton::~fBeListViewHeaderButton() = default;

fReturnValue fBeListViewHeaderButton::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(headerButtonMethods, *this, name, arguments,
                                [&] { return fButton::doMethod(name, arguments); });
}

// Runs inside the constructor, where the virtual recalculateSizeLimits is this class's version
// even when a derived object is being built.
void fBeListViewHeaderButton::initObject() {
    dragStarted = false;
    pressPoint = fPoint::Origin;
    setBorders(0);
    setVerticalWeight(0);
    setBackgroundColor(kHeaderBackground);
    recalculateSizeLimits();
    setAlarmTime(kHoldTime);
}

// The button is both source and target of the route, so the tick comes back to its own
// dispatchMessage. The new alarm does not run until mouseDown starts it.
void fBeListViewHeaderButton::setAlarmTime(long long time) {
    auto* route = new fEventRoute(kAlarmEvent);
    route->setAction(kHoldElapsed);
    route->setSourcePointer(this);
    route->setTargetPointer(this);
    alarm = std::make_unique<fAlarm>();
    alarm->setAlarm(route, time, 0, 0);
}

void fBeListViewHeaderButton::setUnderScoreMode(UnderScoreMode mode) {
    // Only stores the mode and asks for no redraw; the line changes the next time drawObject runs.
    underlineMode = mode;
}

fBeListViewHeaderButton::UnderScoreMode fBeListViewHeaderButton::getUnderScoreMode() const {
    return underlineMode;
}

// headerTextHeight must come first, since it sets the font size at which the widths below are
// measured. A text 40 wide, an "M" 8 wide and a height of 12 give a minimum of (48, 16) and a
// maximum of (4000, 16): the button can grow sideways only.
void fBeListViewHeaderButton::recalculateSizeLimits() {
    double height = 0;
    if (!headerTextHeight(*this, height)) {
        setMinimumSize(kFontlessSize);
        setPreferredSize(kFontlessSize);
        setMaximumSize(kFontlessMaximum);
        return;
    }
    fFont* font = getFont();
    // Holds the bare text width without the "M" margin; drawObject takes the underline's length
    // from it.
    labelSize = fPoint(font->getTextWidth(text.c_str()), height);
    fPoint size(labelSize.x + font->getTextWidth("M"), height + kTextPadding);
    setMinimumSize(size);
    setPreferredSize(size);
    setMaximumSize(fPoint(kFontlessMaximum.x, height + kTextPadding));
}

fObject* fBeListViewHeaderButton::containsPoint(const fPoint& point) const {
    // Gives up a strip at each side to the neighbouring resizers, whose own hit area reaches out
    // by the same constant. With borders of 0 and an inset of 3, a button from x 0 to 60 is hit
    // from 3 to 57.
    fRectangle area = getObjectFrame();
    area.insetBy(getHorizontalBorder() + fVerticalListView::fResizerButtonInset,
                 getVerticalBorder());
    return area.contains(point) ? const_cast<fBeListViewHeaderButton*>(this) : nullptr;
}

bool fBeListViewHeaderButton::mouseDown(long button, const fPoint& where, long) {
    if (!getEnabled() || button != fPressTracking::kPrimaryButton)
        return false;
    // tracking lets mouseMoved and the alarm's tick start a drag; pressed only selects the dark
    // drawing.
    tracking = pressed = true;
    // Kept for startDragging, which works out from it where the pointer holds the image.
    pressPoint = where;
    redrawFrame();
    // The alarm gets the button's current window at each press, before it is started.
    alarm->setSourceWindow(getWindow());
    alarm->startAlarm();
    return true;
}

bool fBeListViewHeaderButton::mouseUp(long button, const fPoint& where, long) {
    pressPoint = fPoint::Origin;
    if (!tracking || button != fPressTracking::kPrimaryButton)
        return false;
    // Cleared before the event is raised, so a handler already finds the press over.
    tracking = false;
    // The narrowed area counts here too: a release on the strip left to a resizer raises no event
    // and answers false.
    bool hit = containsPoint(where) == this;
    if (hit)
        processEvent(fEvents::ButtonPressed, nullptr);
    // Ends the hold and makes the button ready for the next press, wherever the pointer was
    // released.
    if (pressed) {
        pressed = false;
        alarm->stopAlarm();
        dragStarted = false;
        redrawFrame();
    }
    return hit;
}

// Crossing the edge leaves pressed alone, so the button stays dark when the pointer slides off
// during a press.
void fBeListViewHeaderButton::mouseEntered(const fPoint&) {}

void fBeListViewHeaderButton::mouseExited(const fPoint&) {}

void fBeListViewHeaderButton::mouseMoved(const fPoint&) {
    // There is no distance threshold: the first move during a press starts the drag, and
    // dragStarted keeps later moves from starting another.
    if (tracking && !dragStarted)
        startDragging();
}

bool fBeListViewHeaderButton::setFocus(bool) {
    return false;
}

bool fBeListViewHeaderButton::keyDown(const char*, long) {
    return false;
}

bool fBeListViewHeaderButton::keyUp(const char*, long) {
    return false;
}

bool fBeListViewHeaderButton::dispatchMessage(unsigned long code, BMessage* message) {
    // Only the low 32 bits are compared, since unsigned long can be wider than a message code.
    if (static_cast<uint32>(code) != kHoldElapsed)
        return fObject::dispatchMessage(code, message);
    // A tick queued before the release finds the press gone.
    if (!tracking)
        return true;
    // Stopped before the drag begins, so the alarm is no longer running while the image is drawn.
    alarm->stopAlarm();
    startDragging();
    redrawFrame();
    return true;
}

void fBeListViewHeaderButton::startDragging() {
    dragStarted = true;
    fRectangle frame = getObjectFrame();
    // The frame moved to the origin. A frame from (100, 20) to (159, 35) gives (0, 0) to (59, 15),
    // which is 60 by 16 pixels because both edges count.
    fRectangle bounds(0, 0, frame.right - frame.left, frame.bottom - frame.top);
    // The first flag lets the bitmap accept child views, and the 32-bit format with alpha keeps
    // the translucency.
    auto* bitmap = new BBitmap(bounds, B_RGBA32, true, false);
    auto* view = new BView(bounds, "", B_FOLLOW_NONE, B_WILL_DRAW);
    // The view must be attached while it draws: newDrawObject locks the window it gets from the
    // view, and that is the bitmap's.
    bitmap->AddChild(view);
    newDrawObject(view, true);
    // Detached before it is deleted, so the bitmap does not keep a dead child; the pixels drawn
    // stay in the bitmap.
    bitmap->RemoveChild(view);
    delete view;
    fImage image;
    image.setBitmap(bitmap);
    BMessage message;
    if (fDrawingContext* context = getDrawingContext())
        context->dragMessage(&message, &image, fDrawingContext::AlphaMode,
                             pressPoint - frame.getLeftTop());
    // The drag took the bitmap (or, without a context, it is freed here): the image lets go.
    if (getDrawingContext() != nullptr)
        image.removeBitmap();
}

void fBeListViewHeaderButton::newDrawObject(BView* view, bool) {
    fRectangle inner = fWidgetDrawing::innerFrame(*this);
    BWindow* owner = view != nullptr ? view->Window() : nullptr;
    fFont* font = getFont();
    // Lock is tried last, so leaving through this branch never leaves the window locked.
    if (!inner.isValid() || owner == nullptr || font == nullptr || !owner->Lock()) {
        fprintf(stderr, "fBeListViewHeaderButton::newDrawObject() fail!\n");
        return;
    }
    // In view coordinates: the frame from the origin.
    fRectangle frame = getObjectFrame();
    frame.offsetTo(0, 0);
    view->SetDrawingMode(B_OP_ALPHA);
    // Each colour's own alpha decides the blending, and composite mode also builds up the bitmap's
    // alpha, which the drag needs to show what lies beneath.
    view->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_COMPOSITE);
    view->SetLowColor(translucent(getBackgroundColor()));
    view->FillRect(frame, B_SOLID_LOW);
    view->SetHighColor(getEnabled() ? translucent(getDrawingContext() != nullptr
                                                      ? getDrawingContext()->getFrontColor()
                                                      : getTextColor())
                                    : translucent(kDisabledText));
    view->SetFont(&font->getBeFont());
    double ascent = font->getFontHeight()->ascent;
    // The point is the left end of the baseline. With no border, an "M" 8 wide and an ascent of 9,
    // it is (5, 11).
    view->DrawString(text.c_str(),
                     fPoint(getHorizontalBorder() + kTextInset + font->getTextWidth("M") / 2,
                            ascent + kBaselineDrop));
    view->SetHighColor(translucent(kLight));
    view->StrokeLine(frame.getLeftBottom(), frame.getLeftTop());
    // With one point, StrokeLine goes on from where the last line ended, so these calls must keep
    // their order: up the left side, along the top, down the right and back along the bottom.
    view->StrokeLine(frame.getRightTop());
    view->SetHighColor(translucent(kShadow));
    view->StrokeLine(frame.getRightBottom());
    view->StrokeLine(frame.getLeftBottom());
    // Waits until the drawing has been carried out, so the bitmap is complete before startDragging
    // hands it over; the window must still be locked here.
    view->Sync();
    owner->Unlock();
    fprintf(stderr, "fBeListViewHeaderButton::newDrawObject() ok\n");
}

void fBeListViewHeaderButton::drawObject(const fRegion& region, bool remember) {
    // 1.-2. The inner frame, filled with the background (darker while inside).
    if (!beginHeaderDrawing(*this, region, remember, pressed))
        return;
    fDrawingContext* context = getDrawingContext();
    fRectangle frame = getObjectFrame();
    // 3. The text.
    fFont* font = getFont();
    // The same offsets as in newDrawObject, but counted from the button's position, as this
    // drawing is not in the button's own coordinates.
    fPoint textPoint = getPosition();
    if (font != nullptr) {
        textPoint += fPoint(getHorizontalBorder() + kTextInset + font->getTextWidth("M") / 2,
                            font->getFontHeight()->ascent + kBaselineDrop);
        context->setFrontColor(getEnabled() ? getTextColor() : kDisabledText);
        context->setFont(font);
        context->drawText(text.c_str(), textPoint);
    }
    // 4. The bevel: light left and top (dark while inside), shadow right and bottom.
    context->setFrontColor(pressed ? kInsideLight : kLight);
    context->drawLine(frame.getLeftBottom(), frame.getLeftTop(), fDrawingContext::FrontPattern);
    // The top and bottom lines stop one pixel short at both ends, so the corners belong to the
    // left and right lines.
    context->drawLine(frame.getLeftTop() + fPoint(1, 0), frame.getRightTop() - fPoint(1, 0),
                      fDrawingContext::FrontPattern);
    context->setFrontColor(kShadow);
    context->drawLine(frame.getRightTop(), frame.getRightBottom(), fDrawingContext::FrontPattern);
    context->drawLine(frame.getRightBottom() - fPoint(1, 0), frame.getLeftBottom() + fPoint(1, 0),
                      fDrawingContext::FrontPattern);
    // 5. The underline.
    if (font != nullptr && underlineMode != NoUnderline) {
        double below = font->getFontHeight()->descent - 1;
        context->setFrontColor(kUnderline);
        // Starts one pixel left of the text and spans labelSize.x, so a text 40 wide at x 5 is
        // underlined from 4 to 44.
        context->drawLine(textPoint + fPoint(-1, below), textPoint + fPoint(labelSize.x - 1, below),
                          underlineMode == SolidUnderline ? fDrawingContext::FrontPattern
                                                          : fDrawingContext::MixedPattern);
    }
    // Closes the pass opened by beginHeaderDrawing, so it is reached only when that answered true.
    postDrawObject();
}
