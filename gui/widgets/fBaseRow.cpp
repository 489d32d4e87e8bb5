// The library's row.
#include "fBaseRow.h"

#include "fFactory.h"

// Keeps a row's cells and child rows in two owning lists, reached by index or appended at the end,
// and answers each append with the list's own result.
fBaseContainer::fBaseRow::fBaseRow(fRow* parent) : fRow(parent) {}

fBaseContainer::fBaseRow::fBaseRow(fClassInfoDummy1) : fBaseRow(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fBaseContainer::fBaseRow::fBaseRow(fClassInfoDummy2 tag) : fRow(tag) {}

fBaseContainer::fBaseRow::~fBaseRow() = default;

fClassInfo* fBaseContainer::fBaseRow::createInstance() const {
    return new fBaseRow(static_cast<fRow*>(nullptr));
}

fObject* fBaseContainer::fBaseRow::getColumn(long index) const {
    // Negative indexes stop here, because the cast would turn -1 into the largest unsigned long.
    return index < 0 ? nullptr : cells.getItem(static_cast<unsigned long>(index));
}

fDataContainer::fRow* fBaseContainer::fBaseRow::getChild(long index) const {
    return index < 0 ? nullptr : childRows.getItem(static_cast<unsigned long>(index));
}

bool fBaseContainer::fBaseRow::addColumn(fObject* cell) {
    return cells.addItem(cell);
}

bool fBaseContainer::fBaseRow::addChild(fRow* child) {
    return childRows.addItem(child);
}
