// The news client's article state, panel, trace and log lines.
#include "NNTPClient.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BEntry.h"
#include "BPath.h"
#include "ClientPanel.h"
#include "FindDirectory.h"
#include "Logger.h"
#include "Main.h"
#include "ServerSettings.h"
#include "ServerSettingsWrapper.h"
#include "Settings.h"
#include "mMessage822.h"

namespace {

// Ties a news exchange run by the base class to the server's state file, status panel, standard
// output and log. Initialize takes the configuration from the shared settings, fills the panel,
// opens the state file and sets ready last; the hooks test ready because they rely on that
// configuration. exchangeMessages holds the state writable while the base class works, and
// getLastArticle and setLastArticle reach the state only during that time. The log hooks share
// message and group counters: the hooks that start a run or a group reset them, and the done hooks
// advance them.
const char* const kNoMessageID = "<no msgid>";
constexpr size_t kMaxStateNameLength = 1023;
constexpr size_t kMaxTraceLength = 1023;

// The result is never NULL, so callers can pass it straight to a "%s". A missing message and a
// message without the header give the same placeholder.
const char* identifierOf(const mMessage822* message) {
    const char* identifier = message != NULL ? message->GetHeaderContent("Message-ID", 0) : NULL;
    return identifier != NULL ? identifier : kNoMessageID;
}

// a - b, or 0 when b is larger: the estimates never wrap.
uint32 difference(uint64 a, uint64 b) {
    // The comparison comes first because unsigned subtraction would turn a small negative result
    // into a huge one: 120 and 100 give 20, while 90 and 100 give 0.
    return a > b ? static_cast<uint32>(a - b) : 0;
}

} // namespace

// Builds an idle client: no settings are held and no state file is open until Initialize. The
// panel object exists from here on, so hooks can use it without a NULL test.
NNTPClient::NNTPClient()
    : saveCounter(recordsPerWrite), stateWrapper(new ServerSettingsWrapper()), stateUsable(false),
      ready(false), settings(NULL), writableState(NULL), configuration(NULL),
      panel(std::make_unique<ClientPanel>("NNTPClient")), logger(NULL), messagesToProcess(0),
      messagesProcessed(0), totalMessagesSent(0), totalMessagesReceived(0), groupsToReceive(0),
      groupsReceived(0), lastArticleShown(0) {
    Main* main = Main::getMain();
    // Without a Main object the logger stays NULL, and log() then drops its entries.
    logger = main != NULL ? main->getLogger() : NULL;
}

NNTPClient::~NNTPClient() {
    panel.reset();
    // writableState is set only while an exchange runs, so this gives the writable state back if
    // the client ends before exchangeMessages has done so.
    if (writableState != NULL)
        stateWrapper->releaseWritableSettings();
    // A looper must be locked by the thread that quits it, and Quit also deletes it. That is why
    // no delete follows.
    if (stateWrapper->Lock())
        stateWrapper->Quit();
    // The configuration pointer came from these settings, so they are released only after the
    // panel and the state are finished with.
    if (settings != NULL)
        settings->releaseSettings();
}

std::string NNTPClient::stateFileName(const char* host, uint16 port) {
    // Host "news" and port 119 give "nntp_news:119_settings". The port is part of the name, so two
    // servers on one host keep separate states.
    std::string name =
        "nntp_" + std::string(host != NULL ? host : "") + ":" + std::to_string(port) + "_settings";
    if (name.size() > kMaxStateNameLength)
        name.resize(kMaxStateNameLength);
    return name;
}

