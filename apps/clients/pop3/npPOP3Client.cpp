// The POP3 client dialogue: connect and log in, mailbox status, listing, retrieval with dot
// handling and a size bound, deletion and the end of the session.
#include "npPOP3Client.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "mMessage822.h"
#include "sReply.h"
#include "sSocket.h"
#include "sSocketSupport.h"
#include "sString.h"

namespace {

// A message line's length counts its CR LF as well.
constexpr uint64 kLineEndLength = 2;

using Line = sReply::Line;

} // namespace

npPOP3Client::Configuration::Configuration()
    : userName(NULL), password(NULL), serverAddress(NULL), domainName(NULL), port(110),
      autoConnect(true) {}

npPOP3Client::Configuration::~Configuration() {
    // The strings are owned and must come from new[]; a literal must never be assigned to these
    // fields.
    delete[] userName;
    if (password != NULL) {
        // A password does not linger in freed memory.
        memset(password, 0, strlen(password));
        delete[] password;
    }
    delete[] serverAddress;
    delete[] domainName;
}

npPOP3Client::npPOP3Client() : npPOP3Client(NULL) {}

// The configuration is borrowed and must outlive this object or be replaced through
// SetConfiguration. The description starts as an empty string, so it can be printed before any
// reply came.
npPOP3Client::npPOP3Client(const Configuration* configuration)
    : configuration(configuration), statusDescription(sString::duplicateString("")),
      sessionOpen(false), messageTooBig(false), listedSize(0), remoteHost(NULL), localHost(NULL) {}

npPOP3Client::~npPOP3Client() {
    delete[] statusDescription;
    delete[] remoteHost;
    delete[] localHost;
}

void npPOP3Client::ReceivingInProgress(const mMessage822* message, uint32 received, uint32 total) {
    logReceivingMessageInProgress(message, received, total);
}

void npPOP3Client::logConnecting() {}
void npPOP3Client::logConnectingDone(bool) {}
void npPOP3Client::logOpeningSession() {}
void npPOP3Client::logOpeningSessionDone(bool) {}
void npPOP3Client::logReceivingMessage(const mMessage822*) {}
void npPOP3Client::logReceivingMessageDone(const mMessage822*, bool) {}
void npPOP3Client::logReceivingMessageInProgress(const mMessage822*, uint32, uint32) {}
void npPOP3Client::logDeletingMessage() {}
void npPOP3Client::logDeletingMessageDone(bool) {}
void npPOP3Client::logClosingSessionDone(bool) {}

bool npPOP3Client::SetConfiguration(const Configuration* newConfiguration) {
    configuration = newConfiguration;
    return true;
}

// Tells a message skipped for its size from other failures, because ReceiveMessage returns
// brokenExchange for both. It holds until the next ReceiveMessage.
bool npPOP3Client::lastMessageTooBig() const {
    return messageTooBig;
}

uint64 npPOP3Client::lastListedSize() const {
    return listedSize;
}

// The pointer is valid only until the next reply is read, as setDescription frees the old text.
char* npPOP3Client::GetProtocolStatusDescription() const {
    return statusDescription;
}

void npPOP3Client::setDescription(const char* text) {
    // The text must not point into the current description, which is freed before the copy.
    delete[] statusDescription;
    statusDescription = sString::duplicateString(text);
}

// False means either a negative reply or none at all; callers that must tell them apart use
// readAnswer.
bool npPOP3Client::getAnswer(sSocket* socket) {
    bool positive = false;
    return readAnswer(socket, &positive) && positive;
}

bool npPOP3Client::readAnswer(sSocket* socket, bool* positive) {
    Line line = sReply::readWholeLine(socket);
    if (!line)
        return false;
    // The sign is left out of the description: "+OK ready" becomes "OK ready". An empty line gives
    // an empty description and counts as negative. If no line came, the previous description
    // stays.
    setDescription(line[0] != '\0' ? line.get() + 1 : "");
    *positive = line[0] == '+';
    return true;
}

int npPOP3Client::OpenConnection(sSocket* socket) {
    if (configuration == NULL)
        return noConfiguration;
    // With autoConnect each operation passes through here, so a live connection returns before
    // anything is logged or reset.
    if (socket->validateSocket())
        return alreadyConnected;
    if (configuration->serverAddress == NULL)
        return noServerAddress;
    logConnecting();
    // A new connection needs a new login, whatever the previous one had reached.
    sessionOpen = false;
    // A new connection may lead elsewhere: its trace hosts are learned anew.
    delete[] remoteHost;
    remoteHost = NULL;
    delete[] localHost;
    localHost = NULL;
    if (!socket->connectActive(configuration->serverAddress, configuration->port)) {
        logConnectingDone(false);
        return connectFailed;
    }
    logConnectingDone(true);
    return 0;
}

