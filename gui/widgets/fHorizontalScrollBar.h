// The scroll bar along x: minimum and preferred size (0, 15), maximum (4000, 15), vertical weight
// 0; the mouse drags the knob or pages through the page alarm. Abstract: the look add-on's subclass
// lays it out and draws it.
//
// Mouse, button 1 on an enabled bar: a press on the knob widened by 1.5 on the left and on the
// right starts a drag; a press elsewhere on the track raises 'fSBD' (before the knob) or 'fSBI' at
// once and starts the page alarm, which repeats it until the release or until the knob reaches the
// pointer. While dragging, the knob follows the pointer's moves along the bar, kept inside the
// track; it follows again after hitting an end only once the pointer is back where it stopped. A
// knob that fills the track does not move.
#pragma once

#include "fScrollBar.h"

class fHorizontalScrollBar : public fScrollBar {
public:
    fHorizontalScrollBar();
    // The fScrollBar base part only.
    explicit fHorizontalScrollBar(fClassInfoDummy2 tag);
    ~fHorizontalScrollBar() override;

    VORN_ABSTRACT_CLASS_INFO(fHorizontalScrollBar, fScrollBar)

    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseMoved(const fPoint& where) override;
};
