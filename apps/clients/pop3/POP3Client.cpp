// The mail fetching client's panel, trace and log lines.
#include "POP3Client.h"

#include <cstdio>
#include <string>

#include "ClientPanel.h"
#include "Logger.h"
#include "Main.h"
#include "Settings.h"
#include "mMessage822.h"

namespace {

// Turns the events of one mailbox's mail exchange into standard output lines, log entries and
// panel updates. Initialize picks the mailbox's configuration from the program's settings and
// passes it down to the exchange controller. The controller and the protocol layer then call the
// hooks as an exchange runs: its start, connection and login, the message count, retrievals,
// deletions and its end. The hooks share the message counters, the panel and the status text of
// the protocol layer. The settings stay held until the destructor, because the hooks keep reading
// through the configuration pointer.
const char* const kNoMessageID = "<no msgid>";

// The first part of the first "Message-ID" header, or the stand-in for none.
const char* identifierOf(const mMessage822* message) {
    // A retrieval that fails before its first line arrives leaves a message without headers, so a
    // missing identifier is an ordinary case here. The fallback keeps a null pointer away from the
    // "%s" conversions of the callers.
    const char* identifier = message != NULL ? message->GetHeaderContent("Message-ID", 0, 0) : NULL;
    return identifier != NULL ? identifier : kNoMessageID;
}

} // namespace

POP3Client::POP3Client()
    : initialized(false), settings(NULL), configuration(NULL),
      panel(std::make_unique<ClientPanel>("POP3Client")), logger(NULL), messagesToReceive(0),
      messagesReceived(0), totalMessagesReceived(0) {
    Main* main = Main::getMain();
    // The logger stays NULL when there is no Main; log() then drops its entries while printing and
    // panel go on.
    logger = main != NULL ? main->getLogger() : NULL;
}

POP3Client::~POP3Client() {
    panel.reset();
    // Settings are non-NULL only after Initialize succeeded, since its failure path releases them
    // and resets the pointer. The use is thus given back exactly once.
    if (settings != NULL)
        settings->releaseSettings();
}

bool POP3Client::Initialize(uint16 index) {
    Main* main = Main::getMain();
    settings = main != NULL ? main->ObtainSettings() : NULL;
    if (settings == NULL)
        return false;
    // The cast gives NULL both for a missing record and for one of another type, so either makes
    // Initialize fail. The record is borrowed from the settings, which is why their use is kept on
    // success.
    configuration = dynamic_cast<const Configuration*>(settings->GetConfiguration(index));
    if (configuration == NULL || !SetConfiguration(configuration)) {
        settings->releaseSettings();
        settings = NULL;
        return false;
    }
    if (panel->attach()) {
        // Both strings must be non-NULL to be joined. POP3Settings sees to that: it sets userName
        // on every record and adds only records with a server address. User "u" at server "h" with
        // source "s" gives "u@h Source: s".
        std::string name =
            std::string(configuration->userName) + "@" + configuration->serverAddress;
        if (configuration->source != NULL)
            name += std::string(" Source: ") + configuration->source;
        ClientPanel::Update update(*panel);
        update.setFrameText("Name", name.c_str());
        update.setLabelText("ServerAddress", configuration->serverAddress);
        update.setLabelText("Account", configuration->userName);
        update.setLabelText("Source",
                            configuration->source != NULL ? configuration->source : "none");
        update.setEnabled(false);
    }
    // Set last, because the hooks test only this flag and then read configuration without a check
    // of their own. A panel that could not attach does not prevent it: output and log work without
    // one.
    initialized = true;
    return true;
}

void POP3Client::Quit() {
    ncPOP3Client::Quit();
}

void POP3Client::log(const char* level, const char* format, const char* first, const char* second) {
    // Text from the server is passed as an argument, not as the format, so a percent sign in it is
    // not taken for a conversion.
    if (logger != NULL)
        logger->LogMessage(level, format, first, second);
}

void POP3Client::showStep(const char* action) {
    panel->showStep(action, GetProtocolStatusDescription());
}

void POP3Client::logExchangingMessages() {
    if (!initialized)
        return;
    messagesToReceive = 0;
    messagesReceived = 0;
    printf("Receiving new messages from \"%s\", mailbox \"%s\".\n", configuration->serverAddress,
           configuration->userName);
    // Output to a pipe or file is buffered, so each line is flushed to appear while the exchange
    // is still running.
    fflush(stdout);
    ClientPanel::Update update(*panel);
    update.setEnabled(true);
    update.setGauge("MessagesGauge", messagesToReceive, messagesReceived);
    update.setLabelText("Action", "Searching...");
    update.setLabelText("State", GetProtocolStatusDescription());
    update.setLabelNumber("MessagesToReceive", messagesToReceive);
    update.setLabelNumber("MessagesReceived", messagesReceived);
}

void POP3Client::logNumberOfNewMessages(uint32 count) {
    if (!initialized)
        return;
    // Runs once per session, and an exchange cut by syncInterval has several. The count starts
    // again from 0 because the server numbers the remaining messages from 1 again.
    messagesReceived = 0;
    messagesToReceive = count;
    // With nothing to fetch the panel is left alone; logExchangingMessagesDone resets it shortly
    // after.
    if (count == 0) {
        printf("No new messages from \"%s\".\n", configuration->serverAddress);
        fflush(stdout);
        return;
    }
    ClientPanel::Update update(*panel);
    update.setGauge("MessagesGauge", count, 0);
    update.setLabelText("Action", "Connecting...");
    update.setLabelText("State", GetProtocolStatusDescription());
    update.setLabelNumber("MessagesToReceive", count);
    printf("Receiving %lu new messages from \"%s\".\n", static_cast<unsigned long>(count),
           configuration->serverAddress);
    fflush(stdout);
}

