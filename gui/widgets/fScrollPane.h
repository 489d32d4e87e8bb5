// A container that shows its one child, at the child's preferred size, through a viewport with
// a horizontal scroll bar along the bottom and a vertical one along the right; the bars' values
// move the child under the viewport, and the child and everything below it are clipped to the
// viewport. The bars are made by the factory ("HorizontalScrollBar", "VerticalScrollBar"), so
// the look decides how they look; without a look there are none and the child does not scroll.
// Description files make it as "ScrollPane", with the container's "Child".
//
// B = (Bx, By), the bar sizes: the vertical bar's minimum width and the horizontal bar's
// minimum height. With borders (hb, vb) and inner := size − 2 × (hb, vb), the horizontal bar
// is (inner width − Bx + 1, By) at the bottom of the inner frame, the vertical bar (Bx, inner
// height − By + 1) at its right, overlapping by one pixel; the viewport is inner − B − (1, 1),
// starting one pixel in from the inner frame's top-left corner, under a grey edge along the
// left and the top (so at offset (0, 0) the child's top row and left column are hidden). Each
// bar's maximum is the child's preferred extent, its visible part and big jump the viewport's,
// its small jump 10. The pane's limits are the bars' plus B; the child's play no part.
//
// The bars report through routes on 'fSVC' whose actions are 0 (horizontal) and 1 (vertical)
// with the pane as target: the message's double "fValue" becomes the scroll offset's x or y and
// the child moves to the inner frame's corner − offset; only the viewport is redrawn. Messages
// without a finite "fValue" are ignored. Hit tests reach the bars first, then the child inside
// the viewport less its bottom row, then the pane.
#pragma once

#include <memory>

#include "fContainer.h"

class fScrollBar;

class fScrollPane : public fContainer {
public:
    fScrollPane();
    explicit fScrollPane(fClassInfoDummy1);
    explicit fScrollPane(fClassInfoDummy2 tag);
    // Deletes the horizontal bar, the vertical bar, then the child.
    ~fScrollPane() override;

    VORN_CLASS_INFO(fScrollPane, fContainer)

    void recalculateSizeLimits() override;
    void setSize(const fPoint& size) override;
    void setPosition(const fPoint& position) override;
    void setEnabled(bool enabled) override;
    fObject* containsPoint(const fPoint& point) const override;
    void mouseMoved(const fPoint& where) override;
    void messageReceived(unsigned long code, BMessage* message) override;
    void setDrawingContext(fDrawingContext* context) override;
    void attachedToWindow(fWindow* window) override;
    void detachedFromWindow() override;
    bool setWindowActivated(bool activated) override;
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;
    void drawObject(const fRegion& region, bool remember) override;

    fScrollBar* getHorizontalScrollBar() const { return horizontalBar.get(); }
    fScrollBar* getVerticalScrollBar() const { return verticalBar.get(); }
    fPoint getBarSizes() const { return barSizes; }
    fPoint getScrollOffset() const { return scrollOffset; }

private:
    // The route actions of the two bars' 'fSVC'.
    static constexpr unsigned long kHorizontalValue = 0;
    static constexpr unsigned long kVerticalValue = 1;

    // The frame inset by (1, 1), less B at the right and the bottom.
    fRectangle viewportArea() const;
    // Where the child's top-left corner goes for the current offset.
    fPoint childPosition() const;
    // Each present bar, horizontal first.
    template <class Action> void forEachBar(Action action) const;

    fPoint barSizes;
    fPoint scrollOffset;
    std::unique_ptr<fScrollBar> horizontalBar;
    std::unique_ptr<fScrollBar> verticalBar;
};
