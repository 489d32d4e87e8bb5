// One news server of the news client as the program shows it: the exchange controller with
// its article state file, its status panel, its lines on standard output and its log entries.
#pragma once

#include <memory>
#include <string>

#include "ShellClient.h"
#include "ncNNTPClient.h"

class ClientPanel;
class Logger;
class ServerSettings;
class ServerSettingsWrapper;
class Settings;

// The state file "nntp_<host>:<port>_settings" is looked for where settings files are; when
// it is found nowhere, an empty one (mode 0600) is made in the user settings folder. An
// exchange holds it writable throughout, replaces it (atomically) after every tenth recorded
// article (the count runs across exchanges) and at its end, and only records articles that
// are already durable. A state file that cannot be found, made, opened or locked prints
// "Cannot use state file \"%s\" for \"%s\", not exchanging.\n" on standard error and logs it
// at "Error", at Initialize and at each exchange it skips.
//
// Every hook does nothing before Initialize succeeded. Standard output first, then the
// panel, when there is one (template "NNTPClient" in the main window's "MainGroup"). The
// message identifier shown is the content of the first "Message-ID" header. Passwords are
// never printed, logged or shown.
class NNTPClient : public ncNNTPClient {
public:
    class Configuration : public ncNNTPClient::Configuration {};

    // A state file is written after this many recorded articles.
    static constexpr uint8 recordsPerWrite = 10;

    NNTPClient();
    ~NNTPClient() override;

    bool Initialize(uint16 index) override;
    void Quit() override;
    void exchangeMessages() override;

    void setLastArticle(const char* group, uint64 number) override;
    bool getLastArticle(const char* group, uint64* number) override;

    void logSendingMessages(uint32 count) override;
    void logSendingMessagesDone() override;
    void logReceivingMessages(uint32 groups) override;
    void logReceivingMessagesDone() override;
    void logReceivingGroup(const char* group, uint32 first, uint32 last, uint32 lastSeen) override;
    void logReceivingGroupDone(const char* group) override;
    void logArticleTooBig(const char* group, uint64 number) override;
    void logConnecting() override;
    void logConnectingDone(bool ok) override;
    void logOpeningSession() override;
    void logOpeningSessionDone(bool ok) override;
    void logSendingMessage(const mMessage822* message) override;
    void logSendingMessageDone(const mMessage822* message, bool ok) override;
    void logSendingMessageInProgress(const mMessage822* message, uint32 sent,
                                     uint32 total) override;
    void logReceivingMessage(const mMessage822* message, uint32 number) override;
    void logReceivingMessageDone(const mMessage822* message, bool ok) override;
    void logReceivingMessageInProgress(const mMessage822* message, uint32 bytes) override;

    // The state file's name for a host and port.
    static std::string stateFileName(const char* host, uint16 port);

private:
    // Finds the state file or makes an empty one; false when it cannot be used.
    bool openStateFile();
    void reportUnusableState();
    void showStep(const char* action);
    void log(const char* level, const char* format, const char* first, const char* second = NULL);

    uint8 saveCounter;
    ServerSettingsWrapper* stateWrapper; // a looper, ended by quitting it
    bool stateUsable;
    bool ready;
    Settings* settings;            // one use held from Initialize to the destructor
    ServerSettings* writableState; // while an exchange runs
    const Configuration* configuration;
    std::unique_ptr<ClientPanel> panel;
    Logger* logger;
    std::string stateName;
    uint32 messagesToProcess;
    uint32 messagesProcessed;
    uint32 totalMessagesSent;
    uint32 totalMessagesReceived;
    uint32 groupsToReceive;
    uint32 groupsReceived;
    uint32 lastArticleShown;
};
