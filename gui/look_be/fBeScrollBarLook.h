// What the look's two scroll bars share: the size limits from the platform's scroll bar
// settings, the arrow buttons made from the built-in images, the layout and knob of
// fBeScrollBarLayout applied to a bar, and the drawing. Bar is fBeHorizontalScrollBar or
// fBeVerticalScrollBar, which name this struct a friend.
//
// Drawing, in the frame F inset by the borders (no background fill of its own): F in (152); the
// track, inset by 1 at both ends along the bar, (200) when active (enabled, in an active window)
// and shaded, (245) when inactive; the knob, when there is one: filled with the background when
// active, its leading edge (152), its trailing edge (96) when active, a white and a (184) bevel
// inside, and grip marks of the knob style (1 squares, 2 lines, read at every drawing) unless
// the knob was raised to its minimum length; then the arrow buttons that meet the region.
#pragma once

#include "ArrowImages.h"
#include "BBitmap.h"
#include "ScrollBar.h"
#include "fBeScrollBarLayout.h"
#include "fEventRoute.h"
#include "fImage.h"
#include "fScrollBar.h"
#include "fScrollBarButton.h"
#include "fWidgetCodes.h"

struct fBeScrollBarLook {
    using Axis = fBeScrollBarLayout::Axis;

    // The platform's settings; the defaults when they cannot be read.
    static scroll_bar_info settings();

    // The minimum knob size and double arrows from the settings, then the limits: (32 + m, 15)
    // and (4000, 15) along x, (15, 33 + m) and (15, 4000) along y.
    template <class Bar> static void recalculateSizeLimits(Bar& bar, Axis axis) {
        const scroll_bar_info info = settings();
        bar.minimumKnobSize = info.min_knob_size;
        bar.doubleArrows = info.double_arrows;
        setLimits(bar, axis);
    }

    // Arrow index from the three images of 546 bytes, unless the slot is filled.
    template <class Bar>
    static void createArrowButton(Bar& bar, const unsigned char* passive,
                                  const unsigned char* pressed, const unsigned char* disabled,
                                  long index, long action, Axis axis) {
        auto& slot = bar.arrowButtons[static_cast<size_t>(index)];
        if (slot)
            return;
        slot.reset(makeArrowButton(bar, passive, pressed, disabled, action, axis));
    }

    // Stores the size, places the arrows (making or deleting the second pair), lays out the
    // track and recomputes the knob.
    template <class Bar> static void setSize(Bar& bar, const fPoint& size, Axis axis) {
        bar.fObject::setSize(size);
        const bool horizontal = axis == Axis::Horizontal;
        const unsigned char* back[] = {horizontal ? BeScrollBarLeft : BeScrollBarUp,
                                       horizontal ? BeScrollBarLeftActive : BeScrollBarUpActive,
                                       horizontal ? BeScrollBarLeftDisabled
                                                  : BeScrollBarUpDisabled};
        const unsigned char* forward[] = {
            horizontal ? BeScrollBarRight : BeScrollBarDown,
            horizontal ? BeScrollBarRightActive : BeScrollBarDownActive,
            horizontal ? BeScrollBarRightDisabled : BeScrollBarDownDisabled};
        bar.createArrowButton(back[0], back[1], back[2], 0, fEvents::ScrollStepBack);
        bar.createArrowButton(forward[0], forward[1], forward[2], 1, fEvents::ScrollStepForward);
        const fBeScrollBarLayout::ArrowLayout layout = fBeScrollBarLayout::arrowLayout(
            bar.getSize(), fPoint(bar.getHorizontalBorder(), bar.getVerticalBorder()),
            arrowSize(axis), bar.minimumKnobSize, bar.doubleArrows, axis);
        if (layout.secondPair == fBeScrollBarLayout::SecondPair::Present) {
            bar.createArrowButton(back[0], back[1], back[2], 2, fEvents::ScrollStepBack);
            bar.createArrowButton(forward[0], forward[1], forward[2], 3,
                                  fEvents::ScrollStepForward);
        } else if (layout.secondPair == fBeScrollBarLayout::SecondPair::Removed) {
            bar.arrowButtons[3].reset();
            bar.arrowButtons[2].reset();
        }
        for (size_t index = 0; index < bar.arrowButtons.size(); index++) {
            if (bar.arrowButtons[index])
                bar.arrowButtons[index]->setPosition(bar.getPosition() + layout.arrows[index]);
        }
        bar.trackFrame = layout.track;
        bar.recalculateKnobFrame();
    }

    template <class Bar> static void recalculateKnobFrame(Bar& bar, Axis axis) {
        const fBeScrollBarLayout::Knob knob = fBeScrollBarLayout::knobRectangle(
            bar.trackFrame,
            {bar.minimum, bar.maximum, bar.visible, bar.knobPosition, bar.direction},
            bar.minimumKnobSize, settings().proportional, axis);
        bar.knobFrame = knob.frame;
        if (knob.atMinimum)
            bar.knobAtMinimum = *knob.atMinimum;
    }

    static void draw(fScrollBar& bar, const fRegion& region, bool clip, Axis axis);
    // A raised 5 × 5 square, and a groove 3 long and 7 across, placed from p.
    static void drawSquareMark(const fScrollBar& bar, fPoint p, Axis axis);
    static void drawLineMark(const fScrollBar& bar, fPoint p, Axis axis);

private:
    static fPoint arrowSize(Axis axis);
    static void setLimits(fScrollBar& bar, Axis axis);
    static fScrollBarButton* makeArrowButton(fScrollBar& bar, const unsigned char* passive,
                                             const unsigned char* pressed,
                                             const unsigned char* disabled, long action, Axis axis);
};
