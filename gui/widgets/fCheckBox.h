// The abstract check box: a caption and an on/off state that a primary-button click or the
// Enter and Space keys toggle, raising 'fCBC' (now checked) or 'fCBU' (now unchecked) at every
// change, and taking 'fCBC', 'fCBU' and 'fCBT' (toggle) as commands. It does not draw itself:
// the look add-on's subclass draws it from text, pressed and active, fills labelPosition and
// labelSize with its size limits, and is what description files get for "CheckBox".
//
// Mouse (button 1 only, while enabled): a press sets tracking and pressed and redraws the box;
// it is reported not handled, so the parent receives it too. While tracking, the pointer
// leaving clears pressed and returning sets it. The release ends tracking and pressed and, over
// the box (containsPoint), toggles it (handled); elsewhere it only redraws (not handled).
//
// Keys (one byte; Enter and Space): the key-down shows the box pressed, the key-up clears it and
// toggles. Other keys are not handled; a disabled box takes every key and does nothing.
//
// Every state change redraws through invalidateCheckBox, the whole frame here; the look
// narrows it to the box. Commands arrive as route actions; other codes are ignored.
//
// Script methods: "Text" (string: setText), "Active" (bool: setActive).
#pragma once

#include <string>

#include "fObject.h"

class fCheckBox : public fObject {
public:
    // A copy of text ("" for null), then initializeObject.
    explicit fCheckBox(const char* text);
    // The base part of a look class's prototype: the two points (0, 0), nothing else.
    explicit fCheckBox(fClassInfoDummy2 tag);
    ~fCheckBox() override;

    VORN_ABSTRACT_CLASS_INFO(fCheckBox, fObject)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Flags false; an own copy of the plain font, stored without setFont (so nothing is
    // recalculated yet); vertical weight 0.
    virtual void initializeObject();
    // The hook for default routes; a check box has none.
    virtual void setDefaultEvents();
    // Redraws what a state change alters: the whole frame here.
    virtual void invalidateCheckBox();
    // A change is stored, redrawn (invalidateCheckBox) and raised as 'fCBC' or 'fCBU'; the
    // same value does nothing.
    virtual void setActive(bool active);
    virtual bool getActive() const;
    // Null is ignored; otherwise a copy, then updateIfNeeded.
    virtual void setText(const char* text);

    // --- Overrides ---
    // fObject's, then the own font turned upright (rotation 0, shear 90), then updateIfNeeded.
    void setFont(const fFont* font) override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseEntered(const fPoint& where) override;
    void mouseExited(const fPoint& where) override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    // fObject's, then setDefaultEvents.
    void attachedToWindow(fWindow* window) override;
    void messageReceived(unsigned long code, BMessage* message) override;

    const char* getText() const { return text.c_str(); }
    bool getTracking() const { return tracking; }
    bool getPressed() const { return pressed; }
    fPoint getLabelPosition() const { return labelPosition; }
    fPoint getLabelSize() const { return labelSize; }

protected:
    bool tracking = false; // a primary-button press on the box is held
    bool pressed = false;  // drawn pressed
    bool active = false;   // checked
    fPoint labelPosition;  // the look's: where the caption's base line starts, from the position
    fPoint labelSize;      // the look's: the caption's size
    std::string text;      // the caption, never null
};
