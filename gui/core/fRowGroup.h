// One row of cells of a multi-column list: a group that does not lay its cells out but reports,
// cell by cell, the minimum, preferred and maximum width with the height the row needs, so the
// list can size its columns over all rows and then place every cell. Its own limits are those
// of an empty object, and setting its size places no cell. Description files make it as
// "RowGroup".
//
// For each cell the choice between its own limit and its preferred size is made by its
// horizontal weight alone, for the width and the height alike: a cell of horizontal weight 0
// reports its preferred width and counts with its preferred height in every report. All sizes
// are outer sizes.
#pragma once

#include "fBaseGroup.h"

class fRowGroup : public fBaseGroup {
public:
    fRowGroup();
    explicit fRowGroup(fClassInfoDummy1);
    explicit fRowGroup(fClassInfoDummy2 tag);
    ~fRowGroup() override;

    VORN_CLASS_INFO(fRowGroup, fBaseGroup)

    using fObject::setBackgroundColor;
    // As fObject's: a different colour is stored and the whole frame redrawn.
    void setBackgroundColor(const fColor& color) override;
    // As fBaseGroup's.
    void addObject(fObject* child) override;

    // Each writes one width per cell into widths, which holds at least getObjectCount()
    // doubles, and answers the row height: the largest minimum (preferred) height, or the
    // smallest maximum height starting from 4000. A row without cells writes nothing and
    // answers 0, 0 and 4000; a null array answers 0 and writes nothing.
    virtual double getRowMinimumSizes(double* widths);
    virtual double getRowPreferredSizes(double* widths);
    virtual double getRowMaximumSizes(double* widths);
    // The row's own list of cells, not a copy.
    virtual fTemplateList<fObject>* getObjects();
};