// Tries the existing file first and makes a new one only when none is found. A new file is loaded
// through the same initSettings call, so both paths leave the wrapper in the same condition.
bool NNTPClient::openStateFile() {
    if (stateWrapper->initSettings(stateName.c_str()))
        return true;
    std::unique_ptr<BEntry> found(stateWrapper->getEntryforFile(stateName.c_str(), false));
    // Making an empty file here would lose the recorded article numbers, so a file that exists but
    // cannot be loaded ends the attempt.
    if (found->InitCheck() == B_OK)
        return false; // there, but not readable
    // An empty state is a valid one: the first exchange records where each group stands.
    BPath folder;
    if (find_directory(B_USER_SETTINGS_DIRECTORY, &folder, true) != B_OK)
        return false;
    std::string path = std::string(folder.Path()) + "/" + stateName;
    // O_EXCL makes the call fail if the file has appeared since the search, so an existing state
    // is never opened for writing here.
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    // The new file counts as made only once fsync succeeds; the descriptor is closed in either
    // case.
    bool made = fsync(descriptor) == 0;
    close(descriptor);
    return made && stateWrapper->initSettings(stateName.c_str());
}

// Needs configuration to be set, so Initialize calls it only after the lookup has succeeded.
void NNTPClient::reportUnusableState() {
    fprintf(stderr, "Cannot use state file \"%s\" for \"%s\", not exchanging.\n", stateName.c_str(),
            configuration->host);
    log("Error", "Cannot use state file \"%s\" for \"%s\", not exchanging.", stateName.c_str(),
        configuration->host);
}

// Returns false only when there are no settings or no matching configuration. An unusable state
// file still gives true: the client becomes ready, and each exchange it then skips reports the
// problem again.
bool NNTPClient::Initialize(uint16 index) {
    Main* main = Main::getMain();
    settings = main != NULL ? main->ObtainSettings() : NULL;
    if (settings == NULL)
        return false;
    // The cast gives NULL both for a NULL entry and for an entry of another type, so one test
    // covers the two.
    configuration = dynamic_cast<const Configuration*>(settings->GetConfiguration(index));
    if (configuration == NULL) {
        // The use is given back here and the pointer cleared, otherwise the destructor would
        // release it a second time.
        settings->releaseSettings();
        settings = NULL;
        return false;
    }
    SetConfiguration(configuration);
    if (panel->attach()) {
        // Optional parts are added only when set: host "news" with target "misc" and no user name
        // gives "news Target: misc". The host is used without a NULL test, since the settings
        // reader fills it in before it adds a server.
        std::string name;
        if (configuration->userName != NULL)
            name = std::string(configuration->userName) + "@";
        name += configuration->host;
        if (configuration->target != NULL)
            name += std::string(" Target: ") + configuration->target;
        ClientPanel::Update update(*panel);
        update.setFrameText("Name", name.c_str());
        update.setLabelText("ServerAddress", configuration->host);
        update.setLabelText("Account",
                            configuration->userName != NULL ? configuration->userName : "none");
        update.setLabelText("Source",
                            configuration->source != NULL ? configuration->source : "none");
        update.setLabelText("Target",
                            configuration->target != NULL ? configuration->target : "none");
        update.setEnabled(false);
    }
    stateName = stateFileName(configuration->host, configuration->port);
    stateUsable = openStateFile();
    if (!stateUsable)
        reportUnusableState();
    // Set last, so that no hook passes its ready test before the configuration and the state file
    // name are in place.
    ready = true;
    return true;
}

void NNTPClient::Quit() {
    ncNNTPClient::Quit();
}

// Runs one exchange between obtaining and releasing the writable state. Without that state nothing
// is exchanged, because article numbers could be neither looked up nor recorded.
void NNTPClient::exchangeMessages() {
    if (!ready || isQuitting())
        return;
    // The wrapper is asked only if the state file could be used at Initialize. A NULL from either
    // cause leads to the same report.
    writableState =
        stateUsable ? static_cast<ServerSettings*>(stateWrapper->obtainWritableSettings()) : NULL;
    if (writableState == NULL) {
        reportUnusableState();
        return;
    }
    ncNNTPClient::exchangeMessages();
    // Writes the records made since the last periodic write. This has to come before the release,
    // which ends the writable use.
    stateWrapper->writeSettings();
    stateWrapper->releaseWritableSettings();
    // Cleared so that getLastArticle and setLastArticle refuse to work on a state that is no
    // longer held.
    writableState = NULL;
}

