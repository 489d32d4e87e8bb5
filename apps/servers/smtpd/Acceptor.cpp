// smtpd's session: greeting, commands, relay decision and the received message.
#include "Acceptor.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>

#include "Logger.h"
#include "MailPath.h"
#include "RelayFilter.h"
#include "Resolver.h"
#include "Settings.h"
#include "mMessage822.h"
#include "sConnection.h"
#include "sServerProcess.h"
#include "sSocket.h"
#include "sSocketSupport.h"
#include "sString.h"

namespace {

constexpr uint32 defaultTimeOut = 900;
// Counts accepted recipients of one transaction; refused ones do not use it up.
constexpr size_t mostRecipients = 100;
// With the default time-out the data deadline is 2 * 900 * 1000000 = 1800000000 microseconds, half
// an hour.
constexpr bigtime_t microsecondsPerSecond = 1000000;
// The whole data may take this many read time-outs.
constexpr bigtime_t dataTimeOuts = 2;
// Each line of the data counts with its CR LF.
constexpr uint64 lineEndLength = 2;

bool isCommand(const char* token, const char* name) {
    return strcasecmp(token, name) == 0;
}

} // namespace

// Lives on the stack of processConnection and is passed by reference through the phases, so the
// acceptor itself keeps no state of a dialogue.
struct Acceptor::Session {
    sSocket* socket;
    uint64 id;
    std::string domain;
    uint32 timeOut;
    std::string peerAddress;
    std::optional<std::string> peerName; // confirmed by a forward lookup
    const char* source = nullptr;        // owned by the settings
    // Unset means that no MAIL was accepted; an accepted empty path "<>" is stored as an empty
    // string instead.
    std::optional<std::string> sender;
    std::unique_ptr<mMessage822> message;
    size_t recipients = 0;
    bool mailGiven = false;
    bool rcptGiven = false;

    bool answer(int code, const char* text) const {
        return socket->writeLine((std::to_string(code) + " " + text).c_str());
    }
    // "<code> <domain> <text>"
    bool answerWithDomain(int code, const char* text) const {
        return socket->writeLine((std::to_string(code) + " " + domain + " " + text).c_str());
    }
    // A line that came whole, or NULL when the input ended (or was cut off) instead.
    std::unique_ptr<char[]> readWholeLine() const {
        // readLine may hand back a partial line and report an error as well. Dropping that line
        // keeps a cut-off command from being carried out and a cut-off "." from ending the data.
        std::unique_ptr<char[]> line(socket->readLine());
        if (line && socket->getError() != 0)
            line.reset();
        return line;
    }
};

Acceptor::Acceptor(Settings* settings, Logger* logger, Resolver* resolver)
    : sReportingAcceptor(logger), settings(settings), logger(logger), resolver(resolver) {}

Acceptor::~Acceptor() = default;

void Acceptor::processConnection(sConnection* connection) {
    Session session;
    session.socket = connection->getSocket();
    session.id = connection->getID();
    if (const char* configured = settings->getDomainName()) {
        session.domain = configured;
    } else {
        std::unique_ptr<char[]> local(sSocketSupport::getLocalDomainName());
        if (local)
            session.domain = local.get();
    }
    // The name is needed for the greeting, the HELO answer and the Received header, so without one
    // the session ends before anything is sent.
    if (session.domain.empty()) {
        fprintf(stderr, "No local domain name available, giving up.\n");
        printf("Done\n");
        return;
    }
    session.timeOut = sServerProcess::readTimeOut(defaultTimeOut);
    session.socket->setTimeOut(session.timeOut);
    // Copies: the socket frees its own texts when it is dropped, maybe by another thread.
    session.peerAddress = connection->getHost();
    uint32 peerNumber;
    // With lookups switched off, or without a peer number, peerName stays unset, and a relay
    // filter with a domain-name pattern can then not match. The lookup runs before the greeting,
    // so a slow resolver delays it.
    if (settings->getResolveHostNames() && session.socket->getRemoteIPNumber(peerNumber))
        session.peerName = resolver->confirmedName(peerNumber);
    session.source = settings->getSourceName();

    // The farewell is sent only after QUIT; both phases return false when the connection is lost,
    // and then there is nobody to answer.
    if (openConnection(session) && handleConnection(session))
        session.answer(221, "good bye!");
}

