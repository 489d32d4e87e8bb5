// sServerSettings: the keywords both servers share.
#include "sServerSettings.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "sSocketSupport.h"

namespace {

// Collects the listening settings from lines already split into tokens: reset gives the defaults,
// decode takes one line at a time, and complete fills the gaps. complete must follow the last
// decode, or the default port would stand in the list ahead of those read.
constexpr int32 defaultMaxConnections = 50;
constexpr uint32 loopbackAddress = 0x7f000001;
const char* const defaultLogFile = "smtpd.log";

} // namespace

long settingsNumber(const char* text) {
    return strtol(text, nullptr, 10);
}

bool sameKeyword(const char* token, const char* keyword) {
    return strcasecmp(token, keyword) == 0;
}

sServerSettings::sServerSettings(const char* serverName) : serverName(serverName) {
    reset();
}

void sServerSettings::reset() {
    ports.clear();
    maxConnections = defaultMaxConnections;
    resolveHostNames = true;
    listenAddress = 0;
    logFile.reset();
}

bool sServerSettings::decode(const char* const* tokens) {
    const char* keyword = tokens[0];
    if (keyword == nullptr)
        return false;
    const bool known = sameKeyword(keyword, "Port") || sameKeyword(keyword, "MaxConnections") ||
                       sameKeyword(keyword, "LogFile") || sameKeyword(keyword, "ListenAddress");
    const char* value = tokens[1];
    // A known keyword without a value still counts as recognised. Past this point the keyword is
    // one of the four, so the last branch below can only be ListenAddress.
    if (!known || value == nullptr)
        return known;
    if (sameKeyword(keyword, "Port")) {
        // The cast keeps the low 16 bits: 70000 becomes port 4464.
        ports.push_back(static_cast<uint16>(settingsNumber(value)));
    } else if (sameKeyword(keyword, "MaxConnections")) {
        maxConnections = static_cast<int32>(settingsNumber(value));
    } else if (sameKeyword(keyword, "LogFile")) {
        logFile = value;
    } else if (!sSocketSupport::translateToIPNumber(value, &listenAddress)) {
        // Listening everywhere would open the server to more than was asked for.
        fprintf(stderr, "%s: ListenAddress \"%s\" is no IPv4 address; listening on 127.0.0.1.\n",
                serverName.c_str(), value);
        listenAddress = loopbackAddress;
    }
    return true;
}

void sServerSettings::complete(uint16 defaultPort) {
    if (!logFile)
        logFile = defaultLogFile;
    // Tests whether a Port line was read, not its value: a lone "Port 0" keeps the default out,
    // and the list then ends at once.
    if (ports.empty())
        ports.push_back(defaultPort);
}

uint16 sServerSettings::getPortNumber(uint32 index) const {
    return index < ports.size() ? ports[index] : 0;
}
