// The fixed gap in a column.
#include "fVerticalSpace.h"

#include <cmath>

#include "fFactory.h"
#include "fScriptMethod.h"
#include "fWidgetDrawing.h"

namespace {

constexpr double kPrototypeHeight = 2;
constexpr double kAcross = 4000;

constexpr fScriptMethod<fVerticalSpace> spaceMethods[] = {
    {"Height",
     {ScriptDouble},
     [](fVerticalSpace& space, const fScriptValues& values, fReturnValue&) {
         // The table entry declares one ScriptDouble, and the handler relies on that by reading
         // values[0] without a check of its own.
         space.setHeight(values[0].number);
     }},
};

} // namespace

fVerticalSpace::fVerticalSpace(double height) {
    setVerticalWeight(0.0);
    setBorders(0.0);
    setMinimumSize(fPoint(0, height));
    setPreferredSize(fPoint(0, height));
    setMaximumSize(fPoint(kAcross, height));
}

// Delegates to the tag constructor, so the prototype gets none of the limits set above.
fVerticalSpace::fVerticalSpace(fClassInfoDummy1) : fVerticalSpace(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fVerticalSpace::fVerticalSpace(fClassInfoDummy2 tag) : fObject(tag) {}

fVerticalSpace::~fVerticalSpace() = default;

fClassInfo* fVerticalSpace::createInstance() const {
    return new fVerticalSpace(kPrototypeHeight);
}

fReturnValue fVerticalSpace::doMethod(const char* name, const BList& arguments) {
    // The lambda is the way back to fObject, which gets the name and arguments unchanged.
    return dispatchScriptMethod(spaceMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fVerticalSpace::setHeight(double height) {
    // Leaves before either limit is touched, so minimum and preferred height stay equal.
    if (!std::isfinite(height))
        return;
    setMinimumSize(fPoint(0, height));
    setPreferredSize(fPoint(0, height));
    updateIfNeeded();
}

// Overridden empty so that the base cannot replace the height given to the constructor or
// setHeight.
void fVerticalSpace::recalculateSizeLimits() {}

bool fVerticalSpace::setFocus(bool) {
    return false;
}

void fVerticalSpace::drawObject(const fRegion& region, bool remember) {
    // postDrawObject closes a pass that was opened, so it is skipped when beginWithBackground
    // returns false.
    if (fWidgetDrawing::beginWithBackground(*this, region, remember))
        postDrawObject();
}
