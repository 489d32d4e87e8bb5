// The rows of a data container shown as a vertical list of cells in columns, inside a sunken
// frame, with an optional header of column buttons and resizers and optional scroll bars. It is
// a group whose children are its header objects (and one extra header button, never placed or
// drawn); the cells of the rows are not children and the bars are held apart. The view places
// and draws all of them itself at drawing time, so their positions are those of the last
// drawing. Description files make it as "VerticalListView"; rows come from code.
//
// Layout (layoutContainer). Every column is as wide as its current width clamped into the
// largest minimum and the smallest maximum width of its header button and its cells (at least
// 5); all rows are as high as the tallest row minimum; hidden columns, and columns without a
// column info, take no part. Columns follow each other fResizerWidth apart, by display position.
// When the container reports no change since the last layout but more rows (rows were only
// appended), only the new rows are measured and folded into the column and row figures kept
// from the earlier layouts, which gives what measuring every row again gives; any other change
// measures every row. A cell changed in place is measured again only by a full layout.
//
// Rows: row r's top edge is the content top + (r − first) × row height − the offset within the
// first visible row (getRowVisibilityInfos). A click (button 1, enabled, not transparent) toggles
// the highlight of the row under the pointer through the container; any number of rows can be
// highlighted and nothing is emitted. Highlighted rows are drawn inverted.
//
// Scrolling: the bars' 'fSVC' routes come back as the actions 0 (horizontal: the offset is the
// value rounded) and 1 (vertical: the value as it is); a value that is not finite is ignored.
//
// Script methods: "Container" (an fDataContainer: setContainer), "MinimumSize" (two numbers),
// "HorizontalScrollBar", "VerticalScrollBar", "Transparent", "MultiSelect" (flags); other names
// go to fGroup, whose children the view neither places nor draws.
//
// Traces: containsPoint writes the header branch's column to standard error; a column without a
// column info is reported there once per view ("No column info found in
// fVerticalListView::getColumnVisibilityInfos()").
#pragma once

#include <memory>
#include <vector>

#include "fBaseGroup.h"
#include "fDataContainer.h"

class fBeListViewHeaderButton;
class fBeListViewHeaderResizer;
class fScrollBar;

class fVerticalListView : public fBaseGroup {
public:
    // The gap between two columns, also a resizer's width.
    static constexpr double fResizerWidth = 2.0;
    // What a header button gives up at each side to its resizers.
    static constexpr double fResizerButtonInset = 3.0;

    fVerticalListView();
    explicit fVerticalListView(fClassInfoDummy1);
    explicit fVerticalListView(fClassInfoDummy2 tag);
    // Deletes the container and both bars; the header objects go with the children.
    ~fVerticalListView() override;

    VORN_CLASS_INFO(fVerticalListView, fBaseGroup)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Stores the flag, builds the header and lays the view out.
    virtual void enableHeader(bool on);
    virtual void setTransparent(bool on);
    virtual bool getTransparent() const;
    // A bar that exists stays when on; otherwise the bar is deleted, its offset reset to 0 and,
    // when on, a new one made by the factory with a route of 'fSVC' back to the view.
    virtual void setHorizontalScrollBar(bool on);
    virtual bool getHorizontalScrollBar() const;
    virtual void setVerticalScrollBar(bool on);
    virtual bool getVerticalScrollBar() const;
    // Stored only.
    virtual void setMultiSelect(bool on);
    virtual bool getMultiSelect() const;
    // layoutContainer.
    virtual void containerChanged();
    // Deletes the current container (unless it is container itself) and adopts container,
    // telling it of the view and laying it out.
    virtual void setContainer(fDataContainer* container);
    // Nothing.
    virtual void rowAdded(long index);
    virtual void rowRemoved(long index);
    virtual void rowMoved(long from, long to);
    // The content rectangle; for a visible row narrowed to its band.
    virtual fRectangle getRowFrame(long index);
    // For a visible row (or the one after the last), the row's band and one row more.
    virtual void redrawRow(long index);
    // Nothing.
    virtual void redrawRow(fDataContainer::fRow* row);

    // --- Overrides ---
    void recalculateSizeLimits() override;
    // Places the content and header rectangles and the bars.
    void setSize(const fPoint& size) override;
    void setPosition(const fPoint& position) override;
    // These do the group's part, then the same on each bar.
    void setEnabled(bool enabled) override;
    void setDrawingContext(fDrawingContext* context) override;
    void attachedToWindow(fWindow* window) override;
    // Also detaches the cells the view attached when drawing them.
    void detachedFromWindow() override;
    // True only when the group and every bar report true.
    bool setWindowActivated(bool activated) override;
    void mouseMoved(const fPoint& where) override;
    using fObject::setBackgroundColor;
    void setBackgroundColor(const fColor& color) override;
    // The actions 0 and 1 of the bars' routes; other codes are ignored.
    void messageReceived(unsigned long code, BMessage* message) override;
    void addObject(fObject* child) override;
    // A bar, a header object, a cell (transparent views) or the view itself.
    fObject* containsPoint(const fPoint& point) const override;
    // Toggles the highlight of the row under the pointer; always false.
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    // Does nothing: false.
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    // The bars, then the header objects (transparent views) or the view alone.
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;
    void drawObject(const fRegion& region, bool remember) override;

