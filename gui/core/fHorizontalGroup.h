// A group that lays its children out side by side, from left to right, sharing the free length
// among them by their horizontal weights within their limits (see fWeightedLayout.h). Description
// files make it as "HorizontalGroup".
#pragma once

#include "fBaseGroup.h"

class fHorizontalGroup : public fBaseGroup {
public:
    fHorizontalGroup();
    explicit fHorizontalGroup(const char* name);
    explicit fHorizontalGroup(fClassInfoDummy1);
    explicit fHorizontalGroup(fClassInfoDummy2 tag);
    ~fHorizontalGroup() override;

    VORN_CLASS_INFO(fHorizontalGroup, fBaseGroup)

    void calculateMinimumSize() override;
    void calculatePreferredSize() override;
    void calculateMaximumSize() override;
    // Stores the size and places every child.
    void setSize(const fPoint& size) override;
};
