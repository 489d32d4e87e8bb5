// The base of the library's buttons. So far it holds what windows call: the default-button
// flag that a window sets on the button Enter presses.
#pragma once

#include "fObject.h"

class fButton : public fObject {
public:
    using fObject::fObject;

    VORN_ABSTRACT_CLASS_INFO(fButton, fObject)

    // Whether the button is its window's default button.
    virtual void setDefaultButton(bool on) = 0;
};
