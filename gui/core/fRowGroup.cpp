// The row of cells.
#include "fRowGroup.h"

#include <algorithm>

#include "fFactory.h"

namespace {

// Measures a row for a list that sizes its columns. Each report walks the cells by index until
// getObject answers null, writes one width per cell and folds the heights into one row height.
// This constant is where the maximum report starts, so no row reports a larger maximum.
constexpr double kLargestRowHeight = 4000;

} // namespace

fRowGroup::fRowGroup() = default;

fRowGroup::fRowGroup(fClassInfoDummy1) : fRowGroup(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fRowGroup::fRowGroup(fClassInfoDummy2 tag) : fBaseGroup(tag) {}

fRowGroup::~fRowGroup() = default;

void fRowGroup::setBackgroundColor(const fColor& color) {
    // Names fObject's version directly, so the call does not pass through fBaseGroup.
    fObject::setBackgroundColor(color);
}

void fRowGroup::addObject(fObject* child) {
    fBaseGroup::addObject(child);
}

double fRowGroup::getRowMinimumSizes(double* widths) {
    if (widths == nullptr)
        return 0;
    double height = 0;
    for (unsigned long index = 0; fObject* cell = getObject(index); index++) {
        // A cell of weight 0 with minimum 30 by 10 and preferred size 80 by 20 reports width 80
        // and counts with height 20.
        fPoint size =
            cell->getHorizontalWeight() != 0 ? cell->getMinimumSize() : cell->getPreferredSize();
        widths[index] = size.x;
        height = std::max(height, size.y);
    }
    return height;
}

double fRowGroup::getRowPreferredSizes(double* widths) {
    if (widths == nullptr)
        return 0;
    double height = 0;
    for (unsigned long index = 0; fObject* cell = getObject(index); index++) {
        widths[index] = cell->getPreferredSize().x;
        height = std::max(height, cell->getPreferredSize().y);
    }
    return height;
}

double fRowGroup::getRowMaximumSizes(double* widths) {
    if (widths == nullptr)
        return 0;
    double height = kLargestRowHeight;
    for (unsigned long index = 0; fObject* cell = getObject(index); index++) {
        fPoint size =
            cell->getHorizontalWeight() != 0 ? cell->getMaximumSize() : cell->getPreferredSize();
        widths[index] = size.x;
        // The most restrictive cell decides: maximum heights 50 and 30 give 30.
        height = std::min(height, size.y);
    }
    return height;
}

fTemplateList<fObject>* fRowGroup::getObjects() {
    return &getChildren();
}