// False means either that no exchange is running or that the group has no record; number is left
// unchanged in both cases.
bool NNTPClient::getLastArticle(const char* group, uint64* number) {
    return ready && writableState != NULL && writableState->GetLastArticle(group, number);
}

// Changes the record in memory and writes the file only at every tenth call. Calls outside an
// exchange are ignored.
void NNTPClient::setLastArticle(const char* group, uint64 number) {
    if (!ready || writableState == NULL)
        return;
    writableState->SetLastArticle(group, number);
    // The counter starts at 10, so the tenth call finds 1 and writes. After 23 records there have
    // been two writes and the counter stands at 7; the end of the exchange writes the other three,
    // and the next periodic write comes seven records later.
    if (saveCounter-- == 1) {
        stateWrapper->writeSettings();
        saveCounter = recordsPerWrite;
    }
}

// The format must use no more than two "%s". With one, second keeps its NULL default and must not
// be referred to.
void NNTPClient::log(const char* level, const char* format, const char* first, const char* second) {
    if (logger != NULL)
        logger->LogMessage(level, format, first, second);
}

void NNTPClient::showStep(const char* action) {
    panel->showStep(action, GetProtocolStatusDescription());
}

// Starts a sending run: it prints only for a server with a target, but resets the counters and the
// panel in any case.
void NNTPClient::logSendingMessages(uint32 count) {
    if (!ready)
        return;
    if (configuration->target != NULL) {
        if (count > 0)
            printf("Sending %lu new messages for \"%s\" to \"%s\".\n",
                   static_cast<unsigned long>(count), configuration->target, configuration->host);
        else
            printf("No new messages for \"%s\".\n", configuration->target);
        fflush(stdout);
    }
    messagesToProcess = count;
    messagesProcessed = 0;
    ClientPanel::Update update(*panel);
    update.setEnabled(true);
    update.setGauge("MessagesGauge", count, 0);
    update.setLabelText("Action", "Connecting...");
    update.setLabelText("State", GetProtocolStatusDescription());
    update.setLabelNumber("MessagesToProcess", count);
    update.setLabelNumber("MessagesProcessed", 0);
}

void NNTPClient::logSendingMessagesDone() {
    if (!ready)
        return;
    {
        // The inner block ends the panel update before anything is printed.
        ClientPanel::Update update(*panel);
        update.setGauge("MessagesGauge", 0, 0);
        update.setLabelText("Action", "Waiting...");
        update.setLabelText("State", GetProtocolStatusDescription());
        update.setEnabled(false);
    }
    if (configuration->target != NULL) {
        printf("Done sending messages to \"%s\".\n", configuration->host);
        fflush(stdout);
    }
}

// Starts a fetching run. The message counters are left to logReceivingGroup, which sets them anew
// for each group.
void NNTPClient::logReceivingMessages(uint32 groups) {
    if (!ready)
        return;
    if (groups > 0) {
        printf("Fetching %lu groups from \"%s\".\n", static_cast<unsigned long>(groups),
               configuration->host);
        fflush(stdout);
    }
    groupsToReceive = groups;
    groupsReceived = 0;
    ClientPanel::Update update(*panel);
    update.setEnabled(true);
    update.setGauge("GroupsGauge", groups, 0);
    update.setLabelText("Action", "Connecting...");
    update.setLabelText("State", GetProtocolStatusDescription());
    update.setLabelNumber("GroupsToReceive", groups);
    update.setLabelNumber("GroupsReceived", 0);
}

