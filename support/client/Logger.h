// The looper through which the router and the clients write their log files: callers format
// and filter in their own thread, the logger's thread stamps and appends each line.
#pragma once

#include <cstdio>

#include "BLooper.h"
#include "SupportDefs.h"

class sSettings;

// What the logger needs from the program, which the library cannot name:
// - the running application object (be_app) implements Logger::SettingsSource; the logger
//   finds it with dynamic_cast, so a program's Main derives from its application base class
//   and from Logger::SettingsSource;
// - the program's Settings (an sSettings) also implements Logger::LogSettings.
// Without either, the logger has no settings: it logs to standard output and drops every
// message as inactive.
//
// Log line: "[%s] [%s] %s\n" with the local time of writing ("%a %b %d %H:%M:%S %Y"), the
// level and the text. The file named by the settings is opened once, when the logger is
// built; the active levels are looked up at every call.
class Logger : public BLooper {
public:
    class SettingsSource {
    public:
        virtual ~SettingsSource() {}
        // The current settings with one reference taken (given back with
        // sSettings::releaseSettings), or NULL while there are none. Any thread.
        virtual sSettings* ObtainSettings() const = 0;
    };

    class LogSettings {
    public:
        virtual ~LogSettings() {}
        // The "LogFile" value, or NULL; owned by the settings object.
        virtual const char* GetLogFile() const = 0;
        // The index-th "LogLevel" level in the order read, NULL past the last; owned by the
        // settings object.
        virtual const char* GetActiveLogLevel(uint32 index) const = 0;
    };

    // Opens the log file (mode "a+"; a name in "/boot" lies in the boot volume, as for every
    // path of the storage kit) and starts the looper "Logger". Without a file name or when it
    // cannot be opened (a missing folder is not made), prints "Can't open logFile \"%s\", logging
    // to stdout.\n" on standard error and logs to standard output.
    Logger();
    // Closes the log file unless it is standard output.
    virtual ~Logger();

    // Formats into a 4,095-byte buffer (longer texts are cut to 4,094 characters) and posts the
    // record when the level is active. The format must be our own text: text from outside
    // goes through "%s" or logMessage. Any thread.
    void LogMessage(const char* level, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // The same without formatting and without a length limit.
    void logMessage(const char* level, const char* text);
    // True when the current settings list the level, compared without regard to case.
    bool isLogLevelActive(const char* level);

    // Code 0 writes the record ("LogLevel", "Message"); everything else goes to BLooper.
    virtual void DispatchMessage(BMessage* message, BHandler* handler) override;

private:
    FILE* logFile; // set before the thread starts; then only the logger's thread uses it
};
