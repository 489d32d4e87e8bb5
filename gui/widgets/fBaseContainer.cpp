// The library's data container.
#include "fBaseContainer.h"

#include "fBaseColumnInfo.h"
#include "fBaseRow.h"
#include "fFactory.h"
#include "fVerticalListView.h"

// Keeps a list's rows and column infos in order and tells the attached view about row changes when
// the caller asks for it. A row change goes into the list first and to the view last, so the view
// finds the new state when it is called. A negative index means the end when adding and nothing
// when looking up or removing. Sorting and indent pictures are left without effect here.
fBaseContainer::fBaseContainer() = default;

fBaseContainer::fBaseContainer(fVerticalListView* view) : fDataContainer(view) {}

fBaseContainer::fBaseContainer(fClassInfoDummy1) : fBaseContainer(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fBaseContainer::fBaseContainer(fClassInfoDummy2 tag) : fDataContainer(tag) {}

fBaseContainer::~fBaseContainer() = default;

bool fBaseContainer::addRow(fRow* row, long index, bool notify) {
    if (row == nullptr)
        return false;
    bool added =
        index < 0 ? rows.addItem(row) : rows.addItem(row, static_cast<unsigned long>(index));
    // A refused row keeps its old container, and the view hears nothing.
    if (!added)
        return false;
    // Only a row that is in belongs to the container.
    row->setContainer(this);
    if (index >= 0)
        countChange();
    if (fVerticalListView* view = getListView(); view != nullptr && notify) {
        view->rowAdded(index);
        view->containerChanged();
    }
    return true;
}

// Shared by both ways of removing and called when the row is already out; index is the place it
// had. The change is counted even when the view is not to be told.
void fBaseContainer::notifyRemoval(long index, bool notify) {
    countChange();
    if (fVerticalListView* view = getListView(); view != nullptr && notify) {
        view->rowRemoved(index);
        view->containerChanged();
    }
}

bool fBaseContainer::removeRow(fRow* row, bool notify) {
    // A null row and one that is not in the list both end up as -1.
    long index = row != nullptr ? rows.indexOf(row) : -1;
    if (index < 0)
        return false;
    rows.removeItem(static_cast<unsigned long>(index));
    notifyRemoval(index, notify);
    return true;
}

fDataContainer::fRow* fBaseContainer::removeRow(long index, bool notify) {
    if (index < 0)
        return nullptr;
    fRow* row = rows.removeItem(static_cast<unsigned long>(index));
    // Null means nothing was taken out, so there is no change to count or announce. A removed row
    // is not deleted but handed back.
    if (row != nullptr)
        notifyRemoval(index, notify);
    return row;
}

fDataContainer::fColumnInfo* fBaseContainer::getColumnInfo(long index) const {
    // The sign is tested before the cast, which would turn -1 into a huge position.
    return index < 0 ? nullptr : columnInfos.getItem(static_cast<unsigned long>(index));
}

long fBaseContainer::getRowCount() const {
    return static_cast<long>(rows.getLength());
}

fDataContainer::fRow* fBaseContainer::getRow(long index) const {
    return index < 0 ? nullptr : rows.getItem(static_cast<unsigned long>(index));
}

fImage* fBaseContainer::getPictureForIndentLevel(long) const {
    return nullptr;
}

bool fBaseContainer::sortByColumns(long, bool, long, bool) {
    return false;
}

bool fBaseContainer::highlightRow(fRow* row, bool on) {
    // A row already in the wanted state gives false and costs no redraw.
    if (row == nullptr || row->isHighlighted() == on)
        return false;
    row->setHighlighted(on);
    if (fVerticalListView* view = getListView())
        view->redrawRow(rows.indexOf(row));
    return true;
}

bool fBaseContainer::addColumnInfo(fColumnInfo* info, long index) {
    bool added = index < 0 ? columnInfos.addItem(info)
                           : columnInfos.addItem(info, static_cast<unsigned long>(index));
    if (!added)
        return false;
    // An insertion shifts the infos behind it, so all are numbered anew: X put at 1 into A, B
    // gives A 0, X 1, B 2. The loop ends at the null past the last one.
    for (unsigned long position = 0; fColumnInfo* each = columnInfos.getItem(position); position++)
        each->displayPosition = static_cast<long>(position);
    countChange();
    return true;
}
