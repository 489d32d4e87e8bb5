// pop3d's settings, read once at start from "pop3d_settings" in the user settings folder.
#pragma once

#include <memory>
#include <vector>

#include "User.h"
#include "sServerSettings.h"
#include "sSettings.h"

// The grammar, keywords ignoring case: the shared ones (Port, MaxConnections, LogFile,
// ListenAddress; see sServerSettings.h) and
//   User <name> <key> <value> ...   keys Target and Password (a repeated key replaces the
//                                   earlier value), others skipped; the pairs end at the first
//                                   key without a value; the user is added only with both.
// A file that its group or others can read has its User lines refused, so that no password
// is taken from a file others may have read; that is said once on standard error, and the
// other lines apply. A password cannot hold "#" or ";", which start a comment wherever they
// stand. Defaults: port 110, log file "smtpd.log", no users (every login fails).
class Settings : public sSettings {
public:
    static constexpr uint16 defaultPort = 110;

    Settings();

    void cleanUp() override;
    bool decodeSettingsLine(const char** tokens) override;
    // checkSettings, then true.
    bool validateSettings() override;
    void checkSettings();

    const char* getLogFile() const { return shared.getLogFile(); }
    // Ports, limit, address and host-name flag, for the listener.
    const sServerSettings* getServerSettings() const { return &shared; }
    // NULL past the end.
    User* getUser(uint32 index) const;
    uint16 getPortNumber(uint32 index) const { return shared.getPortNumber(index); }
    int32 getMaxConnections() const { return shared.getMaxConnections(); }
    bool getResolveHostNames() const { return shared.getResolveHostNames(); }
    uint32 getListenAddress() const { return shared.getListenAddress(); }

private:
    void decodeUser(const char** tokens);

    sServerSettings shared;
    std::vector<std::unique_ptr<User>> users;
    bool usersRefusedSaid = false;
};
