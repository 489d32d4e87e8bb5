// The thin bar a vertical list view puts at the right edge of each header button. It shows the
// column-resize cursor while the pointer is over it and raises 'fBUT' when clicked; nothing in
// the library resizes a column. Its hit area reaches fVerticalListView::fResizerButtonInset
// beyond each side. It draws itself; its prototype is registered under the look's style "fBe"
// ("ListViewHeaderResizer").
//
// Traces on standard error, on entry to and exit from its constructors, destructor,
// recalculateSizeLimits, setPosition, containsPoint, the mouse hooks and drawObject, with the
// points and rectangles they use.
#pragma once

#include "AppDefs.h"
#include "fButton.h"

// The column-resize cursor in the platform's cursor format: a vertical bar with arrow heads
// pointing left and right, hot spot (8, 8).
extern const unsigned char ColumnResizeCursor[cursor_data::kSize];

class fBeListViewHeaderResizer : public fButton {
public:
    fBeListViewHeaderResizer();
    explicit fBeListViewHeaderResizer(const char* text);
    explicit fBeListViewHeaderResizer(fClassInfoDummy1);
    explicit fBeListViewHeaderResizer(fClassInfoDummy2 tag);
    ~fBeListViewHeaderResizer() override;

    VORN_CLASS_INFO(fBeListViewHeaderResizer, fButton)

    // With a font (made size 9): (1, h + 4) for all three, h its ascent + descent + leading;
    // without: (10, 10), (10, 10), (4000, 4000).
    void recalculateSizeLimits() override;
    void setPosition(const fPoint& position) override;
    // The frame widened by fVerticalListView::fResizerButtonInset on each side (less the
    // borders), edges inside.
    fObject* containsPoint(const fPoint& point) const override;
    // The column-resize cursor, also when disabled.
    void mouseEntered(const fPoint& where) override;
    // The hand cursor, unless a press is held.
    void mouseExited(const fPoint& where) override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    // A release away from the resizer also puts the hand cursor back.
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    // Does nothing: false.
    bool setFocus(bool focus) override;
    void drawObject(const fRegion& region, bool remember) override;

    // Borders 0, horizontal weight 0, the plain font, the limits.
    void initObject();
};
