// One mailbox of the mail fetching client as the program shows it: the exchange controller
// with its status panel, its lines on standard output and its log entries.
#pragma once

#include <memory>

#include "ShellClient.h"
#include "ncPOP3Client.h"

class ClientPanel;
class Logger;
class Settings;

// Every hook does nothing before Initialize succeeded. Standard output first, then the
// panel, when there is one (template "POP3Client" in the main window's "MainGroup"). The
// message identifier shown is the first part of the message's first "Message-ID" header.
// Passwords are never printed, logged or shown.
class POP3Client : public ncPOP3Client {
public:
    class Configuration : public ncPOP3Client::Configuration {};

    POP3Client();
    ~POP3Client() override;

    bool Initialize(uint16 index) override;
    void Quit() override;

    void logExchangingMessages() override;
    void logExchangingMessagesDone() override;
    void logNumberOfNewMessages(uint32 count) override;
    void logMessageTooBig(uint64 number, uint64 size) override;
    void logConnecting() override;
    void logConnectingDone(bool ok) override;
    void logOpeningSession() override;
    void logOpeningSessionDone(bool ok) override;
    void logReceivingMessage(const mMessage822* message) override;
    void logReceivingMessageDone(const mMessage822* message, bool ok) override;
    void logReceivingMessageInProgress(const mMessage822* message, uint32 received,
                                       uint32 total) override;
    void logDeletingMessage() override;
    void logDeletingMessageDone(bool ok) override;
    void logClosingSessionDone(bool ok) override;

private:
    // "Action" and "State" (the layer's status description), under one lock.
    void showStep(const char* action);
    void log(const char* level, const char* format, const char* first, const char* second = NULL);

    bool initialized;
    Settings* settings; // one use held from Initialize to the destructor
    const Configuration* configuration;
    std::unique_ptr<ClientPanel> panel;
    Logger* logger;
    uint32 messagesToReceive;
    uint32 messagesReceived;
    uint32 totalMessagesReceived;
};
