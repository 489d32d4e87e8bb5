// sLogger: the log file, the date prefix and the events all servers share.
#include "sLogger.h"

#include <cinttypes>
#include <clocale>
#include <ctime>
#include <locale.h>

#include "BMessage.h"
#include "fWindow.h"

namespace {

// Turns connection events into log lines on a single thread. The reporting methods run on their
// callers' threads, where they pack the ID and fields into a message and post it; DispatchMessage
// then formats, writes, forwards and flushes on the looper's thread. The file therefore has no
// lock, while the status window, which other threads may set, has one. A derived class with more
// events overrides isEventCode and logLine together.
constexpr int32 loggerPriority = 10;
constexpr int32 loggerPortCapacity = 100;
constexpr size_t dateLength = 80;

// format must hold exactly one %s. The result is cut at 511 characters: "Connection from %s." has
// 17 of its own, so at most 494 of host remain.
std::string withHost(const char* format, const char* host) {
    char text[512];
    snprintf(text, sizeof text, format, host);
    return text;
}

} // namespace

std::string logDatePrefix() {
    // Made once and kept for the life of the process. It keeps the names English whatever locale
    // the process sets; if it cannot be made, strftime follows the process's locale. When the
    // local time cannot be computed the prefix is empty.
    static locale_t posix = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    time_t now = time(nullptr);
    struct tm local;
    char date[dateLength] = "";
    if (localtime_r(&now, &local) != nullptr) {
        if (posix != static_cast<locale_t>(0))
            strftime_l(date, sizeof date, "[%a %b %d %H:%M:%S %Y] ", &local, posix);
        else
            strftime(date, sizeof date, "[%a %b %d %H:%M:%S %Y] ", &local);
    }
    return date;
}

sLogger::sLogger(const char* logFile)
    : BLooper("Logger", loggerPriority, loggerPortCapacity),
      file(logFile != nullptr ? fopen(logFile, "a+e") : nullptr) {
    if (file == nullptr) {
        fprintf(stderr, "Can't open logFile \"%s\", logging to stdout.\n",
                logFile != nullptr ? logFile : "");
        file = stdout;
    }
    // Comes last because the looper's thread uses file as soon as an event arrives.
    Run();
}

sLogger::~sLogger() {
    if (file != stdout)
        fclose(file);
}

BMessage sLogger::makeEvent(uint32 code, uint64 id) const {
    BMessage event(code);
    // The message field is signed; DispatchMessage casts back, so an ID of 2^64-1 travels as -1
    // and is still printed as 18446744073709551615.
    event.AddInt64("ID", static_cast<int64>(id));
    return event;
}

void sLogger::post(BMessage* event) {
    PostMessage(event);
}

void sLogger::connectionIncoming(uint64 id) {
    BMessage event = makeEvent(connectionIncomingCode, id);
    post(&event);
}

void sLogger::connectionAccepted(uint64 id, const char* host) {
    BMessage event = makeEvent(connectionAcceptedCode, id);
    event.AddString("Host", host != nullptr ? host : "unknown");
    post(&event);
}

void sLogger::connectionDenied(uint64 id, const char* host, uint64 error) {
    BMessage event = makeEvent(connectionDeniedCode, id);
    event.AddInt64("Error", static_cast<int64>(error));
    event.AddString("Host", host != nullptr ? host : "unknown");
    post(&event);
}

void sLogger::connectionEnd(uint64 id) {
    BMessage event = makeEvent(connectionEndCode, id);
    post(&event);
}

void sLogger::setStatusWindow(const BMessenger& window) {
    std::lock_guard<std::mutex> guard(statusWindowLock);
    statusWindow = window;
}

void sLogger::setStatusWindow(const fWindow* window) {
    setStatusWindow(window != nullptr ? BMessenger(window->getWindow()) : BMessenger());
}

bool sLogger::isEventCode(uint32 code) const {
    // The code is unsigned and the base's codes run from 0 without gaps, so one comparison is
    // enough.
    return code <= connectionEndCode;
}

bool sLogger::logLine(const BMessage* event, std::string* text) const {
    const char* host = nullptr;
    switch (event->what) {
    case connectionAcceptedCode:
        if (event->FindString("Host", &host) != B_OK)
            host = "unknown";
        *text = withHost("Connection from %s.", host);
        return true;
    case connectionDeniedCode:
        if (event->FindString("Host", &host) != B_OK)
            host = "unknown";
        *text = withHost("Connection from %s denied.", host);
        return true;
    case connectionEndCode:
        *text = "End.";
        return true;
    default:
        // Event 0 ends here: it gets no line, but DispatchMessage still forwards it.
        return false;
    }
}

void sLogger::DispatchMessage(BMessage* message, BHandler* handler) {
    // Taken when the event is handled, not when it was posted, so an event that waited in the
    // queue carries the later time.
    const std::string prefix = logDatePrefix();
    int64 id = 0;
    message->FindInt64("ID", &id);
    if (!isEventCode(message->what)) {
        BLooper::DispatchMessage(message, handler);
        return;
    }
    std::string text;
    if (logLine(message, &text))
        write(prefix.c_str(), static_cast<uint64>(id), text);
    forward(message);
    fflush(file);
}

void sLogger::write(const char* datePrefix, uint64 id, const std::string& text) {
    fprintf(file, "%s[%" PRIu64 "] %s\n", datePrefix, id, text.c_str());
}

void sLogger::forward(BMessage* event) {
    BMessenger window;
    {
        // Only the copy is made under the lock; sending happens after its release, so a slow send
        // does not hold up setStatusWindow.
        std::lock_guard<std::mutex> guard(statusWindowLock);
        window = statusWindow;
    }
    // A window that has closed answers with an error, which changes nothing here.
    window.SendMessage(event);
}
