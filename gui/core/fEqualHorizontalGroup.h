// A horizontal group whose size limits assume every child is as wide as the widest one, each
// gap counting the spacing + 1; it places its children as a horizontal group does. Description
// files make it as "EqualHorizontalGroup".
#pragma once

#include "fHorizontalGroup.h"

class fEqualHorizontalGroup : public fHorizontalGroup {
public:
    fEqualHorizontalGroup();
    explicit fEqualHorizontalGroup(const char* name);
    explicit fEqualHorizontalGroup(fClassInfoDummy1);
    explicit fEqualHorizontalGroup(fClassInfoDummy2 tag);
    ~fEqualHorizontalGroup() override;

    VORN_CLASS_INFO(fEqualHorizontalGroup, fHorizontalGroup)

    void calculateMinimumSize() override;
    void calculatePreferredSize() override;
    void calculateMaximumSize() override;
};
