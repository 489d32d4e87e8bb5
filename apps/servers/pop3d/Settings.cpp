// pop3d's settings grammar.
#include "Settings.h"

#include <cstdio>

namespace {

// Reads pop3d's settings into a shared server part and a list of users. decodeSettingsLine offers
// a line to the shared part first and tries it as a User line only if that declines. checkSettings
// then completes the shared part with the default port.
const char* const settingsFile = "pop3d_settings";

} // namespace

Settings::Settings() : shared("pop3d") {
    readSettings(settingsFile);
}

void Settings::cleanUp() {
    shared.reset();
    users.clear();
}

bool Settings::decodeSettingsLine(const char** tokens) {
    // Also guarantees decodeUser a name in tokens[1].
    if (tokens[0] == nullptr || tokens[1] == nullptr)
        return false;
    if (shared.decode(tokens))
        return true;
    if (sameKeyword(tokens[0], "User")) {
        decodeUser(tokens);
        // True even when decodeUser drops the user, so the line still counts as recognised.
        return true;
    }
    return false;
}

void Settings::decodeUser(const char** tokens) {
    if (readableByOthers()) {
        // One warning serves however many User lines follow; cleanUp doesn't clear the flag.
        if (!usersRefusedSaid) {
            fprintf(stderr,
                    "pop3d: %s can be read by others, so its User lines are ignored; "
                    "chmod 600 %s\n",
                    settingsPath().c_str(), settingsPath().c_str());
            usersRefusedSaid = true;
        }
        return;
    }
    auto user = std::make_unique<User>();
    user->setName(tokens[1]);
    bool hasTarget = false;
    bool hasPassword = false;
    // Options come in pairs after the name: "User joe Target t Password p" is read at 2 and 4. A
    // last key without a value ends the loop, and an unknown key is skipped with its value.
    for (int index = 2; tokens[index] != nullptr && tokens[index + 1] != nullptr; index += 2) {
        const char* key = tokens[index];
        const char* value = tokens[index + 1];
        if (sameKeyword(key, "Target")) {
            user->setTarget(value);
            hasTarget = true;
        } else if (sameKeyword(key, "Password")) {
            user->setPassword(value);
            hasPassword = true;
        }
    }
    if (hasTarget && hasPassword)
        users.push_back(std::move(user));
}

bool Settings::validateSettings() {
    checkSettings();
    return true;
}

void Settings::checkSettings() {
    shared.complete(defaultPort);
}

// The list keeps ownership, so the pointer is dead after cleanUp.
User* Settings::getUser(uint32 index) const {
    return index < users.size() ? users[index].get() : nullptr;
}
