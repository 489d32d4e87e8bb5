// The one virtual screen of the headless interface.
#include "BScreen.h"

#include "Errors.h"
#include "InterfaceSettings.h"

BScreen::BScreen(BWindow*) {}

status_t BScreen::InitCheck() const {
    return B_OK;
}

BRect BScreen::Frame() const {
    return interface_settings::screenFrame();
}
