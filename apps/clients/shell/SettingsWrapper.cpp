// The client settings watcher.
#include "SettingsWrapper.h"

#include "ClientProgram.h"
#include "Main.h"
#include "Settings.h"

// Builds settings through the program's factory and relays reloads to a running application;
// program is held by reference and must outlive the wrapper.
SettingsWrapper::SettingsWrapper(const ClientProgram& program) : program(program) {}

sSettings* SettingsWrapper::getNewSettings() const {
    return program.newSettings();
}

void SettingsWrapper::settingsChanged() const {
    if (Main* main = Main::getMain())
        main->SettingsChanged();
}