void NNTPClient::logReceivingMessagesDone() {
    if (!ready)
        return;
    {
        ClientPanel::Update update(*panel);
        update.setGauge("GroupsGauge", 0, 0);
        update.setLabelText("Action", "Waiting...");
        update.setLabelText("State", GetProtocolStatusDescription());
        // The group name and the per-message numbers are cleared because they would be out of date
        // while the client waits; the group totals stay on show.
        update.setLabelText("CurrentGroup", "");
        update.setLabelNumber("BytesReceived", 0);
        update.setLabelNumber("CurrentMessage", 0);
        update.setEnabled(false);
    }
    printf("Done receiving messages from \"%s\".\n", configuration->host);
    fflush(stdout);
}

void NNTPClient::logReceivingGroup(const char* group, uint32, uint32 last, uint32 lastSeen) {
    if (!ready)
        return;
    // Article numbers can have gaps, so this is only an upper estimate: last 110 and lastSeen 100
    // give 10. logReceivingMessage lowers it when numbers are skipped.
    messagesToProcess = difference(last, lastSeen);
    printf("Fetching group \"%s\", approximately %lu new messages...\n", group,
           static_cast<unsigned long>(messagesToProcess));
    fflush(stdout);
    // Makes lastSeen + 1 the first expected number, so a gap right at the start of the group is
    // noticed too.
    lastArticleShown = lastSeen;
    messagesProcessed = 0;
    ClientPanel::Update update(*panel);
    update.setLabelText("CurrentGroup", group);
    update.setLabelNumber("MessagesToProcess", messagesToProcess);
    update.setLabelNumber("MessagesProcessed", 0);
    update.setGauge("MessagesGauge", messagesToProcess, 0);
}

void NNTPClient::logReceivingGroupDone(const char* group) {
    if (!ready)
        return;
    printf("Fetching group \"%s\" done.\n", group);
    fflush(stdout);
    groupsReceived++;
    ClientPanel::Update update(*panel);
    update.setLabelNumber("GroupsReceived", groupsReceived);
    update.setGaugeValue("GroupsGauge", groupsReceived);
}

void NNTPClient::logArticleTooBig(const char* group, uint64 number) {
    if (!ready)
        return;
    // Only the number goes through the fixed buffer, and even 20 digits fit. The group name is
    // joined as a std::string, so its length does not matter.
    char text[128];
    snprintf(text, sizeof text, "article %llu of ", static_cast<unsigned long long>(number));
    std::string line = std::string(text) + "\"" + group + "\" too big, skipped";
    printf("%s\n", line.c_str());
    fflush(stdout);
    log("ReceiveError", "%s", line.c_str());
}

void NNTPClient::logConnecting() {
    if (ready)
        showStep("Connecting...");
}

void NNTPClient::logConnectingDone(bool ok) {
    if (ready)
        panel->reportConnectingDone(logger, configuration->host, ok,
                                    GetProtocolStatusDescription());
}

void NNTPClient::logOpeningSession() {
    if (ready)
        showStep("Opening session...");
}

void NNTPClient::logOpeningSessionDone(bool ok) {
    if (ready)
        panel->reportOpeningSessionDone(logger, ok, GetProtocolStatusDescription());
}

void NNTPClient::logSendingMessage(const mMessage822* message) {
    if (!ready)
        return;
    std::string line = std::string("Sending \"") + identifierOf(message) + "\"...";
    // identifierOf hides whether the header was there, so it is looked up again: the placeholder
    // is printed here without quotes, while the done hooks print it in quotes.
    if (message == NULL || message->GetHeaderContent("Message-ID", 0) == NULL)
        line = "Sending <no msgid>...";
    if (line.size() > kMaxTraceLength)
        line.resize(kMaxTraceLength);
    printf("%s\n", line.c_str());
    fflush(stdout);
    showStep("Sending...");
}

