// The abstract check box.
#include "fCheckBox.h"

#include "fFont.h"
#include "fPressTracking.h"
#include "fScriptMethod.h"
#include "fToggleCodes.h"

namespace {

constexpr double kUprightRotation = 0;
constexpr double kUprightShear = 90;

constexpr fScriptMethod<fCheckBox> checkBoxMethods[] = {
    {"Text",
     {ScriptString},
     [](fCheckBox& box, const fScriptValues& values, fReturnValue&) {
         box.setText(values[0].text);
     }},
    {"Active",
     {ScriptBool},
     [](fCheckBox& box, const fScriptValues& values, fReturnValue&) {
         box.setActive(values[0].flag);
     }},
};

} // namespace

// As a std::string may not be built from null, null becomes an empty caption.
fCheckBox::fCheckBox(const char* caption) : text(caption != nullptr ? caption : "") {
    initializeObject();
}

fCheckBox::fCheckBox(fClassInfoDummy2 tag) : fObject(tag) {}

fCheckBox::~fCheckBox() = default;

fReturnValue fCheckBox::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(checkBoxMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fCheckBox::initializeObject() {
    tracking = pressed = active = false;
    // The base version is named outright, so the rotation and shear stay as the plain font has
    // them; only a later setFont forces them upright.
    fObject::setFont(fFont::PlainFont);
    setVerticalWeight(0.0);
}

void fCheckBox::setDefaultEvents() {}

void fCheckBox::invalidateCheckBox() {
    redraw(getObjectFrame());
}

void fCheckBox::setActive(bool on) {
    // This test also ends loops between routes: if two boxes pass their changes to each other, the
    // second one's event comes back to a first that already holds the value, and stops here.
    if (active == on)
        return;
    // Stored before the redraw and the event, because the drawing reads active and a receiver may
    // ask getActive for the new value.
    active = on;
    invalidateCheckBox();
    processEvent(active ? fEvents::CheckBoxChecked : fEvents::CheckBoxUnchecked, nullptr);
}

bool fCheckBox::getActive() const {
    return active;
}

void fCheckBox::setText(const char* caption) {
    if (caption == nullptr)
        return;
    text = caption;
    updateIfNeeded();
}

void fCheckBox::setFont(const fFont* font) {
    fObject::setFont(font);
    // The upright values are written to the box's own font, as the one passed in is const.
    if (fFont* own = getFont()) {
        own->setRotation(kUprightRotation);
        own->setShear(kUprightShear);
    }
    updateIfNeeded();
}

bool fCheckBox::mouseDown(long button, const fPoint&, long) {
    if (getEnabled() && button == fPressTracking::kPrimaryButton) {
        tracking = pressed = true;
        invalidateCheckBox();
    }
    // Not handled either way: the parent sees the press too.
    return false;
}

bool fCheckBox::mouseUp(long button, const fPoint& where, long) {
    if (!tracking || button != fPressTracking::kPrimaryButton)
        return false;
    // Both flags fall before setActive runs, so its redraw shows the box released and with its new
    // mark at once.
    tracking = pressed = false;
    if (containsPoint(where) == this) {
        // The opposite value always passes setActive's equality test, so this path is sure to
        // redraw and needs no call of its own.
        setActive(!active);
        return true;
    }
    // Off the box the state stays as it was, so setActive is not called and the released look has
    // to be requested here.
    invalidateCheckBox();
    return false;
}

void fCheckBox::mouseEntered(const fPoint&) {
    // Without a held press the pointer is merely passing over, and the box must not look pressed.
    if (!tracking)
        return;
    pressed = true;
    invalidateCheckBox();
}

void fCheckBox::mouseExited(const fPoint&) {
    if (!tracking)
        return;
    pressed = false;
    invalidateCheckBox();
}

bool fCheckBox::keyDown(const char* bytes, long length) {
    if (!getEnabled())
        return true;
    if (!fPressTracking::isTriggerKey(bytes, length))
        return false;
    // A held key repeats its key-down; only the first one changes the look, so the repeats cost no
    // redraw.
    if (!pressed) {
        pressed = true;
        invalidateCheckBox();
    }
    return true;
}

bool fCheckBox::keyUp(const char* bytes, long length) {
    if (!getEnabled())
        return true;
    if (!fPressTracking::isTriggerKey(bytes, length))
        return false;
    // Cleared first, as the redraw inside setActive is the only one on this path.
    pressed = false;
    setActive(!active);
    return true;
}

void fCheckBox::attachedToWindow(fWindow* window) {
    fObject::attachedToWindow(window);
    // Runs at every attachment, not just the first, so an override that installs routes must
    // expect to be called again for the same box.
    setDefaultEvents();
}

// Commands go through setActive like clicks do. A 'fCBC' sent to a checked box therefore neither
// redraws nor raises anything, while 'fCBT' always does both.
void fCheckBox::messageReceived(unsigned long code, BMessage*) {
    switch (code) {
    case fEvents::CheckBoxChecked:
        setActive(true);
        break;
    case fEvents::CheckBoxUnchecked:
        setActive(false);
        break;
    case fEvents::CheckBoxToggle:
        setActive(!active);
        break;
    default:
        break;
    }
}
