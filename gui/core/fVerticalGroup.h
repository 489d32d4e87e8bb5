// A group that lays its children out one above the other, from the top down, sharing the free
// length among them by their vertical weights within their limits (see fWeightedLayout.h).
// Description files make it as "VerticalGroup".
#pragma once

#include "fBaseGroup.h"

class fVerticalGroup : public fBaseGroup {
public:
    fVerticalGroup();
    explicit fVerticalGroup(const char* name);
    explicit fVerticalGroup(fClassInfoDummy1);
    explicit fVerticalGroup(fClassInfoDummy2 tag);
    ~fVerticalGroup() override;

    VORN_CLASS_INFO(fVerticalGroup, fBaseGroup)

    void calculateMinimumSize() override;
    void calculatePreferredSize() override;
    void calculateMaximumSize() override;
    // Stores the size and places every child.
    void setSize(const fPoint& size) override;
};
