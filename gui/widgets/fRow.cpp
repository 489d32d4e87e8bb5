// The data container's row.
#include "fRow.h"

// Supplies a row's default answers: indent level 0, no children, not internal, and as parent the
// row given at construction, which is not owned.
fDataContainer::fRow::fRow(fRow* parent) : parentRow(parent) {}

fDataContainer::fRow::fRow(fClassInfoDummy2 tag) : fBaseGroup(tag) {}

fDataContainer::fRow::~fRow() = default;

long fDataContainer::fRow::getIndentLevel() const {
    return 0;
}

fDataContainer::fRow* fDataContainer::fRow::getParent() const {
    return parentRow;
}

fDataContainer::fRow* fDataContainer::fRow::getChild(long) const {
    return nullptr;
}

bool fDataContainer::fRow::isInternal() const {
    return false;
}
