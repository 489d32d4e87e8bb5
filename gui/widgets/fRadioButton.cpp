// The abstract radio button.
#include "fRadioButton.h"

#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fFont.h"
#include "fPressTracking.h"
#include "fScriptMethod.h"
#include "fToggleCodes.h"

namespace {

// Turns mouse, key and script input into the state and events of a radio button. A click or
// trigger key does not set active itself: it raises RadioButtonActivated and waits for Activate to
// come back through messageReceived. setActive, in contrast, changes the flag at once and then
// raises the event. Both depend on the route that setDefaultEvents builds, which has to be rebuilt
// whenever the parent or the exclusive group changes.
constexpr fScriptMethod<fRadioButton> radioButtonMethods[] = {
    {"Text",
     {ScriptString},
     [](fRadioButton& button, const fScriptValues& values, fReturnValue&) {
         button.setText(values[0].text);
     }},
    {"Active",
     {ScriptBool},
     [](fRadioButton& button, const fScriptValues& values, fReturnValue&) {
         button.setActive(values[0].flag);
     }},
    {"ExclusiveGroup",
     {ScriptString},
     [](fRadioButton& button, const fScriptValues& values, fReturnValue&) {
         button.setExclusiveGroup(values[0].text);
     }},
};

} // namespace

fRadioButton::fRadioButton(const char* caption) : text(caption != nullptr ? caption : "") {
    // A virtual call from a constructor runs this class's version; a subclass's override is not
    // reached.
    initializeObject();
}

fRadioButton::fRadioButton(fClassInfoDummy2 tag) : fObject(tag) {}

fRadioButton::~fRadioButton() = default;

fReturnValue fRadioButton::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(radioButtonMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fRadioButton::initializeObject() {
    tracking = pressed = active = false;
    fObject::setFont(fFont::PlainFont);
    exclusiveGroup.reset();
    setVerticalWeight(0.0);
}

void fRadioButton::setDefaultEvents() {
    // 1. Whatever route on 'fRBA' there was goes.
    removeEventRoutes(fEvents::RadioButtonActivated);
    // 2. to 4. The new one, to the group by name, else to the parent; none without either.
    const fObject* parent = getParent();
    // With the old route already removed, a button taken from its parent and without a group is
    // left with no route at all.
    if (!exclusiveGroup && parent == nullptr)
        return;
    auto* route = new fEventRoute(fEvents::RadioButtonActivated);
    // The route translates: the button raises RadioButtonActivated, the target receives Activate.
    route->setAction(fEvents::Activate);
    if (exclusiveGroup)
        route->setTargetName(exclusiveGroup->c_str());
    else if (parent->getName() != nullptr)
        route->setTargetName(parent->getName());
    else
        route->setTargetPointer(parent);
    if (getName() != nullptr)
        route->setSourceName(getName());
    route->setSourcePointer(this);
    addEventRoute(route);
}

void fRadioButton::invalidateRadioButton() {
    redraw(getObjectFrame());
}

void fRadioButton::setExclusiveGroup(const char* name) {
    exclusiveGroup = copyOfText(name);
    setDefaultEvents();
}

void fRadioButton::setActive(bool on) {
    if (active == on)
        return;
    // Stored before the event, so the Activate that later comes back finds the button active and
    // changes nothing.
    active = on;
    invalidateRadioButton();
    processEvent(active ? fEvents::RadioButtonActivated : fEvents::RadioButtonDeactivated, nullptr);
}

bool fRadioButton::getActive() const {
    return active;
}

void fRadioButton::setText(const char* caption) {
    if (caption == nullptr)
        return;
    text = caption;
    updateIfNeeded();
}

bool fRadioButton::mouseDown(long button, const fPoint&, long) {
    if (!getEnabled() || button != fPressTracking::kPrimaryButton)
        return false;
    tracking = pressed = true;
    invalidateRadioButton();
    return true;
}

bool fRadioButton::mouseUp(long button, const fPoint& where, long) {
    if (!tracking || button != fPressTracking::kPrimaryButton)
        return false;
    // Cleared before the position is tested, so a release outside also ends the press.
    tracking = pressed = false;
    if (containsPoint(where) != this) {
        invalidateRadioButton();
        return false;
    }
    // An inactive button is redrawn when 'fACT' comes back.
    if (active)
        invalidateRadioButton();
    else
        processEvent(fEvents::RadioButtonActivated, nullptr);
    return true;
}

void fRadioButton::mouseEntered(const fPoint&) {
    // Without a press begun on this button, a pointer merely passing over must not show it
    // pressed.
    if (!tracking)
        return;
    pressed = true;
    invalidateRadioButton();
}

void fRadioButton::mouseExited(const fPoint&) {
    if (!tracking)
        return;
    pressed = false;
    invalidateRadioButton();
}

bool fRadioButton::keyDown(const char* bytes, long length) {
    // The test of pressed keeps a held key from redrawing the button at each repeat.
    if (getEnabled() && fPressTracking::isTriggerKey(bytes, length) && !pressed) {
        pressed = true;
        invalidateRadioButton();
    }
    // Every key: none travels on to the parent.
    return true;
}

bool fRadioButton::keyUp(const char* bytes, long length) {
    if (!getEnabled() || !fPressTracking::isTriggerKey(bytes, length))
        return true;
    pressed = false;
    invalidateRadioButton();
    processEvent(fEvents::RadioButtonActivated, nullptr);
    return true;
}

void fRadioButton::setParent(fObject* newParent) {
    // The base goes first, because setDefaultEvents reads the new parent through getParent.
    fObject::setParent(newParent);
    setDefaultEvents();
}

void fRadioButton::messageReceived(unsigned long code, BMessage* message) {
    switch (static_cast<uint32>(code)) {
    case fEvents::Activate:
        // No event here: raising RadioButtonActivated would send the exchange through the group
        // once more.
        if (!active) {
            active = true;
            invalidateRadioButton();
        }
        break;
    case fEvents::Deactivate:
        // A group may send Deactivate to buttons that are already inactive; they stay silent, so
        // RadioButtonDeactivated marks a real change.
        if (active) {
            active = false;
            invalidateRadioButton();
            processEvent(fEvents::RadioButtonDeactivated, nullptr);
        }
        break;
    default:
        fObject::messageReceived(code, message);
        break;
    }
}
