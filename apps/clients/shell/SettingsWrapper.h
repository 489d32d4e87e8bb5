// The client program's settings watcher: makes the program's settings objects and tells the
// application when the file was read anew.
#pragma once

#include "sSettingsWrapper.h"

struct ClientProgram;

class SettingsWrapper : public sSettingsWrapper {
public:
    explicit SettingsWrapper(const ClientProgram& program);

    // A new, unread settings object of the program, with one use.
    sSettings* getNewSettings() const override;
    // Main::SettingsChanged of the running application; in the wrapper's thread.
    void settingsChanged() const override;

private:
    const ClientProgram& program;
};