int npPOP3Client::OpenSession(sSocket* socket) {
    if (configuration == NULL)
        return noConfiguration;
    if (configuration->autoConnect) {
        int connected = OpenConnection(socket);
        // alreadyConnected must not lie above failureAbove, or each operation on a live connection
        // would end here.
        if (connected > failureAbove)
            return connected;
    }
    // Tested after OpenConnection, which clears the flag when it has to connect anew; testing it
    // earlier would skip the login on the new connection.
    if (sessionOpen)
        return 0;
    logOpeningSession();
    // A POP3 server speaks first, so its greeting must be read before USER is sent. Otherwise each
    // later reply would be matched to the wrong command.
    if (!getAnswer(socket)) {
        logOpeningSessionDone(false);
        return refused;
    }
    // Neither command's text is ever shown: the password goes out only in this write.
    struct Login {
        const char* command;
        const char* value;
    };
    const Login steps[] = {{"USER ", configuration->userName}, {"PASS ", configuration->password}};
    for (const Login& step : steps) {
        std::string command = std::string(step.command) + (step.value != NULL ? step.value : "");
        bool written = socket->writeLine(command.c_str());
        std::fill(command.begin(), command.end(), '\0');
        if (!written) {
            logOpeningSessionDone(false);
            return brokenExchange;
        }
        if (!getAnswer(socket)) {
            logOpeningSessionDone(false);
            return refused;
        }
    }
    sessionOpen = true;
    logOpeningSessionDone(true);
    return 0;
}

// Brings the session to the point where a command can be sent. With autoConnect it connects and
// logs in if needed; without it the caller must have called OpenSession already, as nothing is
// checked here.
int npPOP3Client::startOperation(sSocket* socket) {
    if (configuration == NULL)
        return noConfiguration;
    if (configuration->autoConnect)
        return OpenSession(socket);
    return 0;
}

// Sends a command and splits a reply such as "+OK 2 320" into the numbers "2" and "320". Both
// point into the reply line, which passes to the caller through line and must be freed with
// delete[] after the numbers were read. A missing or negative reply returns false with line NULL.
// The status description is not changed.
bool npPOP3Client::numberedReply(sSocket* socket, const char* command, char** firstNumber,
                                 char** secondNumber, char** line) {
    *line = NULL;
    if (!socket->writeLine(command))
        return false;
    Line reply = sReply::readWholeLine(socket);
    if (!reply)
        return false;
    char* rest = NULL;
    char* status = sString::splitString(reply.get(), " ", &rest);
    if (status == NULL || status[0] != '+')
        return false;
    *firstNumber = sString::splitString(rest, " ", &rest);
    *secondNumber = sString::splitString(rest, " ", &rest);
    *line = reply.release();
    return true;
}

int npPOP3Client::GetMailboxStatus(sSocket* socket, uint64* count, uint64* size) {
    int started = startOperation(socket);
    if (started > failureAbove)
        return started;
    char* countText = NULL;
    char* sizeText = NULL;
    char* held = NULL;
    if (!numberedReply(socket, "STAT", &countText, &sizeText, &held))
        return brokenExchange;
    // Takes ownership at once, so each return below frees the reply that countText and sizeText
    // point into.
    Line line(held);
    uint64 readCount;
    // The count is required, as the caller's loop depends on it, while an unreadable size only
    // becomes 0. The output values are written on success only.
    if (!sReply::readNumber(countText, &readCount))
        return brokenExchange;
    uint64 readSize = 0;
    if (!sReply::readNumber(sizeText, &readSize))
        readSize = 0;
    *count = readCount;
    *size = readSize;
    return 0;
}

int npPOP3Client::GetMessageListing(sSocket* socket, uint64 number, uint64* size) {
    int started = startOperation(socket);
    if (started > failureAbove)
        return started;
    // "LIST " with the longest 64-bit number and the terminator takes 5 + 20 + 1 = 26 bytes.
    char command[32];
    snprintf(command, sizeof command, "LIST %llu", static_cast<unsigned long long>(number));
    char* numberText = NULL;
    char* sizeText = NULL;
    char* held = NULL;
    if (!numberedReply(socket, command, &numberText, &sizeText, &held))
        return brokenExchange;
    Line line(held);
    if (numberText == NULL)
        return brokenExchange;
    uint64 readSize = 0;
    // An unreadable size becomes 0 and so passes the size check in ReceiveMessage; the byte count
    // kept during the transfer still bounds such a message.
    if (!sReply::readNumber(sizeText, &readSize))
        readSize = 0;
    *size = readSize;
    return 0;
}

