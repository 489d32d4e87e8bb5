// The menu group used as the body of a pop-up menu; the look add-on stacks and draws its items
// ("VerticalMenuGroup").
#pragma once

#include "fMenuGroup.h"

class fVerticalMenuGroup : public fMenuGroup {
public:
    fVerticalMenuGroup();
    explicit fVerticalMenuGroup(fClassInfoDummy2 tag);
    ~fVerticalMenuGroup() override;

    VORN_ABSTRACT_CLASS_INFO(fVerticalMenuGroup, fMenuGroup)
};
