// The common keys of the client settings files and the configuration list.
#include "Settings.h"

#include <strings.h>
#include <sys/stat.h>

// Sorts each tokenized line of a settings file between two common keys and the derived program's
// grammar, and stores what it learns in the members the getters read. A read enters through
// readSettings, which records the file mode before the base class reads the file. Lines then
// arrive at decodeSettingsLine, and the grammar hands its records back through addConfiguration.
// Pointers returned by the getters refer into these members, so cleanUp or destruction ends their
// validity.
Settings::Settings() {}

Settings::~Settings() {
    // The program's part of cleanUp belongs to a destroyed subclass by now; only ours runs.
    configurations.clear();
    activeLogLevels.clear();
    logFile.reset();
}

// The cast wraps modulo 65536: 65537 stored configurations give 1.
uint16 Settings::GetConfigurationCount() const {
    return static_cast<uint16>(configurations.size());
}

const ClientConfiguration* Settings::GetConfiguration(uint16 index) const {
    return index < configurations.size() ? configurations[index].get() : nullptr;
}

const char* Settings::GetActiveLogLevel(uint32 index) const {
    return index < activeLogLevels.size() ? activeLogLevels[index].c_str() : nullptr;
}

const char* Settings::GetLogFile() const {
    return logFile ? logFile->c_str() : nullptr;
}

bool Settings::isReadableByOthers() const {
    return readableByOthers;
}

void Settings::cleanUp() {
    configurations.clear();
    activeLogLevels.clear();
    logFile.reset();
    // Runs last, when the configurations are already gone, so the program's override must not
    // follow pointers it got from configurationAt.
    cleanUpProgram();
}

bool Settings::decodeSettingsLine(const char** tokens) {
    // Tested first because strcasecmp needs a real string, and because a "LogFile" line inside a
    // program block belongs to that block.
    if (tokens[0] == nullptr || isInProgramBlock())
        return decodeProgramLine(tokens);
    const bool isLogFile = strcasecmp(tokens[0], "LogFile") == 0;
    const bool isLogLevel = strcasecmp(tokens[0], "LogLevel") == 0;
    if (!isLogFile && !isLogLevel)
        return decodeProgramLine(tokens);
    if (tokens[1] == nullptr)
        return true;
    if (isLogFile)
        logFile = tokens[1];
    else
        activeLogLevels.push_back(tokens[1]);
    return true;
}

bool Settings::validateSettings() {
    checkSettings();
    return true;
}

bool Settings::readSettings(const char* path) {
    struct stat status;
    // Set before the lines are decoded, so the grammar can already ask isReadableByOthers. One bit
    // is enough: 0640 and 0604 give true, 0600 false. A failing stat gives false and the read is
    // still tried.
    readableByOthers = stat(path, &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
    return sSettings::readSettings(path);
}

bool Settings::isInProgramBlock() const {
    return false;
}

void Settings::cleanUpProgram() {}

void Settings::checkSettings() {}

void Settings::addConfiguration(std::unique_ptr<ClientConfiguration> configuration) {
    configurations.push_back(std::move(configuration));
}

ClientConfiguration* Settings::configurationAt(size_t index) {
    // The vector keeps ownership. Later additions move only the unique_ptr, so the returned
    // pointer survives growth of the vector.
    return index < configurations.size() ? configurations[index].get() : nullptr;
}

size_t Settings::configurationCount() const {
    return configurations.size();
}
