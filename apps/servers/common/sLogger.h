// The servers' logger: a looper that writes one line per connection event to the log file,
// after a bracketed local date, and hands every event on to an optional status window.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "BLooper.h"
#include "BMessenger.h"
#include "SupportDefs.h"

class BMessage;
class fWindow;

// Events are messages whose code is the event number, with the connection's ID as int64 "ID"
// and further fields per event. The events every server has:
//   0 connection handed to an acceptor  (no line)
//   1 taken up, "Host"                  "[<ID>] Connection from <Host>."
//   2 refused, "Error", "Host"          "[<ID>] Connection from <Host> denied."
//   3 over                              "[<ID>] End."
// A server adds its own through isEventCode and logLine. A line reads "[<date>] [<ID>] <text>"
// with the date as "%a %b %d %H:%M:%S %Y" in local time; the file is flushed after every
// event. The posters run on any thread and only post; the logger's thread alone writes.
class sLogger : public BLooper {
public:
    enum {
        connectionIncomingCode = 0,
        connectionAcceptedCode = 1,
        connectionDeniedCode = 2,
        connectionEndCode = 3,
    };

    // Opens logFile for appending (mode "a+"); when that fails, or logFile is NULL, writes
    // "Can't open logFile \"<name>\", logging to stdout." to standard error and logs to
    // standard output. Runs the looper "Logger".
    explicit sLogger(const char* logFile);
    // Closes the log file unless it is standard output.
    virtual ~sLogger();

    void connectionIncoming(uint64 id);
    void connectionAccepted(uint64 id, const char* host);
    void connectionDenied(uint64 id, const char* host, uint64 error);
    void connectionEnd(uint64 id);

    // Every event of the server (0 included) is posted through window after its line is
    // written; an invalid messenger (the start) for none. Once the window has gone, the posts
    // fail and only the lines are written: the logger never holds the window itself, which
    // may close at any time. Any thread.
    void setStatusWindow(const BMessenger& window);
    // The same for a window of the library: its platform window, taken now; null for none.
    void setStatusWindow(const fWindow* window);

    void DispatchMessage(BMessage* message, BHandler* handler) override;

protected:
    // Builds an event with its ID and posts it.
    BMessage makeEvent(uint32 code, uint64 id) const;
    void post(BMessage* event);

    // Whether code is one of this server's events; the base knows 0 to 3.
    virtual bool isEventCode(uint32 code) const;
    // The text of the event's line after "[<ID>] ", without the line feed; false for an event
    // without a line. The base writes those of 1 to 3.
    virtual bool logLine(const BMessage* event, std::string* text) const;

private:
    void write(const char* datePrefix, uint64 id, const std::string& text);
    void forward(BMessage* event);

    FILE* file;
    std::mutex statusWindowLock;
    BMessenger statusWindow; // guarded by statusWindowLock
};

// "[%a %b %d %H:%M:%S %Y] " of the current local time, with English names.
std::string logDatePrefix();
