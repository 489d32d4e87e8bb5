// The abstract push button: a caption and the pressed state, following the primary mouse button
// and the Enter and Space keys, raising 'fBUT' when triggered. It does not draw itself: the look
// add-on's subclass draws it from text, pressed and getDefaultButton() (and may store the
// caption's size in labelSize), and description files get that subclass for "Button".
// fBitmapButton is the library's own concrete button.
//
// Mouse (button 1 only, while enabled): a press sets tracking and pressed and redraws; while
// tracking, the pointer leaving clears pressed and returning sets it, each redrawing; the release
// ends tracking, clears pressed (redrawing) and raises 'fBUT' when it is over the button
// (containsPoint). Other presses and releases are not handled, so a disabled button lets them
// go to its parent.
//
// Keys (one byte only; Enter and Space): the key-down shows the button pressed (one redraw,
// however often it repeats), the key-up clears it, redraws and raises 'fBUT'; other keys are not
// handled. A disabled button takes every key and does nothing. The look add-on replaces keyDown
// and keyUp with its own.
//
// 'fBUT' is raised without a message: only the button's own routes carry it on.
//
// Script method: "Text" (string: setText). Buttons take the focus.
#pragma once

#include <string>

#include "fObject.h"

class fButton : public fObject {
public:
    // A copy of text ("" for null), then initializeObject.
    explicit fButton(const char* text);
    // The base part of a look class's prototype: nothing is set up.
    explicit fButton(fClassInfoDummy2 tag);
    ~fButton() override;

    VORN_ABSTRACT_CLASS_INFO(fButton, fObject)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Not tracking, not pressed, not the default button; the plain font (through setFont).
    virtual void initializeObject();
    // The hook in which subclasses install their default routes; nothing here.
    virtual void setDefaultEvents();
    // Stores the flag and updates the limits (updateIfNeeded): the look draws the default
    // button larger. The window calls it as its default button changes.
    virtual void setDefaultButton(bool on);
    virtual bool getDefaultButton() const;
    // Null is ignored; otherwise a copy, then updateIfNeeded.
    virtual void setText(const char* text);
    virtual const char* getText() const;

    // --- Overrides ---
    // fObject's, then the button's own font is turned upright (rotation 0, shear 90), then
    // updateIfNeeded.
    void setFont(const fFont* font) override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseEntered(const fPoint& where) override;
    void mouseExited(const fPoint& where) override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;

    bool getTracking() const { return tracking; }
    bool getPressed() const { return pressed; }
    fPoint getLabelSize() const { return labelSize; }

protected:
    // The whole frame, at once.
    void redrawFrame();

    bool tracking = false;      // a primary-button press on the button is held
    bool pressed = false;       // the button is drawn pressed
    bool defaultButton = false; // the window's default button
    std::string text;           // the caption, never null
    fPoint labelSize;           // the look's, (0, 0) until it stores the caption's size
};
