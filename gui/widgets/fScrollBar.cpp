// The scroll bar model.
#include "fScrollBar.h"

#include <cassert>
#include <cmath>

#include "BMessage.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fPressTracking.h"
#include "fScrollBarButton.h"
#include "fWidgetCodes.h"

namespace {

// Keeps a range, its visible part and the knob's value in step with the knob's frame, and turns
// presses, drags and alarm ticks into new values. Paging, stepping and dragging all end in
// setKnobPosition, which limits the value, redraws and raises ScrollValueChanged. A press on the
// track starts pageAlarm, whose ticks return to messageReceived until the knob reaches the pointer
// or the button is released. The range may run downwards; direction then is -1. Frames are
// relative to the bar, mouse points are not, so one is shifted before they are compared.
constexpr long long kPageInterval = 50000;
constexpr long long kPageDelay = 250000;
constexpr unsigned long long kEndless = ~0ull;
constexpr fColor kBackground{217, 217, 217, 255};
// The knob's hit area reaches this far beyond it along the bar.
constexpr double kHorizontalKnobSlack = 1.5;
constexpr double kVerticalKnobSlack = 1.0;

double along(const fPoint& point, bool vertical) {
    return vertical ? point.y : point.x;
}

} // namespace

fScrollBar::fScrollBar() : pageAlarm(std::make_unique<fAlarm>()) {
    setBackgroundColor(kBackground);
    // The alarm reports to the bar itself. It is only set up here; pressBar gives the route its
    // action and starts it.
    auto* route = new fEventRoute(fEvents::AlarmFired);
    route->setSourcePointer(this);
    route->setTargetPointer(this);
    pageAlarm->setAlarm(route, kPageInterval, kEndless, kPageDelay);
}

fScrollBar::fScrollBar(fClassInfoDummy2 tag) : fObject(tag) {}

fScrollBar::~fScrollBar() = default;

// --- The model ---

void fScrollBar::applyRangeRules() {
    // An empty range counts as ascending. The clamped visible replaces the stored one, so widening
    // the range later does not bring the former value back.
    direction = maximum - minimum < 0 ? -1 : 1;
    visible = clampVisible(visible);
}

double fScrollBar::clampVisible(double wanted) {
    const double range = std::fabs(maximum - minimum);
    // Also decides whether the bar is enabled: with everything visible there is nothing to scroll.
    // For 0 to 100, a wanted 120 disables the bar and gives 100, while 20 enables it and stays 20.
    if (wanted >= range) {
        setEnabled(false);
        return range;
    }
    setEnabled(true);
    return wanted;
}

double fScrollBar::clampedKnob(double position) const {
    // Relies on visible not exceeding the range, else the limits would cross. For 0 to 100 with 20
    // visible, 95 becomes 80; for the descending range 100 to 0, 5 becomes 20.
    if (direction > 0)
        return std::min(std::max(position, minimum), maximum - visible);
    return std::max(std::min(position, minimum), maximum + visible);
}

void fScrollBar::redrawKnob(const fRectangle& oldKnob) {
    fRectangle area;
    bool any = false;
    for (const fRectangle& knob : {oldKnob, knobFrame}) {
        if (!knob.isValid())
            continue;
        // The first valid frame is taken as it is; uniting it with the empty starting rectangle
        // could stretch the area.
        area = any ? (area | knob) : knob;
        any = true;
    }
    if (!any)
        return;
    // From the bar's own coordinates to those that redraw is given elsewhere, as with
    // getObjectFrame.
    area.offsetBy(getPosition());
    redraw(area);
}

void fScrollBar::setMinimum(double value) {
    if (!std::isfinite(value) || value == minimum)
        return;
    // Kept before the frame is recalculated, since the place the knob leaves must be redrawn too.
    const fRectangle oldKnob = knobFrame;
    minimum = value;
    applyRangeRules();
    // The knob is assigned directly, so a range change raises no ScrollValueChanged. Ascending
    // with the knob at 10, a new minimum of 30 moves it to 30.
    if ((direction > 0 && knobPosition < minimum) || (direction < 0 && knobPosition > minimum))
        knobPosition = minimum;
    recalculateKnobFrame();
    redrawKnob(oldKnob);
}

double fScrollBar::getMinimum() const {
    return minimum;
}

