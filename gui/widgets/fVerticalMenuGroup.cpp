// The body of a pop-up menu.
#include "fVerticalMenuGroup.h"

fVerticalMenuGroup::fVerticalMenuGroup() = default;

fVerticalMenuGroup::fVerticalMenuGroup(fClassInfoDummy2 tag) : fMenuGroup(tag) {}

fVerticalMenuGroup::~fVerticalMenuGroup() = default;
