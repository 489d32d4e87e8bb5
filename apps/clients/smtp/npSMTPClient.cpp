// The SMTP protocol layer.
#include "npSMTPClient.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "mMessage822Support.h"
#include "ncStaleSession.h"
#include "sSocket.h"
#include "sSocketSupport.h"
#include "sString.h"

npSMTPClient::Configuration::Configuration() {}

npSMTPClient::Configuration::~Configuration() {
    delete[] address;
    delete[] domainName;
}

npSMTPClient::npSMTPClient() {}

npSMTPClient::npSMTPClient(const Configuration* configuration) : configuration(configuration) {}

npSMTPClient::~npSMTPClient() {}

// Reached through the callback pointer that sendEnvelopeAndData passes along with the message
// text.
void npSMTPClient::SendingInProgress(const mMessage822* message, uint32 sent, uint32 total) {
    logSendingMessageInProgress(message, sent, total);
}

void npSMTPClient::logConnecting() {}
void npSMTPClient::logConnectingDone(bool) {}
void npSMTPClient::logOpeningSession() {}
void npSMTPClient::logOpeningSessionDone(bool) {}
void npSMTPClient::logSendingMessage(const mMessage822*) {}
void npSMTPClient::logSendingMessageDone(const mMessage822*, bool) {}
void npSMTPClient::logSendingMessageInProgress(const mMessage822*, uint32, uint32) {}
void npSMTPClient::logInvalidRecipient(const mMessage822*, const char*) {}

// Only the pointer is kept, so the record must stay alive as long as operations may use it.
bool npSMTPClient::SetConfiguration(const Configuration* newConfiguration) {
    configuration = newConfiguration;
    return true;
}

int16 npSMTPClient::GetProtocolStatus() const {
    return replyCode;
}

// The pointer goes into replyText and is good only until the next reply is read or forgotten.
const char* npSMTPClient::GetProtocolStatusDescription() const {
    return replyText.c_str();
}

void npSMTPClient::forgetReply() {
    replyCode = kInvalidCode;
    replyText.clear();
}

// The 2xx range only, so the 354 that answers DATA is not positive and is compared on its own.
bool npSMTPClient::isPositive() const {
    return replyCode >= 200 && replyCode <= 299;
}

// Reads lines until one is final. "250-first" then "250 done" gives code 250 and text "done"; the
// codes of continuation lines are checked for digits but not compared with the final one.
bool npSMTPClient::getAnswer(sSocket* socket) {
    size_t bytes = 0;
    for (int lines = 1; lines <= kMaxReplyLines; lines++) {
        std::unique_ptr<char[]> line(socket->readLine());
        // A line cut short by a time-out or a close is no line.
        if (!line || socket->getError() != 0)
            break;
        const size_t length = strlen(line.get());
        bytes += length;
        // The length test comes before the digit tests and also makes line[3] readable: for a bare
        // "250" it is the terminating zero.
        if (bytes > kMaxReplyBytes || length < 3 || !isdigit(static_cast<unsigned char>(line[0])) ||
            !isdigit(static_cast<unsigned char>(line[1])) ||
            !isdigit(static_cast<unsigned char>(line[2])))
            break;
        const char separator = line[3];
        if (separator == '-')
            continue;
        if (separator != ' ' && separator != '\0')
            break;
        replyCode =
            static_cast<int16>((line[0] - '0') * 100 + (line[1] - '0') * 10 + line[2] - '0');
        replyText = separator == ' ' ? line.get() + 4 : "";
        return true;
    }
    // Out of step with the server: the next operation starts on a fresh session.
    forgetReply();
    // After a bad reply, later lines could be taken for the answer to another command, so the
    // connection cannot be used further.
    socket->dropConnection();
    return false;
}

bool npSMTPClient::writeCommand(sSocket* socket, const std::string& command) {
    if (socket->writeLine(command.c_str()))
        return true;
    socket->dropConnection();
    return false;
}

int32 npSMTPClient::OpenConnection(sSocket* socket) {
    if (configuration == nullptr)
        return kNoConfiguration;
    // A session the server ended while idle is made anew.
    ncStaleSession::dropIfEnded(socket);
    // Returns with sessionOpen untouched, so a session already greeted on this connection is
    // reused without a second HELO.
    if (socket->validateSocket())
        return kAlreadyConnected;
    if (configuration->address == nullptr)
        return kNoAddress;
    logConnecting();
    // Cleared before connecting because a new connection starts with a greeting that OpenSession
    // has to read.
    sessionOpen = false;
    const bool connected = socket->connectActive(configuration->address, configuration->port);
    logConnectingDone(connected);
    return connected ? kSuccess : kNoConnection;
}

int32 npSMTPClient::OpenSession(sSocket* socket) {
    if (configuration == nullptr)
        return kNoConfiguration;
    if (configuration->autoConnect) {
        int32 result = OpenConnection(socket);
        // Only codes above 999 stop here; both a new connection and kAlreadyConnected (1) go on.
        if (result > 999)
            return result;
    }
    if (sessionOpen)
        return kSuccess;
    logOpeningSession();
    int32 result = kSuccess;
    // Owns the looked-up name while domain points into it, so it must live until HELO is written.
    std::unique_ptr<char[]> localName;
    const char* domain = configuration->domainName;
    // The server speaks first: its greeting is read before anything is written.
    if (!getAnswer(socket)) {
        result = kNoReply;
    } else if (!isPositive()) {
        result = kRefused;
    } else {
        if (domain == nullptr) {
            localName.reset(sSocketSupport::getLocalDomainName());
            domain = localName.get();
        }
        if (domain == nullptr)
            result = kNoDomainName;
        else if (!writeCommand(socket, std::string("HELO ") + domain) || !getAnswer(socket))
            result = kNoReply;
        else if (!isPositive())
            result = kRefused;
    }
    if (result == kRefused) {
        // The server waits for nothing more of this connection's start.
        socket->dropConnection();
    }
    // Every failure after logOpeningSession passes here, so the hook pair is always completed.
    if (result != kSuccess) {
        logOpeningSessionDone(false);
        return result;
    }
    sessionOpen = true;
    logOpeningSessionDone(true);
    return kSuccess;
}