bool Acceptor::openConnection(Session& session) {
    session.answerWithDomain(220, "Simple Mail Transfer Service Ready");
    for (;;) {
        std::unique_ptr<char[]> line = session.readWholeLine();
        if (!line)
            return false;
        char* rest = nullptr;
        const char* command = sString::splitString(line.get(), " ", &rest);
        if (command == nullptr)
            continue;
        if (isCommand(command, "HELO") || isCommand(command, "EHLO")) {
            // The hyphen after the code marks a reply that goes on; the next line, with a blank
            // after 250, ends it.
            session.socket->writeLine("250-nice to meet you");
            session.answer(250, session.domain.c_str());
            return true;
        }
        session.answer(500, "must send HELO/EHLO first");
    }
}

// Runs before the first command, on RSET, on each accepted MAIL and after each DATA. It leaves a
// message object in place, so getRCPT can add to it without a check, and recipients of an
// abandoned transaction go with the old object.
void Acceptor::startTransaction(Session& session) {
    session.mailGiven = false;
    session.rcptGiven = false;
    session.sender.reset();
    session.recipients = 0;
    session.message = std::make_unique<mMessage822>();
}

bool Acceptor::handleConnection(Session& session) {
    startTransaction(session);
    for (;;) {
        std::unique_ptr<char[]> line = session.readWholeLine();
        if (!line)
            return false;
        char* argument = nullptr;
        const char* command = sString::splitString(line.get(), " \t\r\n", &argument);
        if (command == nullptr)
            continue;
        if (isCommand(command, "QUIT"))
            return true;
        if (isCommand(command, "RSET")) {
            startTransaction(session);
            session.answer(200, "OK");
        } else if (isCommand(command, "MAIL")) {
            std::string sender;
            // The path is parsed into a local string because startTransaction clears the session's
            // sender; the new sender and mailGiven must be set after that call. A second valid
            // MAIL thus drops the recipients given so far.
            if (getMAIL(argument, &sender)) {
                startTransaction(session);
                session.sender = sender;
                session.mailGiven = true;
                session.answer(250, "OK");
            } else {
                // A malformed MAIL closes the transaction: RCPT and DATA get 503 until a valid
                // MAIL, whatever recipients were accepted before.
                session.mailGiven = false;
                session.answer(501, "Syntax error");
            }
        } else if (isCommand(command, "RCPT")) {
            if (!session.mailGiven)
                session.answer(503, "Must send MAIL first");
            else if (getRCPT(session, argument))
                session.rcptGiven = true;
        } else if (isCommand(command, "DATA")) {
            if (!session.mailGiven)
                session.answer(503, "Must send MAIL first");
            else if (!session.rcptGiven)
                session.answer(503, "Must send RCPT first");
            else if (!receiveMessage(session))
                return false;
        } else {
            session.answer(500, "Unknown command");
        }
    }
}

bool Acceptor::getMAIL(const char* argument, std::string* sender) {
    return MailPath::parse(argument, "From:", true, sender);
}

bool Acceptor::getRCPT(Session& session, const char* argument) {
    // Checked before the argument is parsed: after 100 accepted recipients the next RCPT gets 452
    // even if malformed, and the 100 stay valid.
    if (session.recipients >= mostRecipients) {
        session.answer(452, "Too many recipients");
        return false;
    }
    std::string path;
    if (!MailPath::parse(argument, "To:", false, &path)) {
        session.answer(501, "Syntax error");
        return false;
    }
    // The filter gets the very string that is added below; changing the path between the two steps
    // would let an address be stored that no filter has allowed.
    if (!isRecipientValid(session, path.c_str())) {
        session.answer(500, "We do not relay.");
        return false;
    }
    session.message->AddRecipient(path.c_str());
    session.recipients++;
    session.answer(250, "OK");
    return true;
}

