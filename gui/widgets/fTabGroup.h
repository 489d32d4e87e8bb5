// The abstract tab group: a group of tab items showing one page at a time, the active tab's.
// A tab's press reaches the group as 'fACT' (the tab's default route); the group then makes
// that tab active, lays itself out again (the look places the pages) and redraws. The first tab
// added becomes active; removing the active one passes activity to the first remaining tab.
// The look add-on's subclass lays the tabs out and draws the border; it is what description
// files get for "TabGroup".
//
// Children: addObject admits only tab items (others are deleted); the inherited insertObject
// family does not check, and every walk over the tabs stops at the first child that is not one.
// The spacing is always 0 (setSpacing ignores its argument); the inset is handed to every tab.
//
// 'fACT' takes its source from "fSourcePointer" only when that pointer equals one of the
// group's own tabs (compared, never followed), else from "fSourceName" through findObject;
// anything else (a removed tab, an object of another window, a made-up address, no source) is
// ignored, so a late or foreign message changes nothing. removeObject of null or of anything
// that is not one of its tabs does nothing and answers false.
//
// Drawing: the frame inset by the borders is filled every time, then the tabs other than the
// active one from the last to the first, the active tab over them, then its page, each only
// where the region meets it. Moving the group moves the tabs and their pages alike.
#pragma once

#include "fBaseGroup.h"

class fTabItem;

class fTabGroup : public fBaseGroup {
public:
    // Inset 2, no active tab, spacing 0.
    fTabGroup();
    explicit fTabGroup(fClassInfoDummy2 tag);
    // Deletes the leading tabs (with their pages) one at a time; the group part then deletes
    // whatever children remain.
    ~fTabGroup() override;

    VORN_ABSTRACT_CLASS_INFO(fTabGroup, fBaseGroup)

    // --- Added operations, in the slot order of the class's interface ---
    // Stored and handed to every tab; no redraw.
    virtual void setInset(double inset);
    // The same tab: nothing. Else it becomes the active tab (null: none), every tab is made
    // inactive, the new one active, then the group lays itself out and redraws its frame.
    virtual void setActiveItem(fTabItem* item);

    // --- Overrides ---
    void addObject(fObject* child) override;
    bool removeObject(fObject* child) override;
    // Ignored: the spacing stays 0.
    void setSpacing(double spacing) override;
    // The group's own border, then the same on every tab's page (the tabs keep theirs), then
    // a layout when updates are enabled; setBorders is the object's, calling the other two.
    void setBorders(double border) override;
    void setHorizontalBorder(double border) override;
    void setVerticalBorder(double border) override;
    // On every child; the group's own font stays; then a layout when updates are enabled.
    void setFont(const fFont* font) override;
    void setDrawingContext(fDrawingContext* context) override;
    // The tabs and every tab's page move by the same offset as the group.
    void setPosition(const fPoint& position) override;
    // Null outside the frame inset by the borders; else the first tab's answer (the active
    // page first), else the group.
    fObject* containsPoint(const fPoint& point) const override;
    void messageReceived(unsigned long code, BMessage* message) override;
    void drawObject(const fRegion& region, bool clip) override;

    fTabItem* getActiveItem() const { return activeItem; }
    double getInset() const { return inset; }
    // The tab at index among the leading tabs, null past them.
    fTabItem* getTabItem(unsigned long index) const;

protected:
    // Whether object is one of the group's tabs, by identity only.
    bool isTabItem(const void* object) const;

    double inset = kDefaultInset;
    fTabItem* activeItem = nullptr; // one of the tabs, or none

private:
    static constexpr double kDefaultInset = 2.0;

    // Draws child where region meets it, its clip reset to region first.
    void drawChild(fObject& child, const fRegion& region, bool clip);
};
