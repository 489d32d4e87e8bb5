// The arrow button of a scroll bar.
#include "fScrollBarButton.h"

#include "fDrawingContext.h"
#include "fEventRoute.h"
#include "fFactory.h"
#include "fPressTracking.h"
#include "fScrollBar.h"
#include "fWidgetDrawing.h"

namespace {

// Holding the arrow down makes a repeat alarm send the button's action again and again until
// something ends the press. A press that fButton accepts starts the alarm; a release of the
// primary button, disabling or detaching stops it through stopRepeating. The form without an alarm
// shares the same methods, so each use of the alarm tests for null first.
constexpr long long kRepeatInterval = 50000;
constexpr long long kRepeatDelay = 200000;
constexpr unsigned long long kEndless = ~0ull;

} // namespace

fScrollBarButton::fScrollBarButton() = default;

fScrollBarButton::fScrollBarButton(long action, const fObject* target, fImage* passive,
                                   fImage* active, fImage* disabled)
    : fBitmapButton(passive, active, disabled), repeatAlarm(std::make_unique<fAlarm>()) {
    auto* route = new fEventRoute(fEvents::AlarmFired);
    // Naming the button as source lets the bar tell which arrow's alarm sent an action and drop
    // one that arrives after that alarm stopped.
    route->setSourcePointer(this);
    route->setTargetPointer(target);
    route->setAction(static_cast<unsigned long>(action));
    repeatAlarm->setAlarm(route, kRepeatInterval, kEndless, kRepeatDelay);
}

fScrollBarButton::fScrollBarButton(fClassInfoDummy1) : fScrollBarButton(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fScrollBarButton::fScrollBarButton(fClassInfoDummy2 tag) : fBitmapButton(tag) {}

fScrollBarButton::~fScrollBarButton() = default;

void fScrollBarButton::stopRepeating() {
    if (repeatAlarm)
        repeatAlarm->stopAlarm();
}

bool fScrollBarButton::mouseDown(long button, const fPoint& where, long clicks) {
    if (!fButton::mouseDown(button, where, clicks))
        return false;
    if (repeatAlarm)
        repeatAlarm->startAlarm();
    return true;
}

bool fScrollBarButton::mouseUp(long button, const fPoint& where, long clicks) {
    const bool handled = fButton::mouseUp(button, where, clicks);
    // Tested apart from handled, so a release that fButton does not take still ends the repeat.
    if (button == fPressTracking::kPrimaryButton)
        stopRepeating();
    return handled;
}

bool fScrollBarButton::setFocus(bool) {
    return false;
}

void fScrollBarButton::setEnabled(bool on) {
    if (!on) {
        stopRepeating();
        // Without this a button enabled again later would still count as held from the old press.
        tracking = pressed = false;
    }
    fBitmapButton::setEnabled(on);
}

void fScrollBarButton::attachedToWindow(fWindow* window) {
    fBitmapButton::attachedToWindow(window);
    if (repeatAlarm)
        repeatAlarm->setSourceWindow(window);
}

void fScrollBarButton::detachedFromWindow() {
    // Stopped while the source window is still set, before the alarm loses it.
    stopRepeating();
    tracking = pressed = false;
    if (repeatAlarm)
        repeatAlarm->setSourceWindow(nullptr);
    fBitmapButton::detachedFromWindow();
}

void fScrollBarButton::drawObject(const fRegion& region, bool remember) {
    if (!fWidgetDrawing::beginWithBackground(*this, region, remember))
        return;
    // Disabled or inactive wins over pressed, so a held button in an inactive window shows its
    // disabled image.
    const fImage* image = !getEnabled() || !getWindowActivated() ? getDisabledImage()
                          : pressed                              ? getActiveImage()
                                                                 : getPassiveImage();
    if (image != nullptr)
        getDrawingContext()->drawImage(image, getPosition(), true);
    postDrawObject();
}
