// The abstract push button.
#include "fButton.h"

#include "fFont.h"
#include "fPressTracking.h"
#include "fScriptMethod.h"
#include "fWidgetCodes.h"

namespace {

// setFont writes these two values into the button's own font each time, so a rotated or slanted
// font passed by a caller still gives an upright caption.
constexpr double kUprightRotation = 0;
constexpr double kUprightShear = 90;

constexpr fScriptMethod<fButton> buttonMethods[] = {
    {"Text",
     {ScriptString},
     [](fButton& button, const fScriptValues& values, fReturnValue&) {
         button.setText(values[0].text);
     }},
};

} // namespace

// The null test comes first because a std::string may not be built from a null pointer. Within
// this constructor initializeObject is this class's version, even for a subclass that overrides
// it, since the subclass part does not exist yet.
fButton::fButton(const char* caption) : text(caption != nullptr ? caption : "") {
    initializeObject();
}

fButton::fButton(fClassInfoDummy2 tag) : fObject(tag) {}

fButton::~fButton() = default;

fReturnValue fButton::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(buttonMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fButton::initializeObject() {
    tracking = pressed = defaultButton = false;
    setFont(fFont::PlainFont);
}

void fButton::setDefaultEvents() {}

void fButton::setDefaultButton(bool on) {
    defaultButton = on;
    updateIfNeeded();
}

bool fButton::getDefaultButton() const {
    return defaultButton;
}

void fButton::setText(const char* caption) {
    if (caption == nullptr)
        return;
    text = caption;
    updateIfNeeded();
}

const char* fButton::getText() const {
    return text.c_str();
}

void fButton::setFont(const fFont* font) {
    fObject::setFont(font);
    // The caller's font is const, so the correction goes to the font the button holds after the
    // base call. Without such a font there is nothing to correct.
    if (fFont* own = getFont()) {
        own->setRotation(kUprightRotation);
        own->setShear(kUprightShear);
    }
    updateIfNeeded();
}

void fButton::redrawFrame() {
    redraw(getObjectFrame());
}

bool fButton::mouseDown(long button, const fPoint&, long) {
    return fPressTracking::mouseDown(*this, tracking, pressed, button);
}

bool fButton::mouseUp(long button, const fPoint& where, long) {
    // Without tracking the press began elsewhere, so this release is not the button's to answer.
    if (!tracking || button != fPressTracking::kPrimaryButton)
        return false;
    tracking = false;
    // If the pointer had already left, mouseExited has cleared pressed and redrawn, and a second
    // redraw is spared.
    if (pressed) {
        pressed = false;
        redrawFrame();
    }
    // The place of the release decides, not pressed: press, drag off and let go raises nothing,
    // while dragging back on before letting go does.
    if (containsPoint(where) != this)
        return false;
    // Raised last, so whoever receives the event finds tracking and pressed already cleared.
    processEvent(fEvents::ButtonPressed, nullptr);
    return true;
}

void fButton::mouseEntered(const fPoint&) {
    fPressTracking::pointerCrossed(*this, tracking, pressed, true);
}

void fButton::mouseExited(const fPoint&) {
    fPressTracking::pointerCrossed(*this, tracking, pressed, false);
}

bool fButton::keyDown(const char* bytes, long length) {
    return fPressTracking::keyDown(*this, pressed, bytes, length);
}

bool fButton::keyUp(const char* bytes, long length) {
    if (!getEnabled())
        return true;
    if (!fPressTracking::isTriggerKey(bytes, length))
        return false;
    pressed = false;
    // Comes before the event, so the button is asked to show itself released before any action
    // runs.
    redrawFrame();
    processEvent(fEvents::ButtonPressed, nullptr);
    return true;
}
