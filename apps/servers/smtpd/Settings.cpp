// smtpd's settings grammar.
#include "Settings.h"

#include <cstdio>
#include <cstdlib>

#include "RelayFilter.h"

namespace {

const char* const settingsFile = "smtpd_settings";

} // namespace

Settings::Settings() : shared("smtpd"), maxMessageSize(defaultMaxMessageSize) {
    // Runs after every member is built, since decoding a line writes to them.
    readSettings(settingsFile);
}

Settings::~Settings() = default;

// Brings back the state before reading, so that filters and texts of an earlier reading do not mix
// with new ones.
void Settings::cleanUp() {
    relayFilters.clear();
    shared.reset();
    domainName.reset();
    source.reset();
    maxMessageSize = defaultMaxMessageSize;
}

bool Settings::decodeSettingsLine(const char** tokens) {
    // A keyword alone is rejected. For RelayFilter this matters: a filter without patterns would
    // allow every recipient.
    if (tokens[0] == nullptr || tokens[1] == nullptr)
        return false;
    const char* keyword = tokens[0];
    if (shared.decode(tokens))
        return true;
    if (sameKeyword(keyword, "DomainName")) {
        domainName = tokens[1];
    } else if (sameKeyword(keyword, "Source")) {
        source = tokens[1];
    } else if (sameKeyword(keyword, "MaxMessageSize")) {
        // Text without leading digits gives 0 and, like a negative number, leaves the current
        // limit as it is; "10x" gives 10.
        int64 size = strtoll(tokens[1], nullptr, 10);
        if (size > 0)
            maxMessageSize = size;
    } else if (sameKeyword(keyword, "RelayFilter")) {
        // The line counts as decoded even when the filter in it is dropped.
        decodeRelayFilter(tokens);
    } else {
        return false;
    }
    return true;
}

void Settings::decodeRelayFilter(const char** tokens) {
    // The filter is built aside and added only once every pair was understood. Keeping a half-read
    // one would relay more than the line says, as each missing pattern matches anything.
    auto filter = std::make_unique<RelayFilter>();
    // Token 0 is the keyword, so pairs start at 1. With "RelayFilter AllowedSender a
    // AllowedRecipient" the second key is at 3 and its value at 4 is null, so no filter is added.
    for (int index = 1; tokens[index] != nullptr; index += 2) {
        const char* key = tokens[index];
        const char* value = tokens[index + 1];
        if (value == nullptr)
            return;
        if (sameKeyword(key, "AllowedSender"))
            filter->setSender(value);
        else if (sameKeyword(key, "AllowedRecipient"))
            filter->setRecipient(value);
        else if (sameKeyword(key, "AllowedIPAddress"))
            filter->setIPAddress(value);
        else if (sameKeyword(key, "AllowedDomainName"))
            filter->setDomainName(value);
        else
            return;
    }
    relayFilters.push_back(std::move(filter));
}

bool Settings::validateSettings() {
    checkSettings();
    return true;
}

void Settings::checkSettings() {
    // Called once the lines are read, with port 25 as the default to complete the shared settings.
    shared.complete(defaultPort);
    if (relayFilters.empty())
        fprintf(stderr, "smtpd: no RelayFilter is set in %s, so every recipient is refused.\n",
                settingsPath().c_str());
}

const Settings::RelayFilter* Settings::getRelayFilter(uint32 index) const {
    // Null past the end is what stops the loop over the filters in the acceptor.
    return index < relayFilters.size() ? relayFilters[index].get() : nullptr;
}
