// The data container's column info.
#include "fColumnInfo.h"

// Only the name is set here; position, widths and the hidden flag start at zero and false, and are
// written later from outside.
fDataContainer::fColumnInfo::fColumnInfo(const char* name) : columnName(copyOfText(name)) {}

fDataContainer::fColumnInfo::fColumnInfo(fClassInfoDummy2 tag) : fClassInfo(tag) {}

fDataContainer::fColumnInfo::~fColumnInfo() = default;

const char* fDataContainer::fColumnInfo::getColumnName() const {
    return textOf(columnName);
}

bool fDataContainer::fColumnInfo::isSortable() const {
    return true;
}

bool fDataContainer::fColumnInfo::isResizable() const {
    return true;
}

bool fDataContainer::fColumnInfo::isHidden() const {
    return hidden;
}

// Only the flag changes: no view is told and the container's change count stays put.
void fDataContainer::fColumnInfo::hideColumn(bool hide) {
    hidden = hide;
}
