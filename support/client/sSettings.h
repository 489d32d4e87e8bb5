// Base of a program's settings: reads a plain-text settings file line by line into tokens and
// hands each line to the program's decoder; shared between threads by reference count.
#pragma once

#include <atomic>

#include "SupportDefs.h"

class BFile;

// A file line is cut at the first "#" or ";" (inside double quotes too), split into tokens at
// white space (double quotes group, "" is an empty token, a backslash takes the next
// character literally) and given to decodeSettingsLine as a NULL-terminated list; a line
// without tokens comes as a list whose first entry is NULL.
//
// Sharing: the creator holds the first reference; every further holder takes one with
// obtainSettings and gives it back with releaseSettings, and the last release deletes the
// object. The count is atomic, so references may be taken and given back from any thread as
// long as the taker already holds one or holds whatever lock keeps the object from being
// released meanwhile (sSettingsWrapper's lock, for its current settings). The content is not
// changed after the read, so holders may read it concurrently.
class sSettings {
public:
    sSettings();

    sSettings(const sSettings&) = delete;
    sSettings& operator=(const sSettings&) = delete;

    // Empties the program's settings so that a read starts from nothing.
    virtual void cleanUp() = 0;
    // Completes and checks the settings after a read; the result of a read that opened the
    // file. The base accepts everything.
    virtual bool validateSettings();
    // "Error in line %Ld: %s\n" (or "Error in line %Ld.\n" for NULL) on standard error, with
    // the number of the line last read; for decoders that want to say what is wrong.
    virtual void printMessage(const char* text) const;
    // One line's tokens, which live only during the call; false rejects the line. The result
    // for an empty list (a line that ends a block) is not looked at.
    virtual bool decodeSettingsLine(const char** tokens) = 0;
    virtual ~sSettings();
    // cleanUp, then every line of the file at path. Rejected lines print "Parse error in line
    // %Ld.\n" on standard error and are skipped. False when the file cannot be opened
    // (validateSettings still runs), otherwise the result of validateSettings. Line numbers
    // count from 1 at every read.
    virtual bool readSettings(const char* path);
    // Writes the settings into the open file; the base cannot and answers false.
    virtual bool writeSettings(BFile* file);
    // One more reference; returns this object.
    virtual sSettings* obtainSettings() const;
    // One reference less; the last one deletes the object.
    virtual void releaseSettings() const;

protected:
    int64 lineNumber; // of the line last read; only the reading thread touches it

private:
    mutable std::atomic<int64> useCount;
};
