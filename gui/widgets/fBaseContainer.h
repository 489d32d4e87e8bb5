// The library's data container: an owning list of rows in display order and an owning list of
// column infos by column index. Description files make it as "BaseContainer" (with "Columns");
// rows and column infos are added in code. Destroying it deletes every row and column info.
//
// A column info added with addColumnInfo gets its column index as display position (and the
// infos after an inserted one move up a slot), so the columns show side by side.
#pragma once

// The lists own rows and infos, so their classes are complete here.
#include "fColumnInfo.h"
#include "fDataContainer.h"
#include "fRow.h"
#include "fTemplateList.h"

class fBaseContainer : public fDataContainer {
public:
    class fBaseRow;
    class fBaseColumnInfo;

    fBaseContainer();
    explicit fBaseContainer(fVerticalListView* view);
    explicit fBaseContainer(fClassInfoDummy1);
    explicit fBaseContainer(fClassInfoDummy2 tag);
    ~fBaseContainer() override;

    VORN_CLASS_INFO(fBaseContainer, fDataContainer)

    bool addRow(fRow* row, long index, bool notify) override;
    bool removeRow(fRow* row, bool notify) override;
    fRow* removeRow(long index, bool notify) override;
    fColumnInfo* getColumnInfo(long index) const override;
    long getRowCount() const override;
    fRow* getRow(long index) const override;
    // Null: the container has no pictures.
    fImage* getPictureForIndentLevel(long level) const override;
    // Does nothing: false.
    bool sortByColumns(long first, bool firstAscending, long second, bool secondAscending) override;
    bool highlightRow(fRow* row, bool on) override;

    // Appends for a negative index, else inserts at index (false past the end, and for null);
    // the container owns the info.
    virtual bool addColumnInfo(fColumnInfo* info, long index);

private:
    // Tells the view of a removal at index.
    void notifyRemoval(long index, bool notify);

    fTemplateList<fRow> rows{true};
    fTemplateList<fColumnInfo> columnInfos{true};
};
