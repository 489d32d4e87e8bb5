// The look's scroll bar along x: limits (32 + m, 15) and (4000, 15), m the minimum knob size;
// left-pointing arrows 0 and 2 ('fSSD'), right-pointing 1 and 3 ('fSSI'), 14 × 13. Layout, knob and
// drawing as fBeScrollBarLook says. Description files get it for "HorizontalScrollBar".
#pragma once

#include "fBeLook.h"
#include "fBeScrollBarLook.h"
#include "fHorizontalScrollBar.h"

class fBeHorizontalScrollBar : public fHorizontalScrollBar {
public:
    // fHorizontalScrollBar(), then the size limits.
    fBeHorizontalScrollBar();
    ~fBeHorizontalScrollBar() override;

    VORN_LOOK_CLASS(fBeHorizontalScrollBar, fHorizontalScrollBar)

    void recalculateSizeLimits() override;
    void setSize(const fPoint& size) override;
    void drawObject(const fRegion& region, bool clip) override;
    void recalculateKnobFrame() override;

    // --- Added operations, in the slot order of the class's interface ---
    // Arrow index from the three images of packed data, unless that slot is filled.
    virtual void createArrowButton(const unsigned char* passive, const unsigned char* pressed,
                                   const unsigned char* disabled, long index, long action);
    virtual void drawType1KnobMarker(fPoint p) const;
    virtual void drawType2KnobMarker(fPoint p) const;

private:
    friend struct fBeScrollBarLook;
    static constexpr fBeScrollBarLook::Axis kAxis = fBeScrollBarLook::Axis::Horizontal;
};
