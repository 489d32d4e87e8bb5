// smtpd's settings, read once at start from "smtpd_settings" in the user settings folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sServerSettings.h"
#include "sSettings.h"

// The grammar, keywords ignoring case: the shared ones (Port, MaxConnections, LogFile,
// ListenAddress; see sServerSettings.h) and
//   DomainName <name>        announced in the greeting and written into the trace header
//   Source <text>            stored with every received message
//   MaxMessageSize <bytes>   the largest message taken (default 33554432; 0 or less keeps it)
//   RelayFilter <key> <value> ...
//       keys AllowedSender, AllowedRecipient, AllowedIPAddress, AllowedDomainName (patterns
//       with "*"); a repeated key replaces the earlier pattern; an unknown key or a key
//       without a value drops the whole line.
// Without any RelayFilter every recipient is refused; that is said once on standard error.
// Defaults: port 25, log file "smtpd.log".
class Settings : public sSettings {
public:
    class RelayFilter;

    static constexpr uint16 defaultPort = 25;
    static constexpr int64 defaultMaxMessageSize = 33554432;

    Settings();
    ~Settings() override;

    void cleanUp() override;
    bool decodeSettingsLine(const char** tokens) override;
    // checkSettings, then true.
    bool validateSettings() override;
    void checkSettings();

    // NULL when not set.
    const char* getSourceName() const { return source ? source->c_str() : nullptr; }
    const char* getDomainName() const { return domainName ? domainName->c_str() : nullptr; }
    const char* getLogFile() const { return shared.getLogFile(); }
    // Ports, limit, address and host-name flag, for the listener.
    const sServerSettings* getServerSettings() const { return &shared; }
    // NULL past the end.
    const RelayFilter* getRelayFilter(uint32 index) const;
    uint16 getPortNumber(uint32 index) const { return shared.getPortNumber(index); }
    int32 getMaxConnections() const { return shared.getMaxConnections(); }
    bool getResolveHostNames() const { return shared.getResolveHostNames(); }
    uint32 getListenAddress() const { return shared.getListenAddress(); }
    int64 getMaxMessageSize() const { return maxMessageSize; }

private:
    void decodeRelayFilter(const char** tokens);

    std::vector<std::unique_ptr<RelayFilter>> relayFilters;
    sServerSettings shared;
    std::optional<std::string> domainName;
    std::optional<std::string> source;
    int64 maxMessageSize;
};
