// What the router's four panel engines share: their use of the settings, the panel made from a
// template of the description file in the main window's group "MainGroup", the count of
// messages handled shown on the panel's counter label, and the processing lock with the start
// and end lines around every full rescan.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "SupportDefs.h"

class BLooper;
class Logger;
class Settings;
class fGroup;
class fObject;
class fWindow;

// Made in the application thread by the engine's constructor: the logger and the window come
// from the application; with a window, its "MainGroup" and a new instance of the template are
// looked up. Without any of the three the engine keeps no panel and skips every panel update.
//
// The panel is touched only with the main window's platform window locked, and only while that
// lock can be taken: a window that closed took the group and the panel with it, and then
// nothing is drawn, removed or deleted any more.
//
// The count belongs to the engine's looper thread (its hooks); it is put on the counter label
// once after each group (showCount), with one window lock, when it changed.
class EnginePanel {
public:
    // templateName names the panel's definition, counterName its counter label.
    EnginePanel(const char* templateName, const char* counterName);
    // With a window that can be locked the panel leaves the group and is deleted; the settings
    // use is given back.
    ~EnginePanel();

    EnginePanel(const EnginePanel&) = delete;
    EnginePanel& operator=(const EnginePanel&) = delete;

    // Initialize's steps before the engine gets its configuration: a use of the current
    // settings (kept until the panel is destroyed), the engine's record from them (record is
    // called with the settings), and the panel shown (see show). NULL, with no use kept, when
    // there are no settings or no such record.
    template <class Record, class RecordOf> const Record* bind(RecordOf record) {
        Settings* current = obtainSettings();
        const Record* configuration = current != NULL ? record(current) : NULL;
        if (configuration == NULL) {
            forgetSettings();
            return NULL;
        }
        show();
        return configuration;
    }

    // A done hook's first step (engine thread): false while the engine is not initialized,
    // otherwise one more message counted and true.
    bool counted();
    // After a group (engine thread): the counter label set to the count when it changed.
    void showCount();
    // Waits for the processing lock, prints startLine, runs rescan, prints endLine and gives
    // the lock back.
    void runRescan(const std::string& startLine, const char* endLine,
                   const std::function<void()>& rescan);

    Logger* getLogger() const { return logger; }

private:
    Settings* obtainSettings();
    void forgetSettings();
    // The engine is bound: the panel joins the group disabled (a window that cannot be locked
    // skips that), and from now on the done hooks count. Before the engine's configuration asks
    // for the first full rescan, so no message of that rescan goes uncounted.
    void show();

    const char* const counterName;
    Logger* const logger;
    std::atomic<bool> initialized;
    Settings* settings; // application thread: set by Initialize, released by the destructor

    // Set by the constructor; the three objects only used with windowLooper locked.
    BLooper* windowLooper;
    fGroup* group;
    fObject* panel;
    // Set by show before initialized, so an engine thread that sees initialized sees it too.
    bool shown;

    uint32 count;      // engine thread
    uint32 shownCount; // engine thread: the value the label shows
};
