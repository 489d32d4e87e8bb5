// The servers' settings base: a looper that only holds the values of one settings file, read
// once at start from the user settings folder and never reloaded.
#pragma once

#include <string>

#include "BLooper.h"
#include "SupportDefs.h"

// A line of the file is cut at the first "#" or ";" (inside double quotes too), split into
// tokens at white space (double quotes group, a backslash takes the next character literally)
// and given to decodeSettingsLine as a NULL-terminated list; a line without tokens comes as a
// list whose first entry is NULL. Nothing is printed for a line the decoder rejects.
//
// The values are written by the constructing thread only, before the servers' threads start;
// afterwards any thread reads them without a lock. The looper handles no messages of its own;
// it is quit, not deleted, once it ran.
class sSettings : public BLooper {
public:
    // Runs the looper "sSettings".
    sSettings();

    // Resets the settings to their defaults.
    virtual void cleanUp() = 0;
    // One line's tokens, which live only during the call. The result is not used.
    virtual bool decodeSettingsLine(const char** tokens) = 0;
    // Called after every read, whether the file could be opened or not; the base returns true.
    virtual bool validateSettings();

    // cleanUp; then the file name, taken as it is when it starts with "/", else in the user
    // settings folder (relative to the current folder when that cannot be found); every line
    // to decodeSettingsLine. False when the file cannot be opened; otherwise the result of
    // validateSettings.
    bool readSettings(const char* name);

protected:
    // The path of the file being read or read last ("" before a read).
    const std::string& settingsPath() const { return path; }
    // Whether that file can be read by its group or by others; false when it was not found.
    bool readableByOthers() const { return openToOthers; }

private:
    std::string path;
    bool openToOthers = false;
};
