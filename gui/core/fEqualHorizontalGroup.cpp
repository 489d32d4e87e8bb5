// The horizontal group of equal widths.
#include "fEqualHorizontalGroup.h"

#include "fFactory.h"
#include "fWeightedLayout.h"

namespace {

// Works out the group's three size limits with fWeightedLayout, along the horizontal axis and with
// the equal-size flag on; other behaviour comes from fHorizontalGroup.
constexpr fWeightedLayout::Axis kAxis = fWeightedLayout::Axis::Horizontal;

} // namespace

fEqualHorizontalGroup::fEqualHorizontalGroup() = default;

fEqualHorizontalGroup::fEqualHorizontalGroup(const char* name) : fHorizontalGroup(name) {}

fEqualHorizontalGroup::fEqualHorizontalGroup(fClassInfoDummy1)
    : fEqualHorizontalGroup(fClassInfoDummy2()) {
    // Registers the object itself, so it has to outlive its use by the factory.
    fFactory::getFactory()->registerClass(this, "f");
}

fEqualHorizontalGroup::fEqualHorizontalGroup(fClassInfoDummy2 tag) : fHorizontalGroup(tag) {}

fEqualHorizontalGroup::~fEqualHorizontalGroup() = default;

void fEqualHorizontalGroup::calculateMinimumSize() {
    // Axis and flag must match in all three calculations, or the minimum, preferred and maximum
    // would follow different rules.
    setMinimumSize(fWeightedLayout::minimumContent(*this, kAxis, true));
}

void fEqualHorizontalGroup::calculatePreferredSize() {
    setPreferredSize(fWeightedLayout::preferredContent(*this, kAxis, true));
}

void fEqualHorizontalGroup::calculateMaximumSize() {
    setMaximumSize(fWeightedLayout::maximumContent(*this, kAxis, true));
}
