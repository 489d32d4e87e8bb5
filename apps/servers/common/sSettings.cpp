// sSettings: finding and tokenising a server's settings file.
#include "sSettings.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "FindDirectory.h"
#include "sString.h"

namespace {

constexpr int32 settingsPriority = 10;
constexpr int32 settingsPortCapacity = 100;
// find_directory's buffer for the user settings folder.
constexpr int32 settingsFolderLength = 1281;

std::string pathOf(const char* name) {
    if (name[0] == '/')
        return name;
    char folder[settingsFolderLength];
    if (find_directory(B_USER_SETTINGS_DIRECTORY, 0, false, folder, sizeof folder) != B_OK)
        return name;
    std::string path = folder;
    // The folder may come with or without its closing slash; the check keeps exactly one, so
    // "/a/b" and "/a/b/" both give "/a/b/name".
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name;
}

} // namespace

sSettings::sSettings() : BLooper("sSettings", settingsPriority, settingsPortCapacity) {
    Run();
}

bool sSettings::validateSettings() {
    return true;
}

bool sSettings::readSettings(const char* name) {
    // Defaults come back before the file is opened, so a failed open leaves the defaults and not
    // the values of an earlier read.
    cleanUp();
    openToOthers = false;
    path = pathOf(name != nullptr ? name : "");
    FILE* file = fopen(path.c_str(), "re");
    if (file == nullptr) {
        validateSettings();
        return false;
    }
    struct stat status;
    // Asked of the open descriptor, so the mode is that of the very file being read, even if the
    // path is replaced meanwhile: 0640 gives true, 0600 false.
    openToOthers = fstat(fileno(file), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH));

    while (char* read = sString::ReadLine(file, 0)) {
        std::unique_ptr<char[]> line(read);
        // Without either character strcspn gives the line's length, and the write lands on the
        // terminator already there.
        line[strcspn(line.get(), "#;")] = '\0';
        std::unique_ptr<char*[]> tokens(sString::getArguments(line.get(), 0));
        const char* none[] = {nullptr};
        decodeSettingsLine(tokens ? const_cast<const char**>(tokens.get()) : none);
    }
    fclose(file);
    return validateSettings();
}
