// The interface of every object with an ordered list of children: adding, inserting and
// removing them, the spacing between them, and whether changes lay the group out at once. No
// prototype: only subclasses are made.
//
// Script methods (other names go to fObject): "Child" (an fObject): addObject; "InsertObject"
// (an fObject, an integer index): insertObject, invalid for an index below 0 or above the count,
// which leaves the object to the caller; "InsertObjectAfter" and "InsertObjectBefore" (an
// fObject, a reference fObject); "RemoveObject" (an fObject): removeObject, invalid for an
// object that is not a child; "Spacing" (a number): setSpacing.
#pragma once

#include "fObject.h"

class fGroup : public fObject {
public:
    fGroup();
    explicit fGroup(const char* name);
    explicit fGroup(fClassInfoDummy2 tag);
    ~fGroup() override;

    VORN_ABSTRACT_CLASS_INFO(fGroup, fObject)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    virtual void addObject(fObject* child) = 0;
    // False, leaving child untouched, when index is below 0 or above the count (the count
    // itself appends).
    virtual bool insertObject(fObject* child, long index) = 0;
    virtual void insertObjectAfter(fObject* child, fObject* reference) = 0;
    virtual void insertObjectBefore(fObject* child, fObject* reference) = 0;
    // False, doing nothing, for null and for an object that is not a child.
    virtual bool removeObject(fObject* child) = 0;
    virtual fObject* getObject(unsigned long index) const = 0;
    virtual long getObjectIndex(const fObject* child) const = 0;
    virtual unsigned long getObjectCount() const = 0;
    // Delivers code to every descendant of class className (or derived) other than source.
    virtual void recursiveDelivery(fObject* source, const char* className, long code) = 0;
    // Store the flag; neither lays the group out.
    virtual void enableUpdates(bool enabled);
    virtual void disableUpdates();
    virtual void setSpacing(double spacing) = 0;

    // While false, adding, inserting and removing children and changing the spacing do not
    // lay the group out; border changes still do.
    bool getUpdatesEnabled() const { return updatesEnabled; }

private:
    bool updatesEnabled = true;
};
