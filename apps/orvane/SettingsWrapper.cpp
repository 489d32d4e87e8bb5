// SettingsWrapper: the router's settings class and its reload notice.
#include "SettingsWrapper.h"

#include "Main.h"
#include "Settings.h"

SettingsWrapper::SettingsWrapper() {}

SettingsWrapper::~SettingsWrapper() {}

sSettings* SettingsWrapper::getNewSettings() const {
    return new Settings();
}

void SettingsWrapper::settingsChanged() const {
    Main* main = Main::getMain();
    if (main != NULL)
        main->SettingsChanged();
}
