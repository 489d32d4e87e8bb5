// The drawing interface and its recorded state.
#include "fDrawingContext.h"

#include <cassert>

// Keeps the drawing settings in one current state object, with earlier ones on a stack. The
// setters and getters go through getState, so pushState and popState switch all settings together
// by exchanging a pointer. A new state copies the plain font if there is one, because each state
// owns and may replace its font.
fDrawingContext::fDrawingState::fDrawingState()
    : font(fFont::PlainFont != nullptr ? std::make_unique<fFont>(*fFont::PlainFont)
                                       : std::make_unique<fFont>()) {}

fDrawingContext::fDrawingContext() : state(std::make_unique<fDrawingState>()) {}

// The state pointer stays null, so the operations that use getState must not be called on such an
// object.
fDrawingContext::fDrawingContext(fClassInfoDummy2 tag) : fClassInfo(tag) {}

fDrawingContext::~fDrawingContext() = default;

fDrawingContext::fDrawingState& fDrawingContext::getState() const {
    // The assert vanishes in builds with NDEBUG, so keeping to this rule is up to the caller.
    assert(state && "a prototype's drawing context has no state");
    return *state;
}

void fDrawingContext::pushState() {
    // Only the pointer moves, so a font or region pointer taken from this state stays valid while
    // it is saved. The move leaves state null until the next line fills it.
    savedStates.push_back(std::move(state));
    state = std::make_unique<fDrawingState>();
}

void fDrawingContext::popState() {
    // An unmatched pop resets to defaults instead of failing. With pen size 3, a push gives 1.0
    // and a pop brings back 3; one more pop gives 1.0.
    if (savedStates.empty()) {
        state = std::make_unique<fDrawingState>();
        return;
    }
    state = std::move(savedStates.back());
    savedStates.pop_back();
}

void fDrawingContext::setDrawingMode(DrawingMode mode) {
    getState().drawingMode = mode;
}

fDrawingContext::DrawingMode fDrawingContext::getDrawingMode() const {
    return getState().drawingMode;
}

void fDrawingContext::setBlendingMode(BlendingMode mode, AlphaFunction function) {
    getState().blendingMode = mode;
    getState().alphaFunction = function;
}

// Leaves the recorded alpha function as it was.
void fDrawingContext::setBlendingMode(BlendingMode mode) {
    getState().blendingMode = mode;
}

fDrawingContext::BlendingMode fDrawingContext::getBlendingMode() const {
    return getState().blendingMode;
}

void fDrawingContext::setAlphaFunction(AlphaFunction function) {
    getState().alphaFunction = function;
}

fDrawingContext::AlphaFunction fDrawingContext::getAlphaFunction() const {
    return getState().alphaFunction;
}

fColor fDrawingContext::getBackgroundColor() const {
    return getState().backgroundColor;
}

void fDrawingContext::setBackgroundColor(fColor color) {
    getState().backgroundColor = color;
}

fColor fDrawingContext::getFrontColor() const {
    return getState().frontColor;
}

void fDrawingContext::setFrontColor(fColor color) {
    getState().frontColor = color;
}

const fPoint& fDrawingContext::getPenPosition(const fPoint&) {
    // The reference shows later movePenTo calls on the same state and dangles once that state is
    // popped.
    return getState().penPosition;
}

void fDrawingContext::movePenTo(const fPoint& point) {
    getState().penPosition = point;
}

double fDrawingContext::getPenSize() const {
    return getState().penSize;
}

void fDrawingContext::setPenSize(double size) {
    getState().penSize = size;
}

fFont* fDrawingContext::getFont() const {
    return getState().font.get();
}

void fDrawingContext::setFont(const fFont* font) {
    // The copy is complete before the old font is deleted, so passing this context's own font
    // works. Pointers obtained earlier from getFont become invalid.
    if (font != nullptr)
        getState().font = std::make_unique<fFont>(*font);
}

const fRegion* fDrawingContext::getClippingRegion() const {
    return &getState().clippingRegion;
}

void fDrawingContext::getClippingRegion(fRegion& region) const {
    region = getState().clippingRegion;
}

void fDrawingContext::setClippingRegion(const fRegion& region) {
    getState().clippingRegion = region;
}

void fDrawingContext::setClippingRegion(const fRegion* region) {
    if (region != nullptr)
        getState().clippingRegion = *region;
    else
        getState().clippingRegion.makeEmpty();
}

void fDrawingContext::attachToWindow(fWindow* window) {
    // A plain pointer, which this class neither owns nor deletes.
    fParentWindow = window;
}

void fDrawingContext::syncContext() {}
