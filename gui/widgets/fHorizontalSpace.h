// An empty object that keeps a gap of fixed width in a row: horizontal weight 0 and borders 0,
// content limits minimum and preferred (width, 0), maximum (width, 4000), so it always gets the
// width last set and stretches across the row. It draws only its background: the frame is
// filled unless the tree is drawn after a layout (the remember flag) and the spacer has a parent
// of the same background colour. Description files make it as "HorizontalSpace" (width 2) and
// set the gap with "Width" (number); a negative width is passed on as it is, a non-finite one
// ignored. A spacer takes no input and never takes the focus.
#pragma once

#include "fObject.h"

class fHorizontalSpace : public fObject {
public:
    explicit fHorizontalSpace(double width);
    explicit fHorizontalSpace(fClassInfoDummy1);
    explicit fHorizontalSpace(fClassInfoDummy2 tag);
    ~fHorizontalSpace() override;

    VORN_ABSTRACT_CLASS_INFO(fHorizontalSpace, fObject)
    // A gap of 2.
    fClassInfo* createInstance() const override;
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Minimum and preferred content (width, 0), then updateIfNeeded; the maximum stays as the
    // constructor made it.
    virtual void setWidth(double width);

    // Nothing: the limits stay as set.
    void recalculateSizeLimits() override;
    // Refused: false.
    bool setFocus(bool focus) override;
    void drawObject(const fRegion& region, bool remember) override;
};
