// One row of a data container: a group by inheritance only, whose cells (getColumn) are not group
// children; the list view positions and draws them itself and writes the row's heights in its
// layout. Rows may form a tree (parent, children), which nothing shows. No prototype.
#pragma once

#include "fBaseGroup.h"
#include "fDataContainer.h"

class fObject;

class fDataContainer::fRow : public fBaseGroup {
public:
    explicit fRow(fRow* parent);
    explicit fRow(fClassInfoDummy2 tag);
    ~fRow() override;

    VORN_ABSTRACT_CLASS_INFO(fRow, fBaseGroup)

    // --- In the slot order of the class's interface ---
    // 0.
    virtual long getIndentLevel() const;
    // The cell shown in a column, null when there is none.
    virtual fObject* getColumn(long index) const = 0;
    virtual fRow* getParent() const;
    // Null.
    virtual fRow* getChild(long index) const;
    // False.
    virtual bool isInternal() const;

    void setHighlighted(bool on) { highlighted = on; }
    bool isHighlighted() const { return highlighted; }
    // The container the row was added to; null until then.
    void setContainer(fDataContainer* owner) { container = owner; }
    fDataContainer* getContainer() const { return container; }
    void setRowHeight(double height) { rowHeight = height; }
    void setMaximumHeight(double height) { maximumHeight = height; }
    void setMinimumHeight(double height) { minimumHeight = height; }
    double getRowHeight() const { return rowHeight; }
    double getMaximumHeight() const { return maximumHeight; }
    double getMinimumHeight() const { return minimumHeight; }

private:
    fRow* parentRow = nullptr;           // not owned
    fDataContainer* container = nullptr; // not owned
    double minimumHeight = 0;
    double maximumHeight = 0;
    double rowHeight = 0;
    bool highlighted = false;
};
