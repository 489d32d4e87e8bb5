// Log records: formatted and filtered by the caller, written one whole line at a time by the
// logger's own thread, so lines of different threads never mix.
#include "Logger.h"

#include <cstdarg>
#include <ctime>
#include <strings.h>

#include "BApplication.h"
#include "BMessage.h"
#include "BPath.h"
#include "sSettings.h"

namespace {

constexpr int32 kPortCapacity = 100;
// The what of the records the logger posts to itself.
constexpr uint32 kLogRecord = 0;
constexpr size_t kMessageBufferSize = 4095;
constexpr size_t kDateBufferSize = 80;

// The program's current settings, with a reference taken, or NULL.
sSettings* obtainCurrentSettings() {
    const Logger::SettingsSource* source = dynamic_cast<Logger::SettingsSource*>(be_app);
    return source != NULL ? source->ObtainSettings() : NULL;
}

// The log file named as every kit path is: "/boot/..." inside the boot volume, a relative name
// from the current folder, any other absolute path as it stands.
FILE* openLogFile(const char* name) {
    BPath path(name);
    if (path.InitCheck() != B_OK || path.Path() == NULL)
        return NULL;
    return fopen(path.Path(), "a+");
}

} // namespace

Logger::Logger() : BLooper("Logger", B_NORMAL_PRIORITY, kPortCapacity), logFile(NULL) {
    const char* name = NULL;
    sSettings* settings = obtainCurrentSettings();
    if (settings != NULL) {
        const LogSettings* logSettings = dynamic_cast<const LogSettings*>(settings);
        name = logSettings != NULL ? logSettings->GetLogFile() : NULL;
        if (name != NULL)
            logFile = openLogFile(name);
    }
    if (logFile == NULL) {
        fprintf(stderr, "Can't open logFile \"%s\", logging to stdout.\n",
                name != NULL ? name : "");
        logFile = stdout;
    }
    // The name belongs to the settings, so it is used only while they are held.
    if (settings != NULL)
        settings->releaseSettings();
    Run();
}

Logger::~Logger() {
    if (logFile != NULL && logFile != stdout)
        fclose(logFile);
}

void Logger::LogMessage(const char* level, const char* format, ...) {
    char text[kMessageBufferSize];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    logMessage(level, text);
}

void Logger::logMessage(const char* level, const char* text) {
    if (level == NULL || text == NULL || !isLogLevelActive(level))
        return;
    BMessage record(kLogRecord);
    record.AddString("LogLevel", level);
    record.AddString("Message", text);
    PostMessage(&record);
}

bool Logger::isLogLevelActive(const char* level) {
    if (level == NULL)
        return false;
    sSettings* settings = obtainCurrentSettings();
    if (settings == NULL)
        return false;
    bool active = false;
    const LogSettings* logSettings = dynamic_cast<const LogSettings*>(settings);
    if (logSettings != NULL) {
        for (uint32 index = 0;; index++) {
            const char* activeLevel = logSettings->GetActiveLogLevel(index);
            if (activeLevel == NULL)
                break;
            if (strcasecmp(activeLevel, level) == 0) {
                active = true;
                break;
            }
        }
    }
    settings->releaseSettings();
    return active;
}

void Logger::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message->what != kLogRecord) {
        BLooper::DispatchMessage(message, handler);
        return;
    }
    char date[kDateBufferSize];
    time_t now = time(NULL);
    struct tm local;
    if (localtime_r(&now, &local) == NULL ||
        strftime(date, sizeof(date), "%a %b %d %H:%M:%S %Y", &local) == 0)
        date[0] = '\0';
    const char* level = "";
    const char* text = "";
    message->FindString("LogLevel", &level);
    message->FindString("Message", &text);
    // One call per line: stdio locks the stream around it, so even writes to a shared
    // standard output stay whole.
    fprintf(logFile, "[%s] [%s] %s\n", date, level, text);
    fflush(logFile);
}