    // --- Plain operations ---
    fDataContainer* getContainer() const { return container.get(); }
    // Makes or removes the header objects for the container's column count; false when on
    // without a container with columns.
    bool buildHeader();
    // See the top; false without a container, with fewer than one column or a negative row
    // count.
    bool layoutContainer();
    // The visible rows: the first, their count, the first's part above the content top and
    // what the last reaches below the content bottom.
    void getRowVisibilityInfos(long& first, long& count, double& offset, double& rest) const;
    // One entry per display slot: the column shown there (−1 for none or out of view) and its
    // x in content coordinates. Both arrays hold the column count; answers that count.
    long getColumnVisibilityInfos(long* columns, double* positions) const;
    // The cell under point, with its display slot and row index when asked (either may be
    // null); the slot is chosen by x alone, the row is the first visible row whose cell reaches
    // down to the point.
    fObject* locateObject(const fPoint& point, long* column, long* row) const;
    // Gives object the view's enabled state, drawing context, window, activation and, when
    // asked, background colour.
    void updateObjectState(fObject* object, bool withBackground) const;

    fRectangle getContentRectangle() const { return contentRectangle; }
    fRectangle getHeaderRectangle() const { return headerRectangle; }
    double getHorizontalOffset() const { return horizontalOffset; }
    double getVerticalOffset() const { return verticalOffset; }
    double getRowHeight() const { return rowHeight; }
    double getTotalHeight() const { return totalHeight; }
    double getTotalMinimumWidth() const { return totalMinimumWidth; }
    double getTotalMaximumWidth() const { return totalMaximumWidth; }
    fPoint getVisibleSize() const { return visibleSize; }
    double getHeaderHeight() const { return headerHeight; }
    long getHeaderColumnCount() const { return headerColumnCount; }
    fBeListViewHeaderButton* getHeaderButton(long column) const;
    fBeListViewHeaderResizer* getHeaderResizer(long column) const;
    fBeListViewHeaderButton* getExtraHeaderButton() const { return extraHeaderButton; }
    fScrollBar* getHorizontalBar() const { return horizontalBar.get(); }
    fScrollBar* getVerticalBar() const { return verticalBar.get(); }

private:
    // What the layouts so far found in the rows, per column and for all rows, and what they
    // depend on: the container's change count, its column count and which columns were shown.
    struct RowFigures {
        const fDataContainer* container = nullptr;
        unsigned long changeCount = 0;
        long rowCount = 0;
        std::vector<bool> shown;
        std::vector<double> minimumWidths;
        std::vector<double> maximumWidths;
        double rowHeight = 0;
    };

    // Whether column index has a column info that is not hidden; a missing info is reported
    // once.
    bool columnShown(long index) const;
    // The column width of a shown column, 0 otherwise.
    double columnWidth(long index) const;
    // Folds rows from .. rowCount − 1 into the row figures, writing each row's heights.
    void measureRows(long from, long rowCount);
    // Removes and deletes the header objects.
    void dropHeader();
    void replaceBar(std::unique_ptr<fScrollBar>& bar, bool on, const char* className,
                    unsigned long action);
    void redrawContent(bool withHeader);
    void drawHeader(const fRegion& region, bool remember, const std::vector<long>& columns,
                    const std::vector<double>& positions);
    void drawCells(const fRegion& region, bool remember, const std::vector<long>& columns,
                   const std::vector<double>& positions);
    // The column entries by display slot, or false when their arrays cannot be had.
    bool visibleColumns(std::vector<long>& columns, std::vector<double>& positions) const;

    bool transparent = false;
    bool multiSelect = false;
    fRectangle contentRectangle;
    fRectangle headerRectangle;
    double horizontalOffset = 0;
    double verticalOffset = 0;
    std::unique_ptr<fScrollBar> horizontalBar;
    std::unique_ptr<fScrollBar> verticalBar;
    std::unique_ptr<fDataContainer> container;
    double rowHeight = 1.0;
    double totalMinimumWidth = 10.0;
    double totalMaximumWidth = 100.0;
    double totalHeight = 10.0;
    fPoint visibleSize;
    std::vector<fBeListViewHeaderButton*> headerButtons;  // children of the group
    std::vector<fBeListViewHeaderResizer*> resizers;      // children of the group
    fBeListViewHeaderButton* extraHeaderButton = nullptr; // a child, never placed or drawn
    long headerColumnCount = 0;
    double headerHeight = 0;
    bool headerEnabled = false;
    mutable bool missingInfoReported = false;
    RowFigures figures;
};