bool Acceptor::isRecipientValid(const Session& session, const char* recipient) const {
    // Without a filter nothing is relayed: an open relay is never the default.
    const char* sender = session.sender ? session.sender->c_str() : nullptr;
    const char* name = session.peerName ? session.peerName->c_str() : nullptr;
    // One matching filter is enough, while the patterns inside a filter must all hold. The order
    // of the filters does not change the result.
    for (uint32 index = 0; const Settings::RelayFilter* filter = settings->getRelayFilter(index);
         index++) {
        if (filter->isAllowed(sender, recipient, session.peerAddress.c_str(), name))
            return true;
    }
    return false;
}

bool Acceptor::receiveMessage(Session& session) {
    session.answer(354, "Ready to receive");
    logger->mailReceiveStarted(session.id);
    const DataOutcome outcome = getDATA(session);
    switch (outcome) {
    case dataComplete: {
        mMessage822& message = *session.message;
        // Without a confirmed name the trace header carries the peer's address.
        const std::string& peer = session.peerName ? *session.peerName : session.peerAddress;
        message.AddReceivedBy(peer.c_str(), session.domain.c_str(), "SMTP");
        if (session.source != nullptr)
            message.setSource(session.source);
        if (message.StoreMessageDurably())
            session.answer(250, "OK");
        else
            session.answer(451, "Storing mail failed");
        break;
    }
    case dataTooLarge:
        session.answer(552, "Message size exceeds fixed maximum message size");
        break;
    case dataWithBareLineEnds:
        session.answer(554, "Bare CR or LF in data");
        break;
    case dataLost:
        session.answer(501, "Syntax error");
        break;
    }
    // Sent for every outcome, a lost connection included, so that each start event has its stop.
    logger->mailReceiveStopped(session.id);
    startTransaction(session);
    // Refused data has been read up to its final ".", so the next line is a command again and the
    // session can go on; after lost data it cannot.
    return outcome != dataLost;
}

Acceptor::DataOutcome Acceptor::getDATA(Session& session) {
    sSocket* socket = session.socket;
    socket->setStrictLineEnds(true);
    // The deadline is a fixed point in time, so a peer that sends single lines just within the
    // line time-out cannot stretch the transfer without end.
    socket->setReadDeadline(system_time() + dataTimeOuts * session.timeOut * microsecondsPerSecond);
    const uint64 largest = static_cast<uint64>(settings->getMaxMessageSize());
    uint64 size = 0;
    bool tooLarge = false;
    bool bareLineEnd = false;
    // The DATA command's line end counts as the CR LF before a "." on the first line.
    bool previousEndedWithCRLF = true;
    DataOutcome outcome = dataLost;
    for (;;) {
        std::unique_ptr<char[]> line = session.readWholeLine();
        if (!line)
            break;
        // Must be asked before the next read, since it tells how the line just read ended.
        const bool endedWithCRLF = socket->getLineEnd() == sSocket::CRLFLineEnd;
        const char* text = line.get();
        // In "a" LF "." CR LF the "." follows a bare LF, so it counts as data and reading goes on.
        // Ending there would let the text behind it be taken as commands, while a server with
        // another view of line ends would see one message.
        if (endedWithCRLF && previousEndedWithCRLF && strcmp(text, ".") == 0) {
            // Excess size is reported ahead of bare line ends when both occurred.
            outcome = tooLarge ? dataTooLarge : bareLineEnd ? dataWithBareLineEnds : dataComplete;
            break;
        }
        previousEndedWithCRLF = endedWithCRLF;
        bareLineEnd = bareLineEnd || !endedWithCRLF;
        // The size is taken as sent, before a leading dot is removed: "..a" counts 3 + 2 = 5. A
        // total equal to the limit is still accepted.
        size += strlen(text) + lineEndLength;
        if (!tooLarge && size > largest) {
            // The rest is read and dropped; what came so far is let go.
            tooLarge = true;
            session.message = std::make_unique<mMessage822>();
        }
        // The sender doubles a dot at the start of a line, so one is taken off: "..a" is stored as
        // ".a". Lines after the first bare line end are not kept, as the message will be refused.
        if (!tooLarge && !bareLineEnd)
            session.message->AddLine(text[0] == '.' ? text + 1 : text);
    }
    // The loop is left only by break, so the command phase gets its normal line ends and no
    // deadline back on every outcome.
    socket->setStrictLineEnds(false);
    socket->setReadDeadline(0);
    return outcome;
}
