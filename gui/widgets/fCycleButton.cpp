// The abstract cycle button.
#include "fCycleButton.h"

#include "fFont.h"
#include "fPressTracking.h"
#include "fScriptMethod.h"
#include "fWidgetCodes.h"

namespace {

constexpr fColor kBackgroundColor{235, 235, 235, 255};

constexpr fScriptMethod<fCycleButton> cycleButtonMethods[] = {
    {"Text",
     {ScriptString},
     [](fCycleButton& button, const fScriptValues& values, fReturnValue&) {
         button.addText(values[0].text);
     }},
};

} // namespace

fCycleButton::fCycleButton() {
    // Within the constructor this runs the class's own version, not a subclass's override.
    initializeObject();
}

fCycleButton::fCycleButton(fClassInfoDummy2 tag) : fObject(tag) {}

fCycleButton::~fCycleButton() = default;

fReturnValue fCycleButton::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(cycleButtonMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fCycleButton::initializeObject() {
    tracking = pressed = false;
    count = index = 0;
    setFont(fFont::PlainFont);
    textWidths.reset();
    setBackgroundColor(kBackgroundColor);
    setVerticalWeight(0.0);
}

void fCycleButton::addText(const char* text) {
    if (text == nullptr)
        return;
    texts.emplace_back(text);
    // count mirrors the size of texts and must change together with it, since getText and step
    // take their bounds from count.
    count = static_cast<long>(texts.size());
    // make_unique fills the new array with zeros. It has to be replaced before the limits are
    // recalculated: a look that writes one width per text would, for a third text, run past an
    // array made for two.
    textWidths = std::make_unique<double[]>(texts.size());
    recalculateSizeLimits();
    updateIfNeeded();
}

const char* fCycleButton::getText(long position) const {
    // The range test covers negative positions too, so the cast to an unsigned index below cannot
    // wrap.
    if (position < 0 || position >= count)
        return nullptr;
    return texts[static_cast<size_t>(position)].c_str();
}

void fCycleButton::step() {
    // Without texts the modulo below would divide by zero.
    if (count == 0)
        return;
    // With three texts the index runs 0, 1, 2 and back to 0, as (2 + 1) % 3 is 0. It is stored
    // before the event, so a receiver reading getIndex gets the new choice.
    index = (index + 1) % count;
    processEvent(fEvents::ButtonPressed, nullptr);
}

bool fCycleButton::mouseDown(long button, const fPoint&, long) {
    return fPressTracking::mouseDown(*this, tracking, pressed, button);
}

bool fCycleButton::mouseUp(long button, const fPoint& where, long) {
    if (!tracking || button != fPressTracking::kPrimaryButton)
        return false;
    tracking = false;
    // Kept in a variable because it both decides the step and is the answer: a release off the
    // button ends tracking but is reported as not handled.
    bool inside = containsPoint(where) == this;
    if (inside)
        step();
    // Only now, so the redraw shows the new text.
    if (pressed) {
        pressed = false;
        redraw(getObjectFrame());
    }
    return inside;
}

void fCycleButton::mouseEntered(const fPoint&) {
    fPressTracking::pointerCrossed(*this, tracking, pressed, true);
}

void fCycleButton::mouseExited(const fPoint&) {
    fPressTracking::pointerCrossed(*this, tracking, pressed, false);
}

bool fCycleButton::keyDown(const char* bytes, long length) {
    return fPressTracking::keyDown(*this, pressed, bytes, length);
}

bool fCycleButton::keyUp(const char* bytes, long length) {
    if (!getEnabled())
        return true;
    if (!fPressTracking::isTriggerKey(bytes, length))
        return false;
    // Clearing pressed before the step does no harm to the order of drawing, because the one
    // redraw comes after both. It is made even without texts, when step does nothing but the
    // pressed look must still go.
    pressed = false;
    step();
    redraw(getObjectFrame());
    return true;
}