void NNTPClient::logSendingMessageDone(const mMessage822* message, bool ok) {
    if (!ready)
        return;
    const char* identifier = identifierOf(message);
    // Failed messages count as processed too, so the gauge can reach its end; only successes raise
    // the total.
    messagesProcessed++;
    if (ok) {
        totalMessagesSent++;
        printf("Sent \"%s\".\n", identifier);
        log("SendOK", "\"%s\"", identifier);
    } else {
        printf("Failed sending \"%s\", server responded: \"%s\".\n", identifier,
               GetProtocolStatusDescription());
        log("SendError", "\"%s\", \"%s\"", identifier, GetProtocolStatusDescription());
    }
    fflush(stdout);
    ClientPanel::Update update(*panel);
    update.setGaugeValue("MessagesGauge", messagesProcessed);
    update.setLabelText("Action", "Sent.");
    update.setLabelText("State", GetProtocolStatusDescription());
    update.setLabelNumber("MessagesProcessed", messagesProcessed);
    update.setLabelNumber("TotalMessagesSent", totalMessagesSent);
}

void NNTPClient::logSendingMessageInProgress(const mMessage822*, uint32 sent, uint32 total) {
    // The last report, with sent equal to total, skips the progressDue test, so the gauge is not
    // left short of its end.
    if (!ready || (sent < total && !panel->progressDue()))
        return;
    ClientPanel::Update update(*panel);
    update.setGauge("LinesGauge", total, sent);
    update.setLabelNumber("LinesSent", sent);
    update.setLabelNumber("LinesToSend", total);
}

void NNTPClient::logReceivingMessage(const mMessage822*, uint32 number) {
    if (!ready)
        return;
    printf("Receiving...\n");
    fflush(stdout);
    panel->restartProgress();
    ClientPanel::Update update(*panel);
    update.setLabelText("Action", "Receiving...");
    update.setLabelText("State", GetProtocolStatusDescription());
    update.setLabelNumber("CurrentMessage", number);
    update.setLabelNumber("BytesReceived", 0);
    // The estimate drops by the numbers skipped; it changes only with a window to show it.
    if (!update.isLocked())
        return;
    // Example: an estimate of 10 after article 100 covers 101 to 110. If 104 comes first, 10 + 100
    // + 1 - 104 leaves 7, which is 104 to 110. The sum is made in 64 bits so that it cannot
    // overflow.
    if (number != lastArticleShown + 1) {
        messagesToProcess =
            difference(static_cast<uint64>(messagesToProcess) + lastArticleShown + 1, number);
        update.setGauge("MessagesGauge", messagesToProcess, messagesProcessed);
        update.setLabelNumber("MessagesToProcess", messagesToProcess);
    }
    lastArticleShown = number;
}

// Unlike the other hooks, this one reports a call before Initialize on standard error.
void NNTPClient::logReceivingMessageDone(const mMessage822* message, bool ok) {
    if (!ready) {
        fprintf(stderr, "NNTPClient::logReceivingMessageDone() not initialized, failed\n");
        return;
    }
    const char* identifier = identifierOf(message);
    messagesProcessed++;
    if (ok) {
        totalMessagesReceived++;
        printf("Received \"%s\".\n", identifier);
        log("ReceiveOK", "\"%s\"", identifier);
    } else {
        printf("Failed receiving \"%s\", server responded: \"%s\".\n", identifier,
               GetProtocolStatusDescription());
        log("ReceiveError", "\"%s\", \"%s\"", identifier, GetProtocolStatusDescription());
    }
    fflush(stdout);
    ClientPanel::Update update(*panel);
    update.setLabelText("Action", "Received.");
    update.setLabelText("State", GetProtocolStatusDescription());
    update.setLabelNumber("TotalMessagesReceived", totalMessagesReceived);
    update.setLabelNumber("MessagesProcessed", messagesProcessed);
    update.setGaugeValue("MessagesGauge", messagesProcessed);
}

void NNTPClient::logReceivingMessageInProgress(const mMessage822*, uint32 bytes) {
    // The hook is given no total, so it cannot recognise a last report as the sending hook does;
    // each one depends on progressDue.
    if (!ready || !panel->progressDue())
        return;
    ClientPanel::Update update(*panel);
    update.setLabelNumber("BytesReceived", bytes);
}