// Finds the host names for the "Received" header once per connection, since OpenConnection clears
// them. An unknown remote name is kept as an empty string, so it is not looked up again for each
// message. The configuration must be set, which startOperation has checked.
void npPOP3Client::learnTraceHosts(sSocket* socket) {
    if (remoteHost == NULL) {
        const char* remote = socket->getRemoteDomainName();
        remoteHost = sString::duplicateString(remote != NULL ? remote : "");
    }
    if (localHost == NULL) {
        localHost = configuration->domainName != NULL
                        ? sString::duplicateString(configuration->domainName)
                        : sSocketSupport::getLocalDomainName();
    }
}

int npPOP3Client::ReceiveMessage(sSocket* socket, uint64 number, mMessage822* message) {
    // Cleared before anything can fail, so that an early return does not repeat the verdict on the
    // previous message.
    messageTooBig = false;
    int started = startOperation(socket);
    if (started > failureAbove)
        return started;
    logReceivingMessage(message);
    uint64 size = 0;
    // The size is asked for before RETR, so an oversized message is never requested and the
    // session stays usable for the next one. If the listing fails, size stays 0.
    int listed = GetMessageListing(socket, number, &size);
    listedSize = size;
    messageTooBig = listed <= failureAbove && size > maxMessageSize;
    if (listed > failureAbove || messageTooBig) {
        logReceivingMessageDone(message, false);
        return messageTooBig ? brokenExchange : listed;
    }
    char command[32];
    snprintf(command, sizeof command, "RETR %llu", static_cast<unsigned long long>(number));
    if (!socket->writeLine(command)) {
        logReceivingMessageDone(message, false);
        return brokenExchange;
    }
    if (!getAnswer(socket)) {
        logReceivingMessageDone(message, false);
        return refused;
    }
    uint64 received = 0;
    for (;;) {
        Line line = sReply::readWholeLine(socket);
        if (!line) {
            logReceivingMessageDone(message, false);
            return brokenExchange;
        }
        // The end mark is tested before a leading dot is removed. A message line "." arrives as
        // ".." and becomes "." only afterwards; the other order would end the message there.
        if (strcmp(line.get(), ".") == 0)
            break;
        const char* text = line[0] == '.' ? line.get() + 1 : line.get();
        // Counted after the dot is removed: "..x" is added as ".x", 2 + 2 = 4 bytes.
        received += strlen(text) + kLineEndLength;
        // The listed size is only the server's claim, so the bytes that really arrive are bounded
        // too. messageTooBig stays false on this path, and the caller treats it as a failed
        // retrieval rather than a skipped message.
        if (received > maxMessageSize) {
            // The rest of it would follow as commands' replies: the session cannot go on.
            socket->dropConnection();
            sessionOpen = false;
            logReceivingMessageDone(message, false);
            return brokenExchange;
        }
        message->AddLine(text);
        // The casts keep the values intact only while maxMessageSize fits in 32 bits.
        logReceivingMessageInProgress(message, static_cast<uint32>(received),
                                      static_cast<uint32>(size));
    }
    learnTraceHosts(socket);
    // Added only once the message is complete, so a failed retrieval carries no such header.
    message->AddReceivedBy(remoteHost, localHost, "POP3");
    logReceivingMessageDone(message, true);
    return 0;
}

int npPOP3Client::DeleteMessage(sSocket* socket, uint64 number) {
    int started = startOperation(socket);
    if (started > failureAbove)
        return started;
    logDeletingMessage();
    char command[32];
    snprintf(command, sizeof command, "DELE %llu", static_cast<unsigned long long>(number));
    if (!socket->writeLine(command)) {
        logDeletingMessageDone(false);
        return brokenExchange;
    }
    // A missing reply also counts as refused, so the caller has to check the connection to tell
    // the two apart.
    bool positive = getAnswer(socket);
    logDeletingMessageDone(positive);
    return positive ? 0 : refused;
}

bool npPOP3Client::CloseSession(sSocket* socket) {
    // Cleared first, so the next operation logs in anew even when QUIT fails. startOperation is
    // not called here, as it could open a connection just to close it.
    sessionOpen = false;
    if (!socket->writeLine("QUIT"))
        return false;
    bool positive = false;
    if (!readAnswer(socket, &positive))
        return false;
    // Reported only when a reply was read; a connection that breaks during QUIT returns false
    // without a report.
    logClosingSessionDone(positive);
    return positive;
}

bool npPOP3Client::CloseConnection(sSocket* socket) {
    // Drops the connection without QUIT. The flag sessionOpen is not touched here; OpenConnection
    // clears it when it connects again.
    socket->dropConnection();
    return !socket->isConnected();
}
