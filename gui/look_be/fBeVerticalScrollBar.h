// The look's scroll bar along y: limits (15, 33 + m) and (15, 4000), m the minimum knob size;
// up-pointing arrows 0 and 2 ('fSSD'), down-pointing 1 and 3 ('fSSI'), 13 × 14. Layout, knob and
// drawing as fBeScrollBarLook says. Description files get it for "VerticalScrollBar".
#pragma once

#include "fBeLook.h"
#include "fBeScrollBarLook.h"
#include "fVerticalScrollBar.h"

class fBeVerticalScrollBar : public fVerticalScrollBar {
public:
    // fVerticalScrollBar(), then the size limits.
    fBeVerticalScrollBar();
    ~fBeVerticalScrollBar() override;

    VORN_LOOK_CLASS(fBeVerticalScrollBar, fVerticalScrollBar)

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
    static constexpr fBeScrollBarLook::Axis kAxis = fBeScrollBarLook::Axis::Vertical;
};