void fScrollBar::setMaximum(double value) {
    if (!std::isfinite(value) || value == maximum)
        return;
    const fRectangle oldKnob = knobFrame;
    maximum = value;
    applyRangeRules();
    // With 20 visible and the knob at 80, lowering the maximum from 100 to 60 puts the knob at 40,
    // again without an event.
    if (direction > 0 && knobPosition > maximum - visible)
        knobPosition = maximum - visible;
    else if (direction < 0 && knobPosition < maximum + visible)
        knobPosition = maximum + visible;
    recalculateKnobFrame();
    redrawKnob(oldKnob);
}

double fScrollBar::getMaximum() const {
    return maximum;
}

void fScrollBar::setVisible(double value) {
    if (!std::isfinite(value) || value <= 0)
        return;
    // Clamped before the comparison, so the enabled state is brought up to date even when the
    // value stays the same.
    value = clampVisible(value);
    if (value == visible)
        return;
    const fRectangle oldKnob = knobFrame;
    // Must be stored before setKnobPosition, which limits by it. With 0 to 100 and the knob at 80,
    // a visible part of 50 moves the knob to 50 and raises the event.
    visible = value;
    if (direction > 0 && knobPosition > maximum - visible)
        setKnobPosition(maximum - visible);
    else if (direction < 0 && knobPosition < maximum + visible)
        setKnobPosition(maximum + visible);
    // Needed also when the knob's value did not change, as its length depends on the visible part.
    recalculateKnobFrame();
    redrawKnob(oldKnob);
}

double fScrollBar::getVisible() const {
    return visible;
}

void fScrollBar::setKnobPosition(double value) {
    if (!std::isfinite(value))
        return;
    value = clampedKnob(value);
    // Compared after limiting, so pushing on at an end of the range raises no further events.
    if (value == knobPosition)
        return;
    const fRectangle oldKnob = knobFrame;
    knobPosition = value;
    recalculateKnobFrame();
    redrawKnob(oldKnob);
    BMessage changed;
    changed.AddDouble(fFields::Value, knobPosition);
    processEvent(fEvents::ScrollValueChanged, &changed);
}

double fScrollBar::getKnobPosition() const {
    return knobPosition;
}

void fScrollBar::setSmallJump(double jump) {
    if (std::isfinite(jump))
        smallJump = jump;
}

double fScrollBar::getSmallJump() const {
    return smallJump;
}

void fScrollBar::setBigJump(double jump) {
    if (std::isfinite(jump))
        bigJump = jump;
}

double fScrollBar::getBigJump() const {
    return bigJump;
}

void fScrollBar::valueChanged(double) {}

fScrollBarButton* fScrollBar::getArrowButton(int index) const {
    assert(index >= 0 && index < kArrowSlots);
    return arrowButtons[static_cast<size_t>(index)].get();
}

// --- Events ---

bool fScrollBar::fromStoppedAlarm(uint32 code, const BMessage* message) const {
    int32 event = 0;
    // Only alarm ticks can be stale: one may still be queued when its alarm stops, and would
    // scroll once too often. Other messages pass.
    if (message == nullptr || message->FindInt32(fFields::Event, &event) != B_OK ||
        static_cast<uint32>(event) != fEvents::AlarmFired)
        return false;
    if (code == fEvents::ScrollPageBack || code == fEvents::ScrollPageForward)
        return !pageAlarm->getRunning();
    void* source = nullptr;
    message->FindPointer(fFields::SourcePointer, &source);
    // The source is compared but never dereferenced, because the button may have been deleted
    // while the message waited.
    for (const auto& arrow : arrowButtons) {
        if (arrow && arrow.get() == source)
            return arrow->getRepeatAlarm() == nullptr || !arrow->getRepeatAlarm()->getRunning();
    }
    // The button that sent it is gone.
    return true;
}

