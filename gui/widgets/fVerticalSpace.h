// An empty object that keeps a gap of fixed height in a column: vertical weight 0 and borders 0,
// content limits minimum and preferred (0, height), maximum (4000, height), so it always gets
// the height last set and stretches across the column. It draws only its background, as
// fHorizontalSpace does. Description files make it as "VerticalSpace" (height 2) and set the gap
// with "Height" (number); a negative height is passed on as it is, a non-finite one ignored. A
// spacer takes no input and never takes the focus.
#pragma once

#include "fObject.h"

class fVerticalSpace : public fObject {
public:
    explicit fVerticalSpace(double height);
    explicit fVerticalSpace(fClassInfoDummy1);
    explicit fVerticalSpace(fClassInfoDummy2 tag);
    ~fVerticalSpace() override;

    VORN_ABSTRACT_CLASS_INFO(fVerticalSpace, fObject)
    // A gap of 2.
    fClassInfo* createInstance() const override;
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Minimum and preferred content (0, height), then updateIfNeeded; the maximum stays as the
    // constructor made it.
    virtual void setHeight(double height);

    // Nothing: the limits stay as set.
    void recalculateSizeLimits() override;
    // Refused: false.
    bool setFocus(bool focus) override;
    void drawObject(const fRegion& region, bool remember) override;
};
