// The server blocks of the news client's settings.
#include "NNTPSettings.h"

#include <cstring>
#include <strings.h>

#include "SettingsValues.h"
#include "sString.h"

namespace {

// Turns the lines of the news client's settings file into server configurations. A server line
// opens a block and hands its configuration to the base class, while current keeps a plain pointer
// to it so that the following lines can add their groups. A line without tokens closes the block.
// A refused server leaves the block open with current NULL, so its group lines are still checked
// but not stored.
void replace(char** field, const char* value) {
    // Frees the earlier value first, so when a key is repeated on a line the last value wins
    // without a leak.
    delete[] * field;
    *field = sString::duplicateString(value);
}

} // namespace

NNTPSettings::NNTPSettings() : inBlock(false), refusalPrinted(false), current(NULL) {}

NNTPSettings::~NNTPSettings() {}

bool NNTPSettings::readSettings(const char* newPath) {
    // Kept before the base class starts reading, because decodeServerLine needs the path for its
    // refusal message.
    path = newPath != NULL ? newPath : "";
    return Settings::readSettings(newPath);
}

void NNTPSettings::cleanUpProgram() {
    inBlock = false;
    refusalPrinted = false;
    // The configuration belongs to the base class, so the pointer is only forgotten here, not
    // deleted.
    current = NULL;
}

bool NNTPSettings::isInProgramBlock() const {
    return inBlock;
}

// Returns false only for a parse error; lines outside a block that it does not know give true.
// Within a block even "NewsServer" is taken as a group name, so a blank line is needed between two
// servers.
bool NNTPSettings::decodeProgramLine(const char** tokens) {
    if (tokens[0] == NULL) {
        inBlock = false;
        current = NULL;
        return true;
    }
    if (inBlock) {
        // Every line of a block is a group, whatever its first word.
        if (SettingsValues::hasControlCharacter(tokens[0]) ||
            strlen(tokens[0]) > maxGroupNameLength)
            return false;
        if (current != NULL)
            current->groups.push_back(tokens[0]);
        return true;
    }
    // A "NewsServer" line without a host is ignored and opens no block.
    if (tokens[1] == NULL || strcasecmp(tokens[0], "NewsServer") != 0)
        return true;
    return decodeServerLine(tokens);
}

bool NNTPSettings::decodePair(NNTPClient::Configuration* server, const char* key,
                              const char* value) {
    if (strcasecmp(key, "Port") == 0)
        return SettingsValues::readPort(value, &server->port);
    if (strcasecmp(key, "ExchangeIntervall") == 0)
        return SettingsValues::readInterval(value, &server->exchangeInterval);
    if (strcasecmp(key, "RescanIntervall") == 0)
        return SettingsValues::readInterval(value, &server->rescanInterval);
    if (strcasecmp(key, "Target") == 0) {
        // Tested before the replacement, so a bad value leaves an earlier target in place.
        if (!SettingsValues::isUsableTarget(value))
            return false;
        replace(&server->target, value);
    } else if (strcasecmp(key, "Source") == 0) {
        replace(&server->source, value);
    } else if (strcasecmp(key, "Username") == 0) {
        replace(&server->userName, value);
    } else if (strcasecmp(key, "Password") == 0) {
        replace(&server->password, value);
    } else {
        return false;
    }
    return true;
}

bool NNTPSettings::decodeServerLine(const char** tokens) {
    // Set before any check, so that the lines after a refused server line are still treated as its
    // groups.
    inBlock = true;
    current = NULL;
    // The host names the state file: a path or a control character in it is refused.
    const char* host = tokens[1];
    if (strchr(host, '/') != NULL || SettingsValues::hasControlCharacter(host))
        return false;
    auto server = std::make_unique<NNTPClient::Configuration>();
    server->host = sString::duplicateString(host);
    bool accepted = true;
    for (const char** pair = tokens + 2; *pair != NULL && accepted; pair += 2)
        accepted = pair[1] != NULL && decodePair(server.get(), pair[0], pair[1]);
    // Checked after the pairs, since the password may stand anywhere among them. The refusal is
    // not itself a parse error: the result still tells only whether the pairs were good.
    if (server->password != NULL && isReadableByOthers()) {
        SettingsValues::refusePasswordEntry(path.c_str(), &refusalPrinted);
        return accepted;
    }
    // The pointer is taken before the move, which leaves server empty. A server with a bad pair is
    // added as well, with what was read before it.
    current = server.get();
    addConfiguration(std::move(server));
    return accepted;
}
