// Owns a program's settings and keeps them current: finds the settings file, reads it into a
// settings object the program makes, watches the file and swaps in a fresh object after every
// completed save.
#pragma once

#include <mutex>
#include <string>

#include "BLooper.h"
#include "SupportDefs.h"

class BEntry;
class BFile;
class BMessage;
class sSettings;

// A program derives its SettingsWrapper from this class and supplies getNewSettings (a new,
// unread object of its settings class with one reference) and, to react to a reload,
// settingsChanged (called in the wrapper's thread after the swap).
//
// Finding the file: the user settings folder, then the name relative to the current folder,
// then the folder of the running application's executable. A name that begins with "/" is
// looked for only in the first place and so is never found.
//
// Reloading: the node monitor reports a save once, when the writer closes the file; that is
// when the file is read, into a new object that replaces the current one when its read
// succeeds (a read that fails keeps the settings in force). A file or link created in, or
// moved into, the watched folder under the settings file's name becomes the watched file.
// Removing the file keeps the settings in force. While obtainWritableSettings writers are
// active nothing is reloaded.
//
// Readers in any thread take counted references with obtainSettingsPointer and give them back
// with sSettings::releaseSettings; an old object lives until its last reader is done. Taking a
// reference and swapping the object happen under one mutex, so no reader ever gets an object
// that the swap is freeing.
class sSettingsWrapper : public BLooper {
public:
    // Creates and runs the looper "sSettingsWrapper"; no settings yet.
    sSettingsWrapper();
    // Stops watching, releases the current settings, deletes the entries and the writable
    // file. Programs end a wrapper by locking it and calling Quit.
    virtual ~sSettingsWrapper();

    // Node-monitor messages drive the reloads; everything else is ignored.
    virtual void MessageReceived(BMessage* message) override;

    virtual sSettings* getNewSettings() const = 0;
    // Nothing in the base.
    virtual void settingsChanged() const;
    // Opens the file for writing and locks its node for the first writer, counts one writer
    // more and returns the current settings (no reference taken: they cannot be replaced while
    // a writer is active). NULL when there is no file or it cannot be opened or locked.
    virtual sSettings* obtainWritableSettings();
    // One writer less; the last closes the file, which frees its node lock.
    virtual void releaseWritableSettings();
    // The current settings with one more reference, or NULL. Any thread.
    virtual sSettings* obtainSettingsPointer();
    // Replaces the file atomically with what the current settings' writeSettings writes: into
    // a new file in the same folder (same mode), synced, renamed over the name, the folder
    // synced; the node lock moves to the new file, and the reports of that rename load
    // nothing. False without a writable file or when any step fails, and then the old file
    // stays as it was.
    virtual bool writeSettings() const;

    // (Re)starts on the settings file of that name. True only when it was found, read with
    // success and is being watched; otherwise the program's defaults are in force (the new
    // object read from nothing). Does not call settingsChanged when it succeeds.
    bool initSettings(const char* name);
    // A new entry (the caller's) for the first place where a file of that name exists, or an
    // unset one (InitCheck fails) when there is none. traverse makes it follow links.
    BEntry* getEntryforFile(const char* name, bool traverse) const;
    // Watches the file for completed saves and its folder for entries, reported to this
    // looper; true only if both watches were set.
    bool startWatching();
    // Ends every watch of this looper.
    bool stopWatching();

private:
    // What changes when a file is written; a read that starts and ends with the same stamp
    // saw no writer in between.
    struct FileStamp {
        uint64 device = 0;
        uint64 node = 0;
        int64 size = -1;
        int64 modifiedSeconds = 0;
        int64 modifiedNanoseconds = 0;
        int64 changedSeconds = 0;
        int64 changedNanoseconds = 0;

        bool operator==(const FileStamp& other) const = default;
    };

    static bool stampOf(const char* path, FileStamp* stamp);
    // Finds, reads and watches the file of settingsName; false leaves the defaults in force.
    bool startOn(sSettings* settings);
    void renewWatching();
    // Makes settings current and releases the previous ones; under currentMutex.
    void replaceSettings(sSettings* settings);
    // Reads the file at path into settings; false also when a writer changed the file during
    // the read or has it open (a report of its close follows). *stamp gets the file's stamp
    // of the read.
    bool readStable(sSettings* settings, const char* path, FileStamp* stamp);
    // Reads the file into a new object and swaps it in when the read succeeds, unless the
    // file is as it was loaded last.
    void reloadFrom(const char* path);
    // A file created in or moved into the folder under the settings file's name: watches it
    // from now on and loads it once it is complete.
    void followReplacedFile();
    void handleStatChanged(BMessage* message);
    // The atomic replacement of writeSettings; under the looper lock.
    bool replaceFile();

    BEntry* fileEntry;          // looper lock
    BEntry* folderEntry;        // looper lock
    BFile* writableFile;        // looper lock
    sSettings* currentSettings; // written under the looper lock and currentMutex
    uint64 writers;             // looper lock

    std::string settingsName; // looper lock; the name given to initSettings
    std::string leafName;     // looper lock; the name the file was found under in its folder
    // looper lock: the file as it was when last loaded or closed by our own writers; a report
    // that finds it so brings nothing new.
    FileStamp loadedStamp;
    bool loadedStampValid;

    // Serialises readers taking a reference with the swap that releases the wrapper's own.
    mutable std::mutex currentMutex;
};
