// What the settings of both servers hold alike: the ports, the connection limit, the address
// to listen on, the host-name flag and the log file, with their keywords.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SupportDefs.h"

// Keywords, matched ignoring case; a line without a value changes nothing. Numbers are read
// with strtol in base 10 (leading digits count, no digits read as 0).
//   Port <number>            appended, cut to 16 bits; a 0 ends the list where it stands
//   MaxConnections <number>  -1 means no limit, 0 that nothing is accepted
//   LogFile <path>           a later line replaces an earlier one
//   ListenAddress <a.b.c.d>  the local IPv4 address to listen on; anything else is said on
//                            standard error and 127.0.0.1 is used
class sServerSettings {
public:
    // serverName starts the lines written to standard error.
    explicit sServerSettings(const char* serverName);

    // The defaults: no port, 50 connections, every interface, names looked up, no log file.
    void reset();
    // True when the line's keyword is one of the above (whether or not it changed anything).
    bool decode(const char* const* tokens);
    // After a read: the log file "smtpd.log" (in both servers; a relative name, so it lies in
    // the current folder) when none was read, and defaultPort when the list is empty.
    void complete(uint16 defaultPort);

    // The index-th port, 0 past the end.
    uint16 getPortNumber(uint32 index) const;
    int32 getMaxConnections() const { return maxConnections; }
    bool getResolveHostNames() const { return resolveHostNames; }
    // Host byte order; 0 for every interface.
    uint32 getListenAddress() const { return listenAddress; }
    // NULL when none is set.
    const char* getLogFile() const { return logFile ? logFile->c_str() : nullptr; }

private:
    const std::string serverName;
    std::vector<uint16> ports;
    int32 maxConnections;
    bool resolveHostNames;
    uint32 listenAddress;
    std::optional<std::string> logFile;
};

// Numbers of the settings grammars: strtol in base 10, 0 without digits.
long settingsNumber(const char* text);
// Keywords and keys are compared ignoring ASCII case.
bool sameKeyword(const char* token, const char* keyword);
