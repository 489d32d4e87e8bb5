// The library's row: an owning list of cells, one object per column, and an owning list of child
// rows, which nothing shows. Description files make it as "BaseRow" (no parent); the group's
// script methods add group children, which are not cells and are never shown. Destroying a row
// deletes its cells and child rows.
#pragma once

#include "fBaseContainer.h"
#include "fRow.h"
#include "fTemplateList.h"

class fBaseContainer::fBaseRow : public fDataContainer::fRow {
public:
    explicit fBaseRow(fRow* parent);
    explicit fBaseRow(fClassInfoDummy1);
    explicit fBaseRow(fClassInfoDummy2 tag);
    ~fBaseRow() override;

    VORN_ABSTRACT_CLASS_INFO(fBaseRow, fDataContainer::fRow)
    // A row without a parent.
    fClassInfo* createInstance() const override;

    // The cell of column index, or null.
    fObject* getColumn(long index) const override;
    fRow* getChild(long index) const override;
    // Append a cell or a child row, owned by the row; false for null.
    virtual bool addColumn(fObject* cell);
    virtual bool addChild(fRow* child);

    long getCellCount() const { return static_cast<long>(cells.getLength()); }

private:
    fTemplateList<fObject> cells{true};
    fTemplateList<fRow> childRows{true};
};
