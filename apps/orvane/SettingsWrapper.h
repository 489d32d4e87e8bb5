// The router's settings wrapper: makes its Settings and tells the application when the rule file
// was read anew.
#pragma once

#include "sSettingsWrapper.h"

class SettingsWrapper : public sSettingsWrapper {
public:
    SettingsWrapper();
    ~SettingsWrapper() override;

    // A new, unread Settings with one use.
    sSettings* getNewSettings() const override;
    // In the wrapper's thread after a swap: Main::SettingsChanged of the running application.
    void settingsChanged() const override;
};