// Angle brackets would end the path in MAIL or RCPT early, and a line break would start another
// command. An empty string passes, so callers test for that themselves.
bool npSMTPClient::isUsableAddress(const std::string& address) {
    for (unsigned char c : address) {
        if (c < 0x20 || c == 0x7f || c == '<' || c == '>')
            return false;
    }
    return true;
}

std::string npSMTPClient::senderOf(const mMessage822* message) {
    const char* from = message->GetHeaderContent("From", 0);
    if (from == nullptr)
        return "none";
    // The first mailbox: up to the first comma outside double quotes.
    std::string first;
    bool quoted = false;
    for (const char* c = from; *c != '\0'; c++) {
        if (*c == '"')
            quoted = !quoted;
        else if (*c == ',' && !quoted)
            break;
        first += *c;
    }
    std::unique_ptr<char[]> address(mMessage822Support::extractAddress(first.c_str()));
    if (!address || address[0] == '\0' || !isUsableAddress(address.get()))
        return "none";
    return address.get();
}

std::vector<std::string> npSMTPClient::recipientsOf(const mMessage822* message) {
    std::vector<std::string> recipients;
    // A null recipient ends the list, whereas an empty one is only skipped.
    for (uint32 index = 0; const char* recipient = message->GetRecipient(index); index++) {
        if (recipient[0] == '\0')
            continue;
        if (!isUsableAddress(recipient)) {
            logInvalidRecipient(message, recipient);
            continue;
        }
        recipients.push_back(recipient);
    }
    return recipients;
}

// Reading the RSET reply overwrites replyCode and replyText, so the refusal is saved first and put
// back afterwards.
void npSMTPClient::resetTransaction(sSocket* socket) {
    const int16 failedCode = replyCode;
    const std::string failedText = replyText;
    // A failed write or an invalid reply has already dropped the connection inside the helpers;
    // only a valid but non-positive reply is left to handle here.
    if (socket->isConnected() && writeCommand(socket, "RSET") && getAnswer(socket) && !isPositive())
        socket->dropConnection();
    replyCode = failedCode;
    replyText = failedText;
}

// Success means only that DATA was accepted and the text handed over. Whether the server took the
// message is decided by the reply SendMessage reads next.
int32 npSMTPClient::sendEnvelopeAndData(sSocket* socket, mMessage822* message,
                                        const std::vector<std::string>& recipients) {
    // MAIL: nothing to reset when it is refused.
    if (!writeCommand(socket, "MAIL FROM:<" + senderOf(message) + ">") || !getAnswer(socket))
        return kNoReply;
    if (!isPositive())
        return kRefused;
    // RCPT for each recipient; one refused fails the message.
    for (const std::string& recipient : recipients) {
        if (!writeCommand(socket, "RCPT TO:<" + recipient + ">"))
            return kRecipientNotWritten;
        if (!getAnswer(socket))
            return kNoReply;
        // Refusing one recipient ends the loop before DATA, so the recipients accepted earlier get
        // nothing either.
        if (!isPositive()) {
            resetTransaction(socket);
            return kRefused;
        }
    }
    if (!writeCommand(socket, "DATA") || !getAnswer(socket))
        return kNoReply;
    // Exactly 354 is required; even a 250 here counts as a refusal, and no text is sent.
    if (replyCode != kStartInput) {
        resetTransaction(socket);
        return kRefused;
    }
    // A failed write shows as a missing final reply.
    message->SendMessage(socket, 0, this);
    return kSuccess;
}

// Failures up to the session return before logSendingMessage, so neither sending hook is called
// for them.
int32 npSMTPClient::SendMessage(sSocket* socket, mMessage822* message) {
    if (configuration == nullptr)
        return kNoConfiguration;
    if (configuration->autoConnect) {
        int32 opened = OpenSession(socket);
        if (opened > 999)
            return opened;
    }
    logSendingMessage(message);
    const std::vector<std::string> recipients = recipientsOf(message);
    // With no usable recipient the envelope is never started, so there is no transaction to reset.
    int32 result =
        recipients.empty() ? kNoRecipient : sendEnvelopeAndData(socket, message, recipients);
    if (result == kSuccess) {
        // Read only after success above; after a failure no final reply is due, and waiting for
        // one would run into the time-out.
        if (!getAnswer(socket)) {
            result = kNoReply;
        } else if (!isPositive()) {
            resetTransaction(socket);
            result = kRefused;
        }
    }
    logSendingMessageDone(message, result == kSuccess);
    return result;
}

bool npSMTPClient::CloseSession(sSocket* socket) {
    // Cleared before the write, so the session counts as closed even when QUIT cannot be written.
    sessionOpen = false;
    return socket->writeLine("QUIT");
}

// Leaves sessionOpen as it is; OpenConnection clears it before connecting anew.
void npSMTPClient::CloseConnection(sSocket* socket) {
    socket->dropConnection();
}
