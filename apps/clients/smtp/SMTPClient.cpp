// The smtp program's client: panel, trace and log of one SMTP server.
#include "SMTPClient.h"

#include <cstdio>
#include <string>

#include "BWindow.h"
#include "Logger.h"
#include "Main.h"
#include "Settings.h"
#include "fFactory.h"
#include "fFrame.h"
#include "fGauge.h"
#include "fGroup.h"
#include "fLabel.h"
#include "fWindow.h"

namespace {

// A trace line "Sending ..." is cut to this many characters.
constexpr size_t kTraceLimit = 1023;

// Writes by length, so a percent sign in the text has no meaning, and flushes so that the line
// appears at once even when standard output is a pipe or file.
void printLine(const std::string& line) {
    fwrite(line.data(), 1, line.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// The text must not be NULL, so a missing message ID has to be replaced before the call.
std::string quoted(const char* text) {
    return std::string("\"") + text + "\"";
}

// Through a pointer whose looper may have been deleted: the platform answers false then; the
// sanitizer's type check must not look at the object first.
__attribute__((no_sanitize("vptr"), noinline)) bool lockPlatformWindow(BWindow* looper) {
    return looper->Lock();
}

} // namespace

// Looks up the window's "MainGroup" and makes a panel for it, which stays outside the window until
// Initialize. If the window, the group or the panel is missing, window ends up NULL; that makes
// lockWindow fail and so turns off all panel work, while the client itself still runs.
SMTPClient::SMTPClient() {
    Main* main = Main::getMain();
    window = main->getMainWindow();
    logger = main->getLogger();
    if (window == nullptr)
        return;
    // Kept separately so that later lock attempts need not touch the fWindow object, which may be
    // gone by then.
    platformWindow = window->getWindow();
    if (lockWindow()) {
        group = dynamic_cast<fGroup*>(window->findObject("MainGroup"));
        unlockWindow();
    }
    if (group != nullptr) {
        fClassInfo* made = fFactory::getFactory()->createInstance("SMTPClient");
        panel = dynamic_cast<fObject*>(made);
        // The cast also gives NULL for an instance of another type, which would otherwise leak;
        // deleting NULL does nothing.
        if (panel == nullptr)
            delete made;
    }
    if (group == nullptr || panel == nullptr)
        window = nullptr;
}

// Who deletes the panel depends on panelAdded: before addObject it belongs to this client alone,
// afterwards the window holds it too.
SMTPClient::~SMTPClient() {
    if (panelAdded) {
        // A window that is gone took the panel with it.
        if (lockWindow()) {
            // Taken out under the lock, so the window no longer reaches the panel when it is
            // deleted after the unlock.
            group->removeObject(panel);
            unlockWindow();
            delete panel;
        }
    } else {
        delete panel;
    }
    // Comes last because configuration points into these settings.
    if (settings != nullptr)
        settings->releaseSettings();
}

bool SMTPClient::Initialize(uint16 index) {
    Settings* current = Main::getMain()->ObtainSettings();
    if (current == nullptr)
        return false;
    auto* record = dynamic_cast<const Configuration*>(current->GetConfiguration(index));
    // Covers an index past the end and a record of another type. The use is given back here
    // because the destructor releases only what settings holds.
    if (record == nullptr) {
        current->releaseSettings();
        return false;
    }
    // The use is kept for the client's whole life, which keeps configuration valid even after the
    // program has moved on to newer settings.
    settings = current;
    configuration = record;
    SetConfiguration(record);
    // Without a window this block is skipped and the client still counts as initialized.
    if (lockWindow()) {
        group->addObject(panel);
        panelAdded = true;
        std::string caption = record->address != nullptr ? record->address : "";
        // An address "host" with target "T" gives the caption "host Target: T".
        if (record->target != nullptr)
            caption += std::string(" Target: ") + record->target;
        if (auto* name = dynamic_cast<fFrame*>(panel->findObject("Name")))
            name->setText(caption.c_str());
        setLabel("ServerAddress", record->address != nullptr ? record->address : "");
        setLabel("Target", record->target != nullptr ? record->target : "none");
        panel->setEnabled(false);
        unlockWindow();
    }
    // Until this is set, exchangeMessages and the log hooks return at once, so none of them meets
    // a NULL configuration.
    ready = true;
    return true;
}

void SMTPClient::exchangeMessages() {
    if (!ready)
        return;
    Main* main = Main::getMain();
    // Clients that serve the same target share one lock. If another holds it, this round is
    // skipped without waiting, and a later call tries again.
    if (!main->LockTarget(configuration->target))
        return;
    ncSMTPClient::exchangeMessages();
    main->FreeTarget(configuration->target);
}

void SMTPClient::Quit() {
    ncSMTPClient::Quit();
}

bool SMTPClient::lockWindow() {
    // False means there is no window or it is gone. Call unlockWindow only after true.
    return window != nullptr && lockPlatformWindow(platformWindow);
}

void SMTPClient::unlockWindow() {
    platformWindow->Unlock();
}

void SMTPClient::showPanel(bool now) {
    if (!panelAdded)
        return;
    // Progress within an exchange comes many times a message; the panel shows its latest
    // state at most every kPanelInterval, and every state at the start and the end.
    const bigtime_t time = system_time();
    // A skipped state is not lost: shown keeps the newest values, and the next call that gets
    // through displays them all.
    if (!now && time - lastShown < kPanelInterval)
        return;
    if (!lockWindow())
        return;
    // Set only once the lock is held, so a failed attempt does not start a new interval.
    lastShown = time;
    panel->setEnabled(shown.enabled);
    setGauge("MessagesGauge", shown.messagesGaugeValue, shown.messagesGaugeTotal);
    setLabel("Action", shown.action.c_str());
    setLabel("State", shown.state.c_str());
    setNumber("MessagesSent", shown.messagesSent);
    setNumber("MessagesToSend", shown.messagesToSend);
    setNumber("TotalMessagesSent", shown.totalMessagesSent);
    setGauge("LinesGauge", shown.linesSent, shown.linesTotal);
    setNumber("LinesSent", shown.linesSent);
    setNumber("LinesToSend", shown.linesTotal);
    unlockWindow();
}

// The setters run under the window lock, inside showPanel or Initialize.
void SMTPClient::setLabel(const char* name, const char* text) {
    // An element that the description file leaves out, or defines as another type, is passed over,
    // so a panel may show only some of the values.
    if (auto* label = dynamic_cast<fLabel*>(panel->findObject(name)))
        label->setText(text);
}

void SMTPClient::setNumber(const char* name, uint32 value) {
    if (auto* label = dynamic_cast<fLabel*>(panel->findObject(name)))
        label->setValue(static_cast<long>(value));
}

void SMTPClient::setGauge(const char* name, uint32 value, uint32 total) {
    if (auto* gauge = dynamic_cast<fGauge*>(panel->findObject(name)))
        gauge->setValues(static_cast<long>(value), static_cast<long>(total));
}

// Goes through the interval limit, so a short step may never become visible.
void SMTPClient::showAction(const char* action) {
    shown.action = action;
    shown.state = GetProtocolStatusDescription();
    showPanel(false);
}

const char* SMTPClient::messageID(const mMessage822* message) {
    return message->GetHeaderContent("Message-ID", 0);
}

void SMTPClient::logExchangingMessages(uint32 count) {
    if (!ready)
        return;
    messagesToSend = count;
    // Restarts with every round, even an empty one, whereas totalMessagesSent runs on for the life
    // of the client.
    messagesSent = 0;
    if (count == 0) {
        printLine("No new messages for " + quoted(configuration->target) + ".");
        return;
    }
    printLine("Sending " + std::to_string(count) + " new messages for " +
              quoted(configuration->target) + " to " + quoted(configuration->address) + ".");
    shown.enabled = true;
    shown.messagesGaugeValue = 0;
    shown.messagesGaugeTotal = count;
    shown.action = "Connecting...";
    shown.state = GetProtocolStatusDescription();
    shown.messagesSent = 0;
    shown.messagesToSend = count;
    // Forced, so the start of a round shows even right after another update.
    showPanel(true);
}

void SMTPClient::logExchangingMessagesDone() {
    if (!ready)
        return;
    // Only the gauge is cleared. The sent and to-send numbers stay, so the waiting panel still
    // shows the result of the last round.
    shown.messagesGaugeValue = 0;
    shown.messagesGaugeTotal = 0;
    shown.action = "Waiting...";
    shown.state = GetProtocolStatusDescription();
    shown.enabled = false;
    // Forced as well: it also brings out final counts that the interval limit may have held back.
    showPanel(true);
    printLine("Done sending messages for " + quoted(configuration->target) + ".");
}

void SMTPClient::logConnecting() {
    if (ready)
        showAction("Connecting...");
}

void SMTPClient::logConnectingDone(bool connected) {
    if (!ready)
        return;
    // A failure goes to the trace, the log and the panel; a success changes only the panel.
    if (!connected) {
        printLine("Failed opening connection to " + quoted(configuration->address) + ".");
        logger->LogMessage("Error", "Connection to \"%s\" failed", configuration->address);
    }
    showAction(connected ? "Connected." : "Failed.");
}

void SMTPClient::logOpeningSession() {
    if (ready)
        showAction("Opening session...");
}

void SMTPClient::logOpeningSessionDone(bool opened) {
    if (!ready)
        return;
    if (!opened) {
        const char* reply = GetProtocolStatusDescription();
        printLine("Failed opening session, server responded: " + quoted(reply) + ".");
        logger->LogMessage("Error", "Failed opening session, \"%s\"", reply);
    }
    showAction("Session opened.");
}

void SMTPClient::logSendingMessage(const mMessage822* message) {
    if (!ready)
        return;
    const char* id = messageID(message);
    std::string line = id != nullptr ? "Sending " + quoted(id) + "..." : "Sending <no msgid>...";
    // The cut applies to the whole line, closing quote and dots included. An ID of 1100 characters
    // makes a line of 1113, of which the first 1023 remain.
    if (line.size() > kTraceLimit)
        line.resize(kTraceLimit);
    printLine(line);
    showAction("Sending...");
}

void SMTPClient::logSendingMessageDone(const mMessage822* message, bool sent) {
    if (!ready)
        return;
    const char* id = messageID(message);
    const std::string shownID = quoted(id != nullptr ? id : "<no msgid>");
    const char* reply = GetProtocolStatusDescription();
    // Counts attempts, failed ones included, so that the gauge reaches its end; totalMessagesSent
    // counts successes only. With three messages of which one fails, the gauge reads 3 of 3 and
    // the total grows by 2.
    messagesSent++;
    if (sent) {
        totalMessagesSent++;
        printLine("Sent " + shownID + ".");
        // The ID comes from the message, so it is passed as an argument and never as the format,
        // where a percent sign would be interpreted.
        logger->LogMessage("SendOK", "%s", shownID.c_str());
    } else {
        printLine("Failed sending " + shownID + ", server responded: " + quoted(reply) + ".");
        logger->LogMessage("SendError", "%s, \"%s\"", shownID.c_str(), reply);
    }
    shown.messagesGaugeValue = messagesSent;
    shown.action = "Sent.";
    shown.state = reply;
    shown.messagesSent = messagesSent;
    shown.totalMessagesSent = totalMessagesSent;
    showPanel(false);
}

void SMTPClient::logSendingMessageInProgress(const mMessage822*, uint32 sent, uint32 total) {
    if (!ready)
        return;
    // Both counters are stored on every call, although the panel is redrawn only when the interval
    // allows it.
    shown.linesSent = sent;
    shown.linesTotal = total;
    showPanel(false);
}

void SMTPClient::logInvalidRecipient(const mMessage822* message, const char* recipient) {
    if (!ready)
        return;
    const char* id = messageID(message);
    // Goes to the log alone; counters and panel wait for logSendingMessageDone, which reports on
    // the message as a whole.
    logger->LogMessage("SendError", "\"%s\", invalid recipient \"%s\"",
                       id != nullptr ? id : "<no msgid>", recipient);
}
