// The "MailBox" grammar of the mail fetching client.
#include "POP3Settings.h"

#include <memory>
#include <strings.h>

#include "POP3Client.h"
#include "SettingsValues.h"
#include "sString.h"

namespace {

// Replaces an owned string.
void replace(char** field, const char* value) {
    // The old value must be NULL or come from new[], and value must not point into it, since it is
    // freed before the copy is made.
    delete[] * field;
    *field = sString::duplicateString(value);
}

} // namespace

POP3Settings::POP3Settings() : refusalPrinted(false) {}

bool POP3Settings::readSettings(const char* newPath) {
    // Set before the base class reads, so that a refusal printed during the read names the right
    // file. A NULL path becomes an empty string, as std::string cannot be assigned NULL.
    path = newPath != NULL ? newPath : "";
    return Settings::readSettings(newPath);
}

void POP3Settings::cleanUpProgram() {
    // Lets the next read print its own refusal line once.
    refusalPrinted = false;
}

bool POP3Settings::decodeProgramLine(const char** tokens) {
    if (tokens[0] == NULL || tokens[1] == NULL || tokens[2] == NULL ||
        strcasecmp(tokens[0], "MailBox") != 0)
        return true;
    // POP3Client::Initialize casts the record to this very type; a record of a base class would
    // make that cast fail.
    auto configuration = std::make_unique<POP3Client::Configuration>();
    configuration->userName = sString::duplicateString(tokens[1]);
    // The tokens end with NULL. The value is checked before the step of two, so an odd count
    // cannot jump over the end: "Address h Port" stops at Port with false.
    for (const char** pair = tokens + 2; *pair != NULL; pair += 2) {
        const char* key = pair[0];
        const char* value = pair[1];
        if (value == NULL)
            return false;
        bool good = true;
        if (strcasecmp(key, "Address") == 0)
            replace(&configuration->serverAddress, value);
        else if (strcasecmp(key, "Password") == 0)
            replace(&configuration->password, value);
        else if (strcasecmp(key, "Recipient") == 0)
            replace(&configuration->recipient, value);
        else if (strcasecmp(key, "Source") == 0)
            replace(&configuration->source, value);
        else if (strcasecmp(key, "DomainName") == 0)
            replace(&configuration->domainName, value);
        else if (strcasecmp(key, "Port") == 0)
            good = SettingsValues::readPort(value, &configuration->port);
        else if (strcasecmp(key, "SyncIntervall") == 0)
            good = SettingsValues::readInterval(value, &configuration->syncInterval);
        else if (strcasecmp(key, "ExchangeIntervall") == 0)
            good = SettingsValues::readInterval(value, &configuration->exchangeInterval);
        else
            good = false;
        if (!good)
            return false;
    }
    // Checked after all pairs, so the position of Password in the line does not matter, and a
    // malformed line is still rejected first. Returning true marks the line as understood, while
    // the record is freed unused.
    if (configuration->password != NULL && isReadableByOthers()) {
        SettingsValues::refusePasswordEntry(path.c_str(), &refusalPrinted);
        return true;
    }
    // Ownership passes to the settings. An incomplete record is freed on return.
    if (configuration->serverAddress != NULL && configuration->password != NULL)
        addConfiguration(std::move(configuration));
    return true;
}
