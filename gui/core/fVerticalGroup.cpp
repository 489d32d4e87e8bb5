// The vertical layout group.
#include "fVerticalGroup.h"

#include "fFactory.h"
#include "fWeightedLayout.h"

namespace {

// Ties the shared layout arithmetic to the vertical axis: the calculate methods turn the
// children's limits into the group's own, and setSize hands a new size on to the children.
constexpr fWeightedLayout::Axis kAxis = fWeightedLayout::Axis::Vertical;

} // namespace

fVerticalGroup::fVerticalGroup() = default;

fVerticalGroup::fVerticalGroup(const char* name) : fBaseGroup(name) {}

fVerticalGroup::fVerticalGroup(fClassInfoDummy1) : fVerticalGroup(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fVerticalGroup::fVerticalGroup(fClassInfoDummy2 tag) : fBaseGroup(tag) {}

fVerticalGroup::~fVerticalGroup() = default;

void fVerticalGroup::calculateMinimumSize() {
    // With false each child counts at its own height: 10, 20 and 30 with spacing 5 need 60 + 2 × 5
    // = 70.
    setMinimumSize(fWeightedLayout::minimumContent(*this, kAxis, false));
}

void fVerticalGroup::calculatePreferredSize() {
    setPreferredSize(fWeightedLayout::preferredContent(*this, kAxis, false));
}

void fVerticalGroup::calculateMaximumSize() {
    setMaximumSize(fWeightedLayout::maximumContent(*this, kAxis, false));
}

void fVerticalGroup::setSize(const fPoint& size) {
    fObject::setSize(size);
    fWeightedLayout::placeChildren(*this, size, kAxis);
}