void POP3Client::logMessageTooBig(uint64 number, uint64 size) {
    if (!initialized)
        return;
    // The fixed words take 46 characters and two 64-bit numbers at most 20 digits each, so 87
    // bytes with the terminator are enough.
    char text[128];
    snprintf(text, sizeof text, "message %llu of %llu bytes too big, left on the server",
             static_cast<unsigned long long>(number), static_cast<unsigned long long>(size));
    printf("%s\n", text);
    fflush(stdout);
    // ReceiveMessage has already reported this message through logReceivingMessageDone(false), so
    // the counters and the panel are not touched again here.
    log("ReceiveError", "%s", text);
}

void POP3Client::logConnecting() {
    if (initialized)
        showStep("Connecting...");
}

void POP3Client::logConnectingDone(bool ok) {
    if (initialized)
        panel->reportConnectingDone(logger, configuration->serverAddress, ok,
                                    GetProtocolStatusDescription());
}

void POP3Client::logOpeningSession() {
    if (initialized)
        showStep("Opening session...");
}

void POP3Client::logOpeningSessionDone(bool ok) {
    if (initialized)
        panel->reportOpeningSessionDone(logger, ok, GetProtocolStatusDescription());
}

void POP3Client::logReceivingMessage(const mMessage822*) {
    if (!initialized)
        return;
    printf("Receiving...\n");
    fflush(stdout);
    panel->restartProgress();
    showStep("Receiving...");
}

void POP3Client::logReceivingMessageInProgress(const mMessage822*, uint32 received, uint32 total) {
    // Called for every line of a message, so redrawing is limited to when progressDue() allows it.
    // Reaching the total bypasses the limit: with a total of 5000, 1200 bytes may be skipped but
    // 5000 are shown. A total of 0, from a size that could not be read, lets each call through.
    if (!initialized || (received < total && !panel->progressDue()))
        return;
    ClientPanel::Update update(*panel);
    update.setGauge("BytesGauge", total, received);
    update.setLabelNumber("BytesReceived", received);
    update.setLabelNumber("BytesToReceive", total);
}

void POP3Client::logReceivingMessageDone(const mMessage822* message, bool ok) {
    if (!initialized) {
        fprintf(stderr, "POP3Client::logReceivingMessageDone() not initialized, failed\n");
        return;
    }
    // Counts finished attempts, failed ones included, so the gauge keeps step with the message
    // numbers. Only successes enter totalMessagesReceived, which is not reset between exchanges.
    // Three attempts with one failure add 3 here and 2 there.
    messagesReceived++;
    if (ok)
        totalMessagesReceived++;
    const char* identifier = identifierOf(message);
    if (ok) {
        printf("Received \"%s\".\n", identifier);
        log("ReceiveOK", "\"%s\"", identifier);
    } else {
        printf("Failed receiving \"%s\", server responded: \"%s\".\n", identifier,
               GetProtocolStatusDescription());
        log("ReceiveError", "\"%s\", \"%s\"", identifier, GetProtocolStatusDescription());
    }
    fflush(stdout);
    ClientPanel::Update update(*panel);
    update.setGaugeValue("MessagesGauge", messagesReceived);
    update.setLabelText("Action", "Received.");
    update.setLabelText("State", GetProtocolStatusDescription());
    update.setLabelNumber("MessagesReceived", messagesReceived);
    update.setLabelNumber("TotalMessagesReceived", totalMessagesReceived);
}

void POP3Client::logDeletingMessage() {
    if (!initialized)
        return;
    printf("Deleting...\n");
    fflush(stdout);
    showStep("Deleting...");
}

void POP3Client::logDeletingMessageDone(bool ok) {
    if (!initialized) {
        fprintf(stderr, "POP3Client::logDeletingMessageDone() not initialized, failed\n");
        return;
    }
    if (ok)
        printf("Deleted message.\n");
    else
        printf("Failed deleting message, server responded: \"%s\".\n",
               GetProtocolStatusDescription());
    fflush(stdout);
    ClientPanel::Update update(*panel);
    // Deletions come after a whole group was stored, so the gauge is set to the retrieval count
    // again and does not advance.
    update.setGaugeValue("MessagesGauge", messagesReceived);
    update.setLabelText("Action", "Deleted.");
    update.setLabelText("State", GetProtocolStatusDescription());
}

void POP3Client::logClosingSessionDone(bool ok) {
    // A successful close is silent; only a negative reply to QUIT is printed and logged.
    if (!initialized || ok)
        return;
    printf("Failed closing session, server responded: \"%s\".\n", GetProtocolStatusDescription());
    fflush(stdout);
    log("Error", "Failed closing session, \"%s\"", GetProtocolStatusDescription());
}

void POP3Client::logExchangingMessagesDone() {
    if (!initialized)
        return;
    {
        // The inner block ends the panel update before the closing line is written to standard
        // output.
        ClientPanel::Update update(*panel);
        update.setGauge("MessagesGauge", 0, 0);
        update.setLabelText("Action", "Waiting...");
        update.setLabelText("State", GetProtocolStatusDescription());
        update.setEnabled(false);
    }
    printf("Done receiving messages from \"%s\".\n", configuration->serverAddress);
    fflush(stdout);
}
