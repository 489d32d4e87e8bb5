// Row groups (fRowGroup) laid out one below the other so that their cells line up in weighted
// columns, with a single row selectable by the mouse. The rows are ordinary group children,
// made in description files as a "MultiColumnGroup" with "Columns" and one "RowGroup" per row;
// children of other classes are neither measured nor placed, and a row's cells beyond the
// column count take no part. Column names, the header flag, the multi-select flag and the scroll
// bars are stored only: nothing shows or connects them.
//
// Column widths (setSize): columns of weight 0 take their preferred width; the rest share what
// is left by weight, each pass fixing the columns whose share falls outside their limits at
// that limit, until a pass fixes none; the others then take their share. When the weights left
// sum to 0 or less the undecided columns take their minimum width.
//
// Selection (with EnableSelect): a primary press on a row and its release on the same row with
// one click select it (the former selection is redrawn without its highlight); a double click
// redraws the row. The selected row's frame is drawn inverted. Nothing is emitted.
//
// Script methods: "MinimumSize" (two numbers), "HorizontalScrollBar" and "VerticalScrollBar"
// (flags), "Columns" (a count, default weights), "ColumnWeight" (index, weight), "ColumnName"
// (index, text), "Transparent", "EnableSelect", "MultiSelect" (flags); other names go to fGroup.
// "ColumnWeight" and "ColumnName" before "Columns" change nothing, their result still valid.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OptionalText.h"
#include "fBaseGroup.h"

class fMultiColumnGroup : public fBaseGroup {
public:
    fMultiColumnGroup();
    explicit fMultiColumnGroup(fClassInfoDummy1);
    explicit fMultiColumnGroup(fClassInfoDummy2 tag);
    // Frees the scroll bars; the rows go with the children.
    ~fMultiColumnGroup() override;

    VORN_CLASS_INFO(fMultiColumnGroup, fBaseGroup)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Nothing for n = 0, and nothing when the per-column arrays cannot be had. Otherwise n
    // columns of weight weights[i] (100 each without weights), no names; then the limits.
    virtual void setColumnCountAndWeights(unsigned long n, const double* weights);
    virtual unsigned long getColumnCount() const;
    // Owned by the group; null before the column count is set.
    virtual const double* getColumnWeights() const;
    // False for an index not below the column count; no layout is asked for.
    virtual bool setColumnWeight(unsigned long index, double weight);
    virtual void enableHeader(bool on);
    // False for null or an index not below the column count; otherwise a copy is kept.
    virtual bool setColumnName(unsigned long index, const char* name);
    virtual void setTransparent(bool on);
    virtual bool getTransparent() const;
    // Delete the bar; when on, keep what the factory makes as "HorizontalScrollBar"
    // ("VerticalScrollBar").
    virtual void setHorizontalScrollBar(bool on);
    virtual bool getHorizontalScrollBar() const;
    virtual void setVerticalScrollBar(bool on);
    virtual bool getVerticalScrollBar() const;
    virtual void setEnableSelect(bool on);
    virtual void setMultiSelect(bool on);

    // --- Overrides ---
    // Each keeps the previous limit while there are no columns.
    void calculateMinimumSize() override;
    void calculatePreferredSize() override;
    void calculateMaximumSize() override;
    void setSize(const fPoint& size) override;
    using fObject::setBackgroundColor;
    // A different colour is stored and the frame redrawn; the rows keep theirs.
    void setBackgroundColor(const fColor& color) override;
    // The group's, when transparent; otherwise only the group itself.
    fObject* containsPoint(const fPoint& point) const override;
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void drawObject(const fRegion& region, bool remember) override;
    // fBaseGroup's, then the child takes the group's background colour.
    void addObject(fObject* child) override;

    // --- Plain operations ---
    const char* getColumnName(unsigned long index) const;
    double getColumnWidth(unsigned long index) const;
    bool getHeaderEnabled() const { return headerEnabled; }
    bool getEnableSelect() const { return enableSelect; }
    bool getMultiSelect() const { return multiSelect; }
    long getPressedRow() const { return pressedRow; }
    long getSelectedRow() const { return selectedRow; }

private:
    // The per-column figures, replaced whole when the column count changes.
    struct Columns {
        std::vector<double> weights;
        std::vector<OptionalText> names;
        std::vector<double> widths;
        std::vector<double> minimumWidths;
        std::vector<double> preferredWidths;
        std::vector<double> maximumWidths;
    };
    // How the rows' sizes of one kind combine into the columns.
    enum class Limit { Minimum, Preferred, Maximum };

    // The rows' sizes of one kind folded into the column figures; answers the total height.
    double measureRows(Limit limit, std::vector<double>& columnWidths);
    // That limit over the columns and rows, stated through its setter; none without columns.
    void stateLimit(Limit limit);
    // Steps 2-4 of the layout: the column widths for the room W.
    void decideColumnWidths(double room);
    // The first child (in order) that contains point; −1 for none.
    long childAt(const fPoint& point) const;
    void redrawChild(long index);
    void replaceBar(std::unique_ptr<fObject>& bar, bool on, const char* className);

    bool transparent = false;
    bool enableSelect = false;
    bool multiSelect = false;
    bool headerEnabled = false;
    long pressedRow = -1;
    long selectedRow = -1;
    unsigned long columnCount = 0;
    Columns columns;
    std::unique_ptr<fObject> horizontalBar;
    std::unique_ptr<fObject> verticalBar;
};
