// The row-and-column model behind a vertical list view: how many columns there are, the rows in
// display order with their cells, one column info per column, and the view that shows them,
// which the container tells when rows come and go or a row's highlight changes. fBaseContainer
// is the library's one implementation; no prototype of this interface is registered.
//
// Script method: "Columns" (an integer: setColumnCount), valid also when the count is refused.
//
// Changes. The container counts every change other than appending a row (inserting or removing
// rows, adding column infos, setting the column count): a view that finds the count where it
// was at its last layout and more rows than then knows that rows were only appended since.
#pragma once

#include "fClassInfo.h"

class fImage;
class fVerticalListView;

class fDataContainer : public fClassInfo {
public:
    class fRow;
    class fColumnInfo;

    fDataContainer();
    // Stores the view without telling it.
    explicit fDataContainer(fVerticalListView* view);
    explicit fDataContainer(fClassInfoDummy2 tag);
    ~fDataContainer() override;

    fDataContainer(const fDataContainer&) = delete;
    fDataContainer& operator=(const fDataContainer&) = delete;

    VORN_ABSTRACT_CLASS_INFO(fDataContainer, fClassInfo)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- In the slot order of the class's interface ---
    // Stores the view; nothing is told. A view calls it when it adopts the container.
    virtual void setListView(fVerticalListView* view);
    // False for a null row, for an index past the end, or when the list refuses it; then the
    // row stays the caller's. A negative index appends. On success the container owns the row
    // and, with a view and notify, calls its rowAdded(index as given) and containerChanged().
    virtual bool addRow(fRow* row, long index, bool notify) = 0;
    // Takes the row out without deleting it (it keeps its container pointer); with a view and
    // notify, rowRemoved(former index) and containerChanged(). False (null) when absent.
    virtual bool removeRow(fRow* row, bool notify) = 0;
    virtual fRow* removeRow(long index, bool notify) = 0;
    // Null past the end.
    virtual fColumnInfo* getColumnInfo(long index) const = 0;
    virtual long getRowCount() const = 0;
    // Null past the end or for a negative index.
    virtual fRow* getRow(long index) const = 0;
    // The picture of rows of an indent level; nothing in the library calls it.
    virtual fImage* getPictureForIndentLevel(long level) const = 0;
    // Two (column index, ascending) pairs.
    virtual bool sortByColumns(long first, bool firstAscending, long second,
                               bool secondAscending) = 0;
    // False for a null row or one whose flag equals on. Otherwise sets the flag and, with a
    // view, asks it to redraw the row (redrawRow with the row's index); true.
    virtual bool highlightRow(fRow* row, bool on) = 0;

    // Refused (false, nothing changed) once a count above 0 is set, and for n below 1.
    bool setColumnCount(long n);
    long getColumnCount() const { return columnCount; }
    fVerticalListView* getListView() const { return listView; }
    // Changes other than appended rows so far (see the top).
    unsigned long getChangeCount() const { return changeCount; }

protected:
    // Counts one change that is not an append.
    void countChange() { changeCount++; }

private:
    long columnCount = 0;
    fVerticalListView* listView = nullptr; // not owned
    unsigned long changeCount = 0;
};
