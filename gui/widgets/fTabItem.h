// The abstract tab: a button that owns one page. Pressing it raises 'fBUT'; its default route
// turns that into 'fACT' for its parent, the tab group, which makes it the active tab. Only
// the active tab's page has a drawing context, so only that page draws and answers hit tests.
// The look add-on's subclass draws the tab, decides its hit area and reacts on the press; it
// is what description files get for "TabItem". The group admits only objects of type
// "fTabItem".
//
// The page's parent is the tab's parent (the group), not the tab; the tab passes its window,
// enabled state, window activation and mouse movements on to the page, and its drawing context
// only while active. A search by name looks into the page whether active or not; a search by
// pointer and a hit test only while active; the search upwards never enters the page.
//
// Default route, rebuilt on every setParent (every route on 'fBUT' removed first): 'fBUT' to
// 'fACT' for the parent, by its name when it has one, else by pointer; the source is the tab's
// name when it has one (then the route carries no source pointer), else the tab as pointer.
//
// Script methods: "Child" (an fObject: setObject; any other argument is an invalid call and the
// old page stays), "Active" (bool: setActive); other names go to fButton ("Text").
#pragma once

#include <memory>

#include "fButton.h"

class fTabItem : public fButton {
public:
    // fButton(text), then initializeObject.
    explicit fTabItem(const char* text);
    // The base part of a look class's prototype: nothing is set up.
    explicit fTabItem(fClassInfoDummy2 tag);
    // Deletes the page, then the button part.
    ~fTabItem() override;

    VORN_ABSTRACT_CLASS_INFO(fTabItem, fButton)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // The old page leaves the window and is deleted; the new one (null allowed) takes the tab's
    // parent, is disabled with a disabled tab and joins the tab's window, but gets no drawing
    // context (activation gives it); then updateIfNeeded.
    virtual void setObject(fObject* page);
    virtual fObject* getObject() const;
    // A change is stored and the page gets the tab's drawing context (on) or none (off);
    // nothing is redrawn: the group redraws.
    virtual void setActive(bool active);
    virtual bool getActive() const;
    // Stored only when not more than half the minimum height; the limits are recomputed and
    // updateIfNeeded runs in every case.
    virtual void setInset(double inset);

    // --- Overrides ---
    // Borders 0, vertical weight 0, no page, inactive, inset 3, maximum size (4000, 4000).
    void initializeObject() override;
    void setDefaultEvents() override;
    // fObject's; the page takes the same parent; then setDefaultEvents.
    void setParent(fObject* parent) override;
    // The page gets the context only while the tab is active.
    void setDrawingContext(fDrawingContext* context) override;
    // These do the object's part, then the same on the page.
    void setEnabled(bool enabled) override;
    void attachedToWindow(fWindow* window) override;
    void detachedFromWindow() override;
    void mouseMoved(const fPoint& where) override;
    // False (the page left alone) when the flag did not change; else the page's too, true.
    bool setWindowActivated(bool activated) override;
    // 'fACT' and 'fDAC': setActive(true) and setActive(false) of this tab alone; others go on.
    void messageReceived(unsigned long code, BMessage* message) override;
    // Active with a page: the page's answer first; else the tab or nothing.
    fObject* containsPoint(const fPoint& point) const override;
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;
    bool upFindObject(const fObject* object, const fObject* from) const override;
    fObject* upFindObject(const char* name, const fObject* from) const override;

    double getInset() const { return inset; }

protected:
    std::unique_ptr<fObject> page; // shown while active; its parent is the tab's parent
    bool active = false;
    double inset = kDefaultInset; // read by the look for its outline

private:
    static constexpr double kDefaultInset = 3.0;
};
