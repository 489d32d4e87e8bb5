// The abstract radio button: one of a set of mutually exclusive choices. Activating it raises
// 'fRBA', whose default route sends 'fACT' to the object that holds the set (the exclusive
// group, found by name, else the parent); that group deactivates every other radio button of
// this class below it ('fDAC', after which each active one raises 'fRBD') and then activates
// this one ('fACT', no event). The exchange goes through the window's queue, so 'fRBA' handlers
// still see the button inactive. It does not draw itself: the look add-on's subclass draws it
// from text, pressed and active, fills labelPosition and labelSize with its size limits, and is
// what description files get for "RadioButton".
//
// Mouse (button 1 only, while enabled): a press sets tracking and pressed, redraws and is
// handled. While tracking, the pointer leaving clears pressed and returning sets it. The
// release ends both; over the button (containsPoint) it raises 'fRBA' when inactive (the redraw
// follows when 'fACT' comes back) and redraws when active, handled; elsewhere it redraws, not
// handled.
//
// Keys: the key-down of Enter or Space (one byte) on an enabled button shows it pressed; every
// key is reported handled, so none travels on to the parent, not even Tab. The key-up of Enter
// or Space clears pressed and raises 'fRBA', also on an active button. The look replaces both.
//
// Every state change redraws through invalidateRadioButton, the whole frame here; the look
// narrows it to the circle.
//
// The default route is rebuilt (every route on 'fRBA' removed first) whenever the button gets
// a parent or an exclusive group; routes on other events stay. A null exclusive group clears the
// name, so the route goes back to the parent.
//
// Script methods: "Text" (string: setText), "Active" (bool: setActive), "ExclusiveGroup"
// (string: setExclusiveGroup).
#pragma once

#include <string>

#include "OptionalText.h"
#include "fObject.h"

class fRadioButton : public fObject {
public:
    // A copy of text ("" for null), then initializeObject.
    explicit fRadioButton(const char* text);
    // The base part of a look class's prototype: the two points (0, 0), nothing else.
    explicit fRadioButton(fClassInfoDummy2 tag);
    ~fRadioButton() override;

    VORN_ABSTRACT_CLASS_INFO(fRadioButton, fObject)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Flags false; the plain font (fObject::setFont); no exclusive group; vertical weight 0.
    virtual void initializeObject();
    // Rebuilds the default route from the exclusive group or the parent.
    virtual void setDefaultEvents();
    // Redraws what a state change alters: the whole frame here.
    virtual void invalidateRadioButton();
    // A copy of name, or no group for null; then setDefaultEvents.
    virtual void setExclusiveGroup(const char* name);
    // A change is stored, redrawn (invalidateRadioButton) and raised as 'fRBA' or 'fRBD'; the
    // same value does nothing.
    virtual void setActive(bool active);
    virtual bool getActive() const;
    // Null is ignored; otherwise a copy, then updateIfNeeded.
    virtual void setText(const char* text);

    // --- Overrides ---
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseEntered(const fPoint& where) override;
    void mouseExited(const fPoint& where) override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    // fObject's, then setDefaultEvents.
    void setParent(fObject* parent) override;
    // 'fACT' activates an inactive button (redrawn, no event); 'fDAC' deactivates an active
    // one (redrawn, 'fRBD'); other codes go to fObject.
    void messageReceived(unsigned long code, BMessage* message) override;

    const char* getText() const { return text.c_str(); }
    // Null without a group.
    const char* getExclusiveGroup() const { return textOf(exclusiveGroup); }
    bool getTracking() const { return tracking; }
    bool getPressed() const { return pressed; }
    fPoint getLabelPosition() const { return labelPosition; }
    fPoint getLabelSize() const { return labelSize; }

protected:
    bool tracking = false;       // a primary-button press on the button is held
    bool pressed = false;        // drawn pressed
    bool active = false;         // selected
    fPoint labelPosition;        // the look's: where the caption's base line starts
    fPoint labelSize;            // the look's: the caption's size
    std::string text;            // the caption, never null
    OptionalText exclusiveGroup; // the object that takes the 'fACT' route; none: the parent
};
