// The horizontal layout group.
#include "fHorizontalGroup.h"

#include "fFactory.h"
#include "fWeightedLayout.h"

namespace {

// Shared by the three limit calculations and the placement, which must agree on the direction or
// the children would not fit the limits computed for them.
constexpr fWeightedLayout::Axis kAxis = fWeightedLayout::Axis::Horizontal;

} // namespace

fHorizontalGroup::fHorizontalGroup() = default;

fHorizontalGroup::fHorizontalGroup(const char* name) : fBaseGroup(name) {}

fHorizontalGroup::fHorizontalGroup(fClassInfoDummy1) : fHorizontalGroup(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fHorizontalGroup::fHorizontalGroup(fClassInfoDummy2 tag) : fBaseGroup(tag) {}

fHorizontalGroup::~fHorizontalGroup() = default;

void fHorizontalGroup::calculateMinimumSize() {
    // The value is passed on as content: setMinimumSize adds this group's own borders on both
    // sides and makes the sum whole.
    setMinimumSize(fWeightedLayout::minimumContent(*this, kAxis, false));
}

void fHorizontalGroup::calculatePreferredSize() {
    setPreferredSize(fWeightedLayout::preferredContent(*this, kAxis, false));
}

void fHorizontalGroup::calculateMaximumSize() {
    setMaximumSize(fWeightedLayout::maximumContent(*this, kAxis, false));
}

void fHorizontalGroup::setSize(const fPoint& size) {
    // The base stores the size made whole, while the children are placed from the size as passed.
    // fObject::updateIfNeeded calls setSize even with an unchanged size, which is how changed
    // children get placed again.
    fObject::setSize(size);
    fWeightedLayout::placeChildren(*this, size, kAxis);
}
