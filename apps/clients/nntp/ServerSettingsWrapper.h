// Keeps the article state of one news server: finds, watches and (through the writable mode
// of its base) atomically replaces the server's state file.
#pragma once

#include "sSettingsWrapper.h"

class ServerSettingsWrapper : public sSettingsWrapper {
public:
    ServerSettingsWrapper() = default;

    // A new, empty ServerSettings with one reference.
    sSettings* getNewSettings() const override;
};
