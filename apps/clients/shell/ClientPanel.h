// A client's status panel: made from the program's template and shown inside the main
// window's "MainGroup"; its named objects are set under the window's lock.
#pragma once

#include "SupportDefs.h"

class Logger;
class fGroup;
class fObject;
class fWindow;

// Without a main window, a "MainGroup" group in it or a panel made from the template, the
// panel is absent: every update is skipped, the client only prints and logs. An object that
// is missing or of another class than asked for is skipped as well.
//
// Threads: made, attached and deleted in the application thread; updates in the client's
// thread. Each update locks the window's platform window and holds no other lock meanwhile.
class ClientPanel {
public:
    // Looks the window, the group and the template up (application thread).
    explicit ClientPanel(const char* templateName);
    // Takes the panel out of its group and deletes it, when the window can be locked.
    ~ClientPanel();
    ClientPanel(const ClientPanel&) = delete;
    ClientPanel& operator=(const ClientPanel&) = delete;

    bool isPresent() const;

    // One set of changes under the window's lock; nothing happens when the lock fails.
    class Update {
    public:
        explicit Update(const ClientPanel& panel);
        ~Update();
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

        bool isLocked() const;
        // "Name" and other frames.
        void setFrameText(const char* name, const char* text);
        void setLabelText(const char* name, const char* text);
        void setLabelNumber(const char* name, uint64 value);
        void setGauge(const char* name, uint64 total, uint64 value);
        void setGaugeValue(const char* name, uint64 value);
        void setEnabled(bool enabled);

    private:
        fObject* find(const char* name) const;

        const ClientPanel& panel;
        bool locked;
    };

    // Adds the panel to the group; false without a panel or when the window cannot be locked.
    bool attach();

    // "Action" and "State" (the protocol layer's last reply text).
    void showStep(const char* action, const char* state);
    // The steps every client reports alike: a failed connection prints "Failed opening
    // connection to \"%s\".\n" and logs "Error" with "Connection to \"%s\" failed" (the host);
    // a failed session prints "Failed opening session, server responded: \"%s\".\n" and logs
    // "Error" with "Failed opening session, \"%s\"" (the reply). Then "Action" names the step
    // ("Connected." or "Failed."; "Session opened." either way) and "State" shows state.
    void reportConnectingDone(Logger* logger, const char* host, bool ok, const char* state);
    void reportOpeningSessionDone(Logger* logger, bool ok, const char* state);

    // Progress within a message comes once a line: whether progressInterval has passed since
    // the progress last shown (then it counts as shown now). restartProgress makes the next
    // one due at once.
    static constexpr bigtime_t progressInterval = 50000;
    bool progressDue();
    void restartProgress();

private:
    fWindow* window;
    fGroup* group;
    fObject* panel;
    bool attached;
    bigtime_t progressShown; // touched by the client's looper thread only
};
