// The NNTP client dialogue: connection with greeting and reader mode, authentication, posting,
// group selection, stepping and article retrieval with dot handling and a size bound.
#include "npNNTPClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "mMessage822.h"
#include "ncStaleSession.h"
#include "sReply.h"
#include "sSocket.h"
#include "sString.h"

namespace {

// Lines are held without their CR LF, so both size bounds add these two bytes.
constexpr uint64 kLineEndLength = 2;
constexpr int kCodeDigits = 3;
// The reply text starts after the code and its blank.
constexpr size_t kTextOffset = 4;

using Line = sReply::Line;

// The next blank-separated word of *text as an unsigned decimal; false when there is none or
// it is not one.
bool takeNumber(char** text, uint64* value) {
    return sReply::readNumber(sString::splitString(*text, " ", text), value);
}

// A CR or LF inside a group name would end the command early and send the rest as another one. The
// bytes are compared as unsigned, because with a signed char those from 0x80 up, as in UTF-8
// names, would be negative and count as below 0x20.
bool hasControlCharacter(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != '\0'; c++) {
        if (*c < 0x20 || *c == 0x7f)
            return true;
    }
    return false;
}

} // namespace

npNNTPClient::Configuration::Configuration()
    : host(NULL), userName(NULL), password(NULL), port(119), autoConnect(true) {}

npNNTPClient::Configuration::~Configuration() {
    delete[] host;
    delete[] userName;
    // Overwritten before it is released. Unlike delete[], strlen can't take NULL, hence the test.
    if (password != NULL) {
        memset(password, 0, strlen(password));
        delete[] password;
    }
}

// Until SetConfiguration supplies a configuration, operations that need one return 1004 without
// touching the socket.
npNNTPClient::npNNTPClient() : npNNTPClient(NULL) {}

// replyText starts as an owned empty string, so setReply and the destructor can free it without a
// special case and the description can be read before any reply.
npNNTPClient::npNNTPClient(const Configuration* configuration)
    : configuration(configuration), replyCode(0), replyText(sString::duplicateString("")),
      sessionOpen(false), articleTooBig(false) {}

npNNTPClient::~npNNTPClient() {
    delete[] replyText;
}

void npNNTPClient::SendingInProgress(const mMessage822* message, uint32 sent, uint32 total) {
    logSendingMessageInProgress(message, sent, total);
}

void npNNTPClient::logConnecting() {}
void npNNTPClient::logConnectingDone(bool) {}
void npNNTPClient::logOpeningSession() {}
void npNNTPClient::logOpeningSessionDone(bool) {}
void npNNTPClient::logSendingMessage(const mMessage822*) {}
void npNNTPClient::logSendingMessageDone(const mMessage822*, bool) {}
void npNNTPClient::logSendingMessageInProgress(const mMessage822*, uint32, uint32) {}
void npNNTPClient::logReceivingMessage(const mMessage822*, uint32) {}
void npNNTPClient::logReceivingMessageDone(const mMessage822*, bool) {}
void npNNTPClient::logReceivingMessageInProgress(const mMessage822*, uint32) {}
void npNNTPClient::logIgnoringMessage() {}
void npNNTPClient::logIgnoringMessageDone(bool) {}

bool npNNTPClient::SetConfiguration(const Configuration* newConfiguration) {
    configuration = newConfiguration;
    return true;
}

int16 npNNTPClient::GetProtocolStatus() const {
    return replyCode;
}

const char* npNNTPClient::GetProtocolStatusDescription() const {
    return replyText;
}

bool npNNTPClient::lastArticleTooBig() const {
    return articleTooBig;
}

// The old text is freed before the new one is copied, so text must not point into replyText.
// OpenConnection saves the greeting in a copy of its own for this reason.
void npNNTPClient::setReply(int16 code, const char* text) {
    replyCode = code;
    delete[] replyText;
    replyText = sString::duplicateString(text);
}

// True means that a line arrived, not that it was a proper reply; a malformed one shows only as
// code 500.
bool npNNTPClient::getAnswer(sSocket* socket) {
    Line line = sReply::readWholeLine(socket);
    if (!line) {
        setReply(lostCode, "Connection lost");
        return false;
    }
    // "200 ready" gives "ready", while "200" and "200 " give an empty text. The length test keeps
    // the pointer inside short lines.
    const char* text = strlen(line.get()) > kTextOffset ? line.get() + kTextOffset : "";
    bool wellFormed = true;
    int16 code = 0;
    // Stops at the first character that isn't a digit, so a short line such as "20" is not read
    // past its terminator.
    for (int i = 0; i < kCodeDigits && wellFormed; i++) {
        wellFormed = line[i] >= '0' && line[i] <= '9';
        if (wellFormed)
            code = static_cast<int16>(code * 10 + (line[i] - '0'));
    }
    // The fourth character is looked at only after three digits were found. "2000 x" fails here
    // and becomes 500 instead of 200.
    wellFormed = wellFormed && (line[kCodeDigits] == '\0' || line[kCodeDigits] == ' ');
    setReply(wellFormed ? code : lostCode, text);
    return true;
}