void fScrollBar::messageReceived(unsigned long code, BMessage* message) {
    const auto event = static_cast<uint32>(code);
    switch (event) {
    case fEvents::ScrollPageBack:
    case fEvents::ScrollPageForward: {
        if (fromStoppedAlarm(event, message))
            return;
        fPoint point = lastMousePoint - getPosition();
        // Paging ends once the knob has come under the pointer, which moveBar keeps current in
        // lastMousePoint.
        if (pageAlarm->getRunning() && knobFrame.contains(point)) {
            pageAlarm->stopAlarm();
            return;
        }
        const double sign = event == fEvents::ScrollPageBack ? -1 : 1;
        // Multiplying by direction makes forward lead towards the maximum: on a range from 100 to
        // 0 with a jump of 10, it subtracts 10.
        setKnobPosition(knobPosition + sign * direction * bigJump);
        return;
    }
    case fEvents::ScrollStepBack:
    case fEvents::ScrollStepForward: {
        if (fromStoppedAlarm(event, message))
            return;
        const double sign = event == fEvents::ScrollStepBack ? -1 : 1;
        setKnobPosition(knobPosition + sign * direction * smallJump);
        return;
    }
    case fEvents::ScrollValueChanged: {
        double value = 0;
        if (message != nullptr && message->FindDouble(fFields::Value, &value) == B_OK)
            valueChanged(value);
        return;
    }
    default:
        return;
    }
}

// --- The object and its arrow buttons ---

void fScrollBar::stopAlarms() {
    // The prototype's constructor makes no alarm, hence the test.
    if (pageAlarm)
        pageAlarm->stopAlarm();
    dragging = false;
}

void fScrollBar::recalculateSizeLimits() {}

void fScrollBar::setPosition(const fPoint& point) {
    const fPoint old = getPosition();
    fObject::setPosition(point);
    // Taken from the position actually stored. The arrows share the bar's coordinate system, so
    // they must be moved by the same offset.
    const fPoint offset = getPosition() - old;
    for (const auto& arrow : arrowButtons) {
        if (arrow)
            arrow->setPosition(arrow->getPosition() + offset);
    }
}

void fScrollBar::setEnabled(bool on) {
    // clampVisible calls this at every range change; without the early return each would redraw
    // the whole bar.
    if (on == getEnabled())
        return;
    // A bar disabled during a press must not go on paging or dragging.
    if (!on)
        stopAlarms();
    fObject::setEnabled(on);
    for (const auto& arrow : arrowButtons) {
        if (arrow)
            arrow->setEnabled(on);
    }
    redraw(getObjectFrame());
}

fObject* fScrollBar::containsPoint(const fPoint& point) const {
    if (fObject::containsPoint(point) == nullptr)
        return nullptr;
    // Arrows come before the bar, so that a press on one reaches the button and not the track.
    for (const auto& arrow : arrowButtons) {
        if (!arrow)
            continue;
        if (fObject* hit = arrow->containsPoint(point))
            return hit;
    }
    return const_cast<fScrollBar*>(this);
}

bool fScrollBar::setFocus(bool) {
    return false;
}

void fScrollBar::setDrawingContext(fDrawingContext* context) {
    fObject::setDrawingContext(context);
    for (const auto& arrow : arrowButtons) {
        if (arrow)
            arrow->setDrawingContext(context);
    }
}

void fScrollBar::attachedToWindow(fWindow* window) {
    fObject::attachedToWindow(window);
    if (pageAlarm)
        pageAlarm->setSourceWindow(window);
    for (const auto& arrow : arrowButtons) {
        if (arrow)
            arrow->attachedToWindow(window);
    }
}

void fScrollBar::detachedFromWindow() {
    // Stopped while the window is still set, before the alarm and the base let go of it.
    stopAlarms();
    if (pageAlarm)
        pageAlarm->setSourceWindow(nullptr);
    fObject::detachedFromWindow();
    for (const auto& arrow : arrowButtons) {
        if (arrow)
            arrow->detachedFromWindow();
    }
}

bool fScrollBar::setWindowActivated(bool activated) {
    if (!fObject::setWindowActivated(activated))
        return false;
    for (const auto& arrow : arrowButtons) {
        if (arrow)
            arrow->setWindowActivated(activated);
    }
    redraw(getObjectFrame());
    return true;
}

bool fScrollBar::findObject(const fObject* object) const {
    if (fObject::findObject(object))
        return true;
    for (const auto& arrow : arrowButtons) {
        if (arrow && arrow->findObject(object))
            return true;
    }
    return false;
}

fObject* fScrollBar::findObject(const char* name) const {
    if (fObject* found = fObject::findObject(name))
        return found;
    for (const auto& arrow : arrowButtons) {
        if (!arrow)
            continue;
        if (fObject* found = arrow->findObject(name))
            return found;
    }
    return nullptr;
}

