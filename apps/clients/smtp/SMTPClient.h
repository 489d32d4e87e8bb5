// One configured SMTP server of the smtp program: the controller with its status panel in the
// main window, its standard-output trace, its log lines, and the per-target lock that keeps two
// servers of one target from sending at the same time.
#pragma once

#include <string>

#include "OS.h"
#include "SupportDefs.h"
#include "ncSMTPClient.h"

class BWindow;
class Logger;
class Settings;
class fGroup;
class fObject;
class fWindow;

// The window may close (and delete the panel with it) while the client runs: every use locks
// the platform window through the pointer taken at construction, which the platform answers
// with false once that window is gone, and touches the window and the panel only then.
//
// Every hook does nothing until Initialize succeeded. Each writes standard output first; the
// panel follows only with a window, under the lock of its platform window, never held while
// talking to the server. Panel objects missing from the description are skipped. The counters
// are kept also without a panel.
//
// The hooks record what the panel shows; within an exchange it is drawn with the latest of it
// at most every kPanelInterval (progress comes several times a message), and always at the
// start and at the end of an exchange, so a fast exchange costs no window lock per line.
class SMTPClient : public ncSMTPClient {
public:
    class Configuration : public ncSMTPClient::Configuration {};

    // The controller; the running Main's window and logger; with a window holding the group
    // "MainGroup", the panel made from the definition "SMTPClient" (no group or no panel: no
    // window). Application thread.
    SMTPClient();
    // Removes and deletes the panel, gives the settings back.
    ~SMTPClient() override;

    // Takes configuration index of the current settings, sets it, adds the panel (disabled)
    // to the group; false when there are no settings or no such configuration.
    bool Initialize(uint16 index) override;
    // The send pass between taking and freeing the target's lock; skipped silently while
    // another client of the same target holds it.
    void exchangeMessages() override;
    void Quit() override;

    void logExchangingMessages(uint32 count) override;
    void logExchangingMessagesDone() override;
    void logConnecting() override;
    void logConnectingDone(bool connected) override;
    void logOpeningSession() override;
    void logOpeningSessionDone(bool opened) override;
    void logSendingMessage(const mMessage822* message) override;
    void logSendingMessageDone(const mMessage822* message, bool sent) override;
    void logSendingMessageInProgress(const mMessage822* message, uint32 sent,
                                     uint32 total) override;
    void logInvalidRecipient(const mMessage822* message, const char* recipient) override;

private:
    // What the panel shows.
    struct Shown {
        bool enabled = false;
        std::string action = "Waiting...";
        std::string state;
        uint32 messagesGaugeValue = 0, messagesGaugeTotal = 0;
        uint32 messagesSent = 0, messagesToSend = 0, totalMessagesSent = 0;
        uint32 linesSent = 0, linesTotal = 0;
    };
    static constexpr bigtime_t kPanelInterval = 50000;

    // Puts shown on the panel under the window's lock: now, or when kPanelInterval has passed
    // since the last time. Nothing without a window or once it is gone.
    void showPanel(bool now);
    bool lockWindow();
    void unlockWindow();
    void setLabel(const char* name, const char* text);
    void setNumber(const char* name, uint32 value);
    void setGauge(const char* name, uint32 value, uint32 total);
    // "Action", and "State" from the last reply.
    void showAction(const char* action);
    // The content of the message's first Message-ID, or NULL.
    static const char* messageID(const mMessage822* message);

    bool ready = false;
    Settings* settings = nullptr; // one use held until destruction
    const Configuration* configuration = nullptr;
    fGroup* group = nullptr;
    fWindow* window = nullptr;
    BWindow* platformWindow = nullptr; // of window; may outlive it, see above
    fObject* panel = nullptr;
    bool panelAdded = false; // the window owns the panel once it is added
    Logger* logger = nullptr;
    uint32 messagesToSend = 0;
    uint32 messagesSent = 0;
    uint32 totalMessagesSent = 0;
    Shown shown;
    bigtime_t lastShown = 0;
};