// The intermediate codes 340 and 381 lie outside this range, so SendMessage and OpenSession
// compare replyCode themselves.
bool npNNTPClient::isPositive() const {
    return replyCode >= firstPositiveCode && replyCode <= lastPositiveCode;
}

int npNNTPClient::command(sSocket* socket, const char* text) {
    if (!socket->writeLine(text)) {
        setReply(lostCode, "Connection lost");
        return brokenExchange;
    }
    if (!getAnswer(socket))
        return brokenExchange;
    return isPositive() ? 0 : refused;
}

void npNNTPClient::dropIfStale(sSocket* socket) {
    // Whatever the server said is its last word on this session.
    std::string line;
    if (!ncStaleSession::dropIfEnded(socket, &line))
        return;
    // The server's parting words replace the last reply. Clearing the session flag makes
    // OpenSession log in again on the new connection.
    setReply(lostCode, line.size() > kTextOffset ? line.c_str() + kTextOffset : "");
    sessionOpen = false;
}

int npNNTPClient::OpenConnection(sSocket* socket) {
    if (configuration == NULL)
        return noConfiguration;
    // Must come before validateSocket, or a connection the server has already ended could pass as
    // connected.
    dropIfStale(socket);
    if (socket->validateSocket())
        return alreadyConnected;
    if (configuration->host == NULL)
        return incompleteConfiguration;
    logConnecting();
    // A login belongs to one connection, so a flag left over from an earlier one must not carry
    // over to this one.
    sessionOpen = false;
    if (!socket->connectActive(configuration->host, configuration->port)) {
        logConnectingDone(false);
        return connectFailed;
    }
    if (!getAnswer(socket)) {
        // A connection without a greeting is dropped, so the next attempt starts afresh instead of
        // taking it for an open one. The same holds when MODE READER gets no reply.
        socket->dropConnection();
        logConnectingDone(false);
        return refused;
    }
    // A server that tells feeds from readers takes reader commands only after this; one that
    // only reads answers it one way or another, and the reply changes nothing.
    int16 greetingCode = replyCode;
    // A copy is needed, since the next getAnswer frees replyText.
    Line greetingText(sString::duplicateString(replyText));
    if (!socket->writeLine("MODE READER") || !getAnswer(socket)) {
        socket->dropConnection();
        logConnectingDone(false);
        return refused;
    }
    // Puts the greeting back, so the protocol status after connecting is the greeting and not the
    // reply to MODE READER.
    setReply(greetingCode, greetingText.get());
    logConnectingDone(true);
    return 0;
}

int npNNTPClient::OpenSession(sSocket* socket) {
    if (configuration == NULL)
        return noConfiguration;
    if (configuration->autoConnect) {
        int connected = OpenConnection(socket);
        // Already connected is 1 and passes here; only results above 999 stop the operation.
        if (connected > failureAbove)
            return connected;
    }
    if (sessionOpen)
        return 0;
    logOpeningSession();
    if (configuration->userName != NULL) {
        if (configuration->password == NULL) {
            logOpeningSessionDone(false);
            return incompleteConfiguration;
        }
        std::string user = std::string("AUTHINFO USER ") + configuration->userName;
        int result = command(socket, user.c_str());
        // A 381 reply makes command return 1007, which the result of AUTHINFO PASS then replaces.
        // A server that accepts the name alone with a 2xx reply leaves result at 0, and no
        // password is sent.
        if (result != brokenExchange && replyCode == passwordWantedCode) {
            std::string pass = std::string("AUTHINFO PASS ") + configuration->password;
            result = command(socket, pass.c_str());
            // Overwrites the command line, which holds the password, before its memory is
            // released.
            std::fill(pass.begin(), pass.end(), '\0');
        }
        // sessionOpen stays false while the connection stays up, so the next operation that opens
        // the session tries the login again.
        if (result != 0) {
            logOpeningSessionDone(false);
            return result;
        }
    }
    sessionOpen = true;
    logOpeningSessionDone(true);
    return 0;
}

// Without autoConnect nothing is opened or checked here: the caller must have opened the
// connection and session, and a dead socket shows only when the command fails.
int npNNTPClient::startOperation(sSocket* socket) {
    if (configuration == NULL)
        return noConfiguration;
    if (configuration->autoConnect)
        return OpenSession(socket);
    return 0;
}

int npNNTPClient::SendMessage(sSocket* socket, mMessage822* message) {
    int started = startOperation(socket);
    if (started > failureAbove)
        return started;
    logSendingMessage(message);
    // The invitation to send is not a positive reply: only its code tells.
    int result = command(socket, "POST");
    // command judges by the 2xx range, so its verdict is turned round here: 340 comes back as 1007
    // and becomes 0, while a 240 at this point comes back as 0 and becomes 1007.
    if (result != brokenExchange && replyCode != sendArticleCode)
        result = refused;
    else if (result != brokenExchange)
        result = 0;
    if (result != 0) {
        logSendingMessageDone(message, false);
        return result;
    }
    // A failed send shows as a missing final reply.
    message->SendMessage(socket, 0, this);
    if (!getAnswer(socket)) {
        logSendingMessageDone(message, false);
        return brokenExchange;
    }
    // This is the second reply of the posting: the first invited the article, this one tells
    // whether the server took it.
    bool positive = isPositive();
    logSendingMessageDone(message, positive);
    return positive ? 0 : refused;
}

