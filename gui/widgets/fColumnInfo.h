// The description of one column of a data container: its header text, the slot the view shows it
// in (counted from 0 on the left), the width limits the view's layout writes, its current width
// and whether it is hidden. No prototype.
#pragma once

#include "OptionalText.h"
#include "fDataContainer.h"

class fBaseContainer;

class fDataContainer::fColumnInfo : public fClassInfo {
public:
    // Copies name; null gives a column without a name.
    explicit fColumnInfo(const char* name);
    explicit fColumnInfo(fClassInfoDummy2 tag);
    ~fColumnInfo() override;

    fColumnInfo(const fColumnInfo&) = delete;
    fColumnInfo& operator=(const fColumnInfo&) = delete;

    VORN_ABSTRACT_CLASS_INFO(fColumnInfo, fClassInfo)

    // --- In the slot order of the class's interface ---
    // Owned by the info; null without a name.
    virtual const char* getColumnName() const;
    // Both true.
    virtual bool isSortable() const;
    virtual bool isResizable() const;
    virtual bool isHidden() const;
    virtual void hideColumn(bool hide);

    void setColumnWidth(double width) { columnWidth = width; }
    double getColumnWidth() const { return columnWidth; }
    void setMaximumWidth(double width) { maximumWidth = width; }
    double getMaximumWidth() const { return maximumWidth; }
    void setMinimumWidth(double width) { minimumWidth = width; }
    double getMinimumWidth() const { return minimumWidth; }
    long getDisplayPosition() const { return displayPosition; }

private:
    // The container that adds the info gives it its column index as display position.
    friend class ::fBaseContainer;

    OptionalText columnName;
    long displayPosition = 0;
    double minimumWidth = 0;
    double maximumWidth = 0;
    double columnWidth = 0;
    bool hidden = false;
};
