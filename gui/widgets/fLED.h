// The abstract lamp: a small status light in one of four colours, lit while at least one
// activation is outstanding. The servers switch theirs with activate and deActivate as
// connections come and go. No prototype: fVornLED and fNiceLED draw it.
//
// Every activate adds one to the count (which stops at the largest int32) and every deActivate
// takes one away unless it is 0; each redraws the object frame at once, also when nothing
// changed. A colour change shows at the next redraw. Script methods: "Color" (integer; invalid,
// changing nothing, when it is not a number), "Activate" and "Deactivate" (no arguments). A lamp
// never takes the focus.
//
// Threads: as every object, under its window's lock (the count is guarded by it).
#pragma once

#include "SupportDefs.h"
#include "fObject.h"

class fLED : public fObject {
public:
    // Fixed to int32, so any number is a value; values beyond 3 name no colour.
    enum Color : int32 { Red = 0, Green = 1, Blue = 2, Yellow = 3 };

    // Dark, of colour color; content limits minimum (4, 4), preferred (12, 12), maximum (4000,
    // 4000).
    explicit fLED(Color color);
    explicit fLED(fClassInfoDummy2 tag);
    ~fLED() override;

    VORN_ABSTRACT_CLASS_INFO(fLED, fObject)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Stored only.
    virtual void setColor(Color color);
    virtual void activate();
    virtual void deActivate();

    // Refused: false.
    bool setFocus(bool focus) override;

    Color getColor() const { return color; }
    int32 getActivationCount() const { return activationCount; }
    bool isLit() const { return activationCount != 0; }

protected:
    Color color = Red;
    int32 activationCount = 0; // guarded by the window's lock
};
