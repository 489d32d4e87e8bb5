// The frame of the look: an etched groove (a grey line with a white one a pixel to the right
// and below) around the child, with a gap in its top edge for the caption, or else for the
// label object. Description files get it for "Frame"; the programs' panels find theirs by name
// and set the caption with setText.
//
// Size limits: margins of 6 left and right, 5 below and 7 above the child; above it h + 3 with
// a caption of font height h (an empty caption counts, with width 0), or the label's
// preferred height + 3 with a label (which is then moved to the origin). The frame's own share
// is (12, 12), (w + 20, h + 8) with a caption of width w, or the label's preferred size +
// (20, 8); a caption wins over a label. The child's limits are added to it (its minimum and
// maximum on an axis it grows along, else its preferred extent), then twice the borders.
//
// Layout: the child gets the whole available height, even beyond its maximum, and its maximum
// width when it grows horizontally, else its preferred width, placed by the horizontal
// alignment within the available width. The label gets its preferred size at position + borders
// + (10, 2), also when there is no child; with a caption it is placed but not drawn.
//
// Drawing: the child (over the background, by the container's fill rule), then the caption in
// black, or the label, with the groove; the same whether enabled or not. Fractional groove
// heights (h / 2) go to the context unrounded.
//
// setText stores the caption, redraws at once, recomputes the limits and then lays the frame
// out again (updateIfNeeded), so when it returns the frame has its new size and its last
// drawing shows the new gap.
#pragma once

#include "fBeLook.h"
#include "fFrame.h"

class fBeFrame : public fFrame {
public:
    // fFrame(), the plain font (upright), then setText(text).
    explicit fBeFrame(const char* text = nullptr);
    ~fBeFrame() override;

    VORN_LOOK_CLASS(fBeFrame, fFrame)

    void recalculateSizeLimits() override;
    void setSize(const fPoint& size) override;
    void drawObject(const fRegion& region, bool clip) override;
    void setText(const char* text) override;

    // The space above the child, from the last size calculation.
    double getTopMargin() const { return topMargin; }

private:
    // The groove round frame with a gap of a caption of size (width, height) in its top edge.
    void drawGroove(fDrawingContext& context, const fRectangle& frame, double width,
                    double height) const;

    double leftMargin = 0;
    double topMargin = 0;
    double rightMargin = 0;
    double bottomMargin = 0;
    fPoint captionSize;   // the caption's width and font height, set while there is a caption
    fPoint captionOrigin; // the caption's base line start, from the inner frame's corner
    fPoint baseSize;      // the frame's own share of its limits
};