bool fScrollBar::upFindObject(const fObject* object, const fObject* from) const {
    // Names fObject's version to look at the bar alone; its own findObject would search the arrow
    // the request came from again.
    if (fObject::findObject(object))
        return true;
    for (const auto& arrow : arrowButtons) {
        if (arrow && arrow.get() != from && arrow->findObject(object))
            return true;
    }
    return getParent() != nullptr && getParent()->upFindObject(object, this);
}

fObject* fScrollBar::upFindObject(const char* name, const fObject* from) const {
    if (fObject* found = fObject::findObject(name))
        return found;
    for (const auto& arrow : arrowButtons) {
        if (!arrow || arrow.get() == from)
            continue;
        if (fObject* found = arrow->findObject(name))
            return found;
    }
    return getParent() != nullptr ? getParent()->upFindObject(name, this) : nullptr;
}

// --- Mouse handling of the axis classes ---

bool fScrollBar::pressBar(long button, const fPoint& point, Axis axis) {
    if (!getEnabled() || button != fPressTracking::kPrimaryButton)
        return false;
    const bool vertical = axis == Axis::Vertical;
    const fPoint position = getPosition();
    fRectangle hitArea = knobFrame;
    hitArea.offsetBy(position);
    const double slack = vertical ? kVerticalKnobSlack : kHorizontalKnobSlack;
    // A negative inset enlarges the area, here only along the bar, so a press just beside the knob
    // still takes hold of it.
    hitArea.insetBy(vertical ? 0 : -slack, vertical ? -slack : 0);
    // Start of a drag for moveBar, and the point at which paging stops for messageReceived.
    lastMousePoint = point;
    if (knobFrame.isValid() && hitArea.contains(point)) {
        dragging = true;
        return true;
    }
    fRectangle track = trackFrame;
    track.offsetBy(position);
    if (!track.contains(point))
        return false;
    // Without a knob the whole track lies beyond it.
    const double leading = knobFrame.isValid() ? (vertical ? hitArea.top : hitArea.left)
                                               : along(track.getRightBottom(), vertical) + 1;
    const uint32 action =
        along(point, vertical) < leading ? fEvents::ScrollPageBack : fEvents::ScrollPageForward;
    // Set before the start so that each tick repeats this direction. The first page is raised at
    // once below, without waiting for the alarm.
    pageAlarm->getAlarmRoute()->setAction(action);
    pageAlarm->startAlarm();
    processEvent(action, nullptr);
    return true;
}

bool fScrollBar::releaseBar(long button) {
    if (button != fPressTracking::kPrimaryButton || (!dragging && !pageAlarm->getRunning()))
        return false;
    dragging = false;
    pageAlarm->stopAlarm();
    return true;
}

void fScrollBar::moveBar(const fPoint& point, Axis axis) {
    if (!dragging) {
        lastMousePoint = point;
        return;
    }
    const bool vertical = axis == Axis::Vertical;
    const double trackStart = vertical ? trackFrame.top : trackFrame.left;
    const double trackLength = vertical ? trackFrame.getHeight() : trackFrame.getWidth();
    const double knobStart = vertical ? knobFrame.top : knobFrame.left;
    const double knobLength = vertical ? knobFrame.getHeight() : knobFrame.getWidth();
    // A knob that fills the track cannot move (and the value's divisor would be 0).
    if (trackLength <= knobLength)
        return;
    const double delta = along(point, vertical) - along(lastMousePoint, vertical);
    const double newStart =
        std::min(std::max(knobStart + delta, trackStart), trackStart + trackLength - knobLength);
    // lastMousePoint stays as it was, so a pointer that went past the end must come back the same
    // distance before the knob follows.
    if (newStart == knobStart)
        return;
    const fRectangle oldKnob = knobFrame;
    if (vertical)
        knobFrame.offsetTo(knobFrame.left, newStart);
    else
        knobFrame.offsetTo(newStart, knobFrame.top);
    // The value's travel, negative for a descending range: 80 for 0 to 100 with 20 visible, -80
    // for 100 to 0.
    const double span = (maximum - minimum) - direction * visible;
    // A knob of length 40 at 80 in a track of 200 starting at 0 has covered half its way of 160:
    // value 40 on the ascending range, 60 on the descending one.
    const double value =
        span != 0 ? (newStart - trackStart) * span / (trackLength - knobLength) + minimum : 0;
    setKnobPosition(value);
    // setKnobPosition saw the frame already moved, and does nothing for an unchanged value, so the
    // place the knob left is redrawn here.
    redrawKnob(oldKnob);
    lastMousePoint = point;
}
