// The fixed gap in a row.
#include "fHorizontalSpace.h"

#include <cmath>

#include "fFactory.h"
#include "fScriptMethod.h"
#include "fWidgetDrawing.h"

namespace {

// Holds a gap open by giving minimum and preferred width the same value, with setWidth changing
// both later and an empty recalculateSizeLimits leaving them alone.
constexpr double kPrototypeWidth = 2;
constexpr double kAcross = 4000;

constexpr fScriptMethod<fHorizontalSpace> spaceMethods[] = {
    {"Width",
     {ScriptDouble},
     [](fHorizontalSpace& space, const fScriptValues& values, fReturnValue&) {
         space.setWidth(values[0].number);
     }},
};

} // namespace

fHorizontalSpace::fHorizontalSpace(double width) {
    setHorizontalWeight(0.0);
    // Without borders the object's width is exactly the content width given below.
    setBorders(0.0);
    setMinimumSize(fPoint(width, 0));
    setPreferredSize(fPoint(width, 0));
    setMaximumSize(fPoint(width, kAcross));
}

// The prototype sets no limits, weight or borders; createInstance builds a spacer through the
// width constructor, which does.
fHorizontalSpace::fHorizontalSpace(fClassInfoDummy1) : fHorizontalSpace(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fHorizontalSpace::fHorizontalSpace(fClassInfoDummy2 tag) : fObject(tag) {}

fHorizontalSpace::~fHorizontalSpace() = default;

fClassInfo* fHorizontalSpace::createInstance() const {
    return new fHorizontalSpace(kPrototypeWidth);
}

fReturnValue fHorizontalSpace::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(spaceMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fHorizontalSpace::setWidth(double width) {
    // Stops NaN and infinity before they reach the layout; zero and negative widths pass.
    if (!std::isfinite(width))
        return;
    setMinimumSize(fPoint(width, 0));
    setPreferredSize(fPoint(width, 0));
    updateIfNeeded();
}

void fHorizontalSpace::recalculateSizeLimits() {}

bool fHorizontalSpace::setFocus(bool) {
    return false;
}

void fHorizontalSpace::drawObject(const fRegion& region, bool remember) {
    // The drawing pass is closed only when beginWithBackground reports that it was begun.
    if (fWidgetDrawing::beginWithBackground(*this, region, remember))
        postDrawObject();
}