int npNNTPClient::ChangeGroup(sSocket* socket, const char* group, uint64* count, uint64* first,
                              uint64* last) {
    int started = startOperation(socket);
    if (started > failureAbove)
        return started;
    std::string line = std::string("GROUP ") + (group != NULL ? group : "");
    // "GROUP " takes 6 bytes and the line end 2, so a name of 504 bytes just fits into 512 and one
    // of 505 is rejected.
    if (group == NULL || hasControlCharacter(group) ||
        line.size() + kLineEndLength > maxCommandLength) {
        setReply(lostCode, "Invalid group name");
        return brokenExchange;
    }
    if (!socket->writeLine(line.c_str())) {
        setReply(lostCode, "Invalid answer");
        return brokenExchange;
    }
    if (!getAnswer(socket) || !isPositive())
        return refused;
    // Works on a copy, so the status text stays as the server sent it. "211 40 101 140 misc.test"
    // gives count 40, first 101 and last 140; the name after them is not read. The caller's
    // variables are set only once all three numbers have been read.
    std::string words = replyText;
    char* rest = words.data();
    uint64 numbers[3];
    for (uint64& number : numbers) {
        if (!takeNumber(&rest, &number)) {
            setReply(lostCode, "Invalid answer");
            return brokenExchange;
        }
    }
    *count = numbers[0];
    *first = numbers[1];
    *last = numbers[2];
    return 0;
}

int npNNTPClient::GetNextMessageNumber(sSocket* socket, uint64* number) {
    int started = startOperation(socket);
    if (started > failureAbove)
        return started;
    int result = command(socket, "NEXT");
    if (result != 0)
        return result;
    // In "223 3021 <id@host>" the number is the first word of the text; the message ID after it is
    // ignored.
    std::string words = replyText;
    char* rest = words.data();
    if (!takeNumber(&rest, number)) {
        setReply(lostCode, "Invalid answer");
        return brokenExchange;
    }
    return 0;
}

// A line starting with a dot was sent with an extra one. The end test comes before the dot is
// removed, so ".." is the text line "." and not the end of the article.
int npNNTPClient::readArticle(sSocket* socket, mMessage822* message) {
    uint64 received = 0;
    for (;;) {
        Line line = sReply::readWholeLine(socket);
        if (!line) {
            setReply(lostCode, "Connection lost");
            return brokenExchange;
        }
        if (strcmp(line.get(), ".") == 0)
            return 0;
        const char* text = line[0] == '.' ? line.get() + 1 : line.get();
        received += strlen(text) + kLineEndLength;
        // Tested before AddLine, so the line that passes the bound isn't added. An article of
        // exactly maxArticleSize still gets through.
        if (received > maxArticleSize) {
            // The rest would be taken for replies: this session cannot go on.
            articleTooBig = true;
            socket->dropConnection();
            sessionOpen = false;
            setReply(lostCode, "Article too big");
            return brokenExchange;
        }
        // The size is at most 64 MiB here, so the cast to 32 bits loses nothing.
        if (message != NULL) {
            message->AddLine(text);
            logReceivingMessageInProgress(message, static_cast<uint32>(received));
        }
    }
}

int npNNTPClient::ReceiveMessage(sSocket* socket, uint64 number, mMessage822* message) {
    // Cleared before startOperation, so a failure to connect can't be mistaken for the oversized
    // article of an earlier call.
    articleTooBig = false;
    int started = startOperation(socket);
    if (started > failureAbove)
        return started;
    logReceivingMessage(message, static_cast<uint32>(number));
    // "ARTICLE " and the 20 digits of the largest 64-bit number need 29 bytes with the terminator.
    char line[40];
    snprintf(line, sizeof line, "ARTICLE %llu", static_cast<unsigned long long>(number));
    int result = command(socket, line);
    if (result == 0)
        result = readArticle(socket, message);
    logReceivingMessageDone(message, result == 0);
    return result;
}

// The article is read to its end although nobody wants it, because any line left behind would be
// taken for the reply to the next command.
int npNNTPClient::IgnoreMessage(sSocket* socket, uint64 number) {
    articleTooBig = false;
    int started = startOperation(socket);
    if (started > failureAbove)
        return started;
    logIgnoringMessage();
    char line[40];
    snprintf(line, sizeof line, "ARTICLE %llu", static_cast<unsigned long long>(number));
    int result = command(socket, line);
    if (result == 0)
        result = readArticle(socket, NULL);
    logIgnoringMessageDone(result == 0);
    return result;
}

bool npNNTPClient::CloseSession(sSocket* socket) {
    sessionOpen = false;
    return socket->writeLine("QUIT");
}

void npNNTPClient::CloseConnection(sSocket* socket) {
    // Leaves sessionOpen as it is; OpenConnection clears it before it connects again.
    socket->dropConnection();
}
