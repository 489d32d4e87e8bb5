// pop3d's session: authorisation, the transaction commands and the deletions at QUIT.
#include "Acceptor.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <strings.h>

#include "BAttributeBatch.h"
#include "BNode.h"
#include "BPath.h"
#include "BQuery.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "Logger.h"
#include "Settings.h"
#include "User.h"
#include "sConnection.h"
#include "sServerProcess.h"
#include "sSocket.h"
#include "sString.h"

namespace {

constexpr uint32 defaultTimeOut = 120;
// A failed PASS is answered this late, and the session closed at the third.
constexpr bigtime_t failedLoginDelay = 1000000;
// The delay is slept in pieces, 1000000 / 50000 = 20 of them, so that a client that has gone does
// not hold the acceptor for the whole time.
constexpr bigtime_t failedLoginDelayStep = 50000;
constexpr int failedLoginsAllowed = 3;
// A Message-ID serves as a unique ID only within these bounds (printable, no blank).
constexpr size_t longestUniqueID = 70;
const char* const storeRoot = "/boot/home/messages";

bool isCommand(const char* token, const char* name) {
    return strcasecmp(token, name) == 0;
}

// The rest of the line after the command word and one blank or tab, verbatim: passwords may
// hold blanks, quotes and backslashes. Empty when nothing follows.
std::string rawArgument(const std::string& line) {
    // Only one separator is cut off: "PASS  a b" with two blanks gives " a b", the second blank
    // being part of the password. Blanks before the command word are skipped, and trailing ones
    // are kept.
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos)
        return "";
    return line.substr(end + 1);
}

// strtoul in base 10: leading digits count, none give 0; a missing argument gives 0.
uint32 messageNumber(const char* argument) {
    if (argument == nullptr)
        return 0;
    unsigned long value = strtoul(argument, nullptr, 10);
    // Clamped rather than cut to 32 bits: where unsigned long has 64 bits, 4294967297 would
    // otherwise turn into 1 and name the first message.
    return value > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32>(value);
}

bool usableAsUniqueID(const char* id) {
    if (id == nullptr)
        return false;
    size_t length = strlen(id);
    if (length == 0 || length > longestUniqueID)
        return false;
    for (size_t index = 0; index < length; index++) {
        unsigned char c = static_cast<unsigned char>(id[index]);
        // The range leaves out the blank, which separates number and ID in a UIDL answer, as well
        // as control characters and bytes above ASCII.
        if (c < 0x21 || c > 0x7E)
            return false;
    }
    return true;
}

} // namespace

// Ties a command word to its handler. The handler gets the tokens after the word, ended by a null
// pointer, so arguments[0] is null when nothing was given.
struct Acceptor::Command {
    const char* name;
    Outcome (Acceptor::*handler)(char** arguments);
};

// Searched only after login. USER and PASS are not in it, so a second login within a session is
// answered as an unknown command. This QUIT carries out deletions, unlike the one before login.
const Acceptor::Command Acceptor::transactionCommands[] = {
    {"STAT", &Acceptor::handleStat}, {"LIST", &Acceptor::handleList},
    {"UIDL", &Acceptor::handleUidl}, {"TOP", &Acceptor::handleTop},
    {"RETR", &Acceptor::handleRetr}, {"DELE", &Acceptor::handleDele},
    {"RSET", &Acceptor::handleRset}, {"NOOP", &Acceptor::handleNoop},
    {"QUIT", &Acceptor::handleQuit},
};

Acceptor::Acceptor(Settings* settings, Logger* logger)
    : sReportingAcceptor(logger), settings(settings), logger(logger) {}

Acceptor::~Acceptor() {
    cleanUp();
}

// Forgets the session without storing anything: deletion marks go with the mailbox entries, so
// only handleQuit makes them last. The unique IDs are kept by mailbox index and must go together
// with it. Repeated calls do no harm, and several ways out do call it twice.
void Acceptor::cleanUp() {
    userName.reset();
    mailbox.clear();
    uniqueIDs.clear();
}

void Acceptor::processConnection(sConnection* connection) {
    socket = connection->getSocket();
    connectionID = connection->getID();
    socket->setTimeOut(sServerProcess::readTimeOut(defaultTimeOut));
    // One acceptor may serve several sessions in turn, so the login state is set afresh for each.
    // PASS stays closed until a USER has been accepted.
    userAllowed = true;
    passAllowed = false;
    loggedIn = false;
    failedLogins = 0;
    if (writeAnswer("+OK POP3 server ready"))
        handleConnection();
    // Needed here as well, because a failed greeting skips handleConnection. The socket belongs to
    // the connection, so the pointer is dropped and not deleted.
    cleanUp();
    socket = nullptr;
}

// Reads and answers one line at a time until a handler ends the session. True means the client
// said QUIT; a lost connection, a time-out or too many failed logins give false.
bool Acceptor::handleConnection() {
    for (;;) {
        char* read = socket->readLine();
        if (read == nullptr) {
            cleanUp();
            return false;
        }
        std::unique_ptr<char[]> text(read);
        // A line cut off by the peer or the time-out is no command: a cut "QUIT" deletes
        // nothing.
        if (socket->getError() != 0) {
            cleanUp();
            return false;
        }
        // Copied before the buffer goes to getArguments, so that USER and PASS can take their
        // argument from the line as it was sent.
        const std::string line(text.get());
        std::unique_ptr<char*[]> tokens(sString::getArguments(text.get(), 0));
        // A line without any token is passed over without an answer.
        if (!tokens)
            continue;
        const char* command = tokens[0];
        Outcome outcome = goOn;
        if (!loggedIn) {
            outcome = authorize(command, line);
        } else {
            const Command* found = nullptr;
            for (const Command& candidate : transactionCommands) {
                if (isCommand(command, candidate.name))
                    found = &candidate;
            }
            // The handlers get the tokens from the second on, without the command word.
            if (found != nullptr)
                outcome = (this->*found->handler)(tokens.get() + 1);
            else
                writeAnswer("-ERR unknown command");
        }
        if (outcome != goOn) {
            cleanUp();
            return outcome == quitSession;
        }
    }
}

// Accepts commands by state: QUIT at any time, USER until the login succeeds, PASS once a USER has
// set the name. Anything else, a STAT before login for example, is answered as unknown.
Acceptor::Outcome Acceptor::authorize(const char* command, const std::string& line) {
    if (isCommand(command, "QUIT"))
        return handleQuitBeforeLogin();
    if (userAllowed && isCommand(command, "USER"))
        return handleUser(rawArgument(line));
    if (passAllowed && isCommand(command, "PASS"))
        return handlePass(rawArgument(line));
    writeAnswer("-ERR unknown command");
    return goOn;
}

// No mailbox has been opened yet, so there is nothing to delete and the answer cannot be an error.
Acceptor::Outcome Acceptor::handleQuitBeforeLogin() {
    writeAnswer("+OK POP3 server signing off");
    logger->sessionStopped(connectionID);
    return quitSession;
}

Acceptor::Outcome Acceptor::handleUser(const std::string& argument) {
    if (argument.empty()) {
        writeAnswer("-ERR no username given");
        return goOn;
    }
    // The name is not looked up here, so the answer does not tell whether it exists. A later USER
    // replaces the name; one without an argument leaves the earlier name and the right to send
    // PASS in force.
    writeAnswer("+OK I see");
    userName = argument;
    passAllowed = true;
    return goOn;
}

Acceptor::Outcome Acceptor::handlePass(const std::string& argument) {
    // An empty password is neither delayed nor counted as a failed login.
    if (argument.empty()) {
        writeAnswer("-ERR no password given");
        return goOn;
    }
    const User* found = nullptr;
    // The list ends at the first null user, and the first match wins. userName has a value here,
    // since passAllowed is set only together with it.
    for (uint32 index = 0; const User* user = settings->getUser(index); index++) {
        if (user->matches(*userName, argument)) {
            found = user;
            break;
        }
    }
    if (found == nullptr) {
        // Slows down guessing; one answer for a wrong name and a wrong password alike.
        delayFailedLogin();
        writeAnswer("-ERR wrong password or username");
        logger->loginFailed(connectionID);
        // Counted before the comparison: the first two failures return 1 and 2 and go on, the
        // third reaches 3 and ends the session. After a failure PASS may be sent again without a
        // new USER.
        return ++failedLogins >= failedLoginsAllowed ? endSession : goOn;
    }
    // The mailbox is built before success is announced, so a failing query can still be answered
    // with an error. The client then stays logged out and the failure count is unchanged.
    if (!buildMailBox(found)) {
        writeAnswer("-ERR unable to open mailbox");
        return goOn;
    }
    writeAnswer("+OK authorization successful");
    userAllowed = false;
    passAllowed = false;
    loggedIn = true;
    uint64 size = 0;
    for (const auto& entry : mailbox)
        size += entry->getSizeAtLogin();
    logger->sessionStarted(connectionID, mailbox.size(), size);
    return goOn;
}

void Acceptor::delayFailedLogin() {
    const bigtime_t until = system_time() + failedLoginDelay;
    // The clock is read again for each piece, and the last piece is cut to the time left, so the
    // wait aims at the fixed end time however long the single sleeps take.
    for (bigtime_t now = system_time(); now < until && socket->isConnected(); now = system_time())
        snooze(std::min(failedLoginDelayStep, until - now));
}

bool Acceptor::buildMailBox(const User* user) {
    mailbox.clear();
    uniqueIDs.clear();
    BVolume volume;
    BQuery query;
    if (BVolumeRoster().GetBootVolume(&volume) != B_OK || query.SetVolume(&volume) != B_OK)
        return false;
    // The query is pushed in postfix order, operands before their operator: status is New and
    // target is the user's, and then, with the second B_AND, the type is message/rfc822.
    query.PushAttr("Kessaly:status");
    query.PushString("New");
    query.PushOp(B_EQ);
    query.PushAttr("Kessaly:target");
    query.PushString(user->getTarget());
    query.PushOp(B_EQ);
    query.PushOp(B_AND);
    query.PushAttr("BEOS:TYPE");
    query.PushString("message/rfc822");
    query.PushOp(B_EQ);
    query.PushOp(B_AND);
    if (query.Fetch() != B_OK)
        return false;
    // Each folder's path is looked up once. A result whose file is gone by now is no message
    // of the mailbox.
    std::map<std::pair<dev_t, ino_t>, std::string> folders;
    entry_ref ref;
    while (query.GetNextRef(&ref) == B_OK) {
        const auto key = std::make_pair(ref.device, ref.directory);
        auto folder = folders.find(key);
        if (folder == folders.end()) {
            // The name "." within the directory stands for the directory itself, so its path comes
            // out without the file name.
            entry_ref self(ref.device, ref.directory, ".");
            BPath path(&self);
            // A folder whose path cannot be found is stored as an empty string, so it is not
            // looked up again and each message in it is skipped.
            folder = folders.emplace(key, path.InitCheck() == B_OK ? path.Path() : "").first;
        }
        if (folder->second.empty())
            continue;
        if (std::unique_ptr<MailContainer> entry = MailContainer::forResult(ref, folder->second))
            mailbox.push_back(std::move(entry));
    }
    // This order fixes the message numbers for the session: number n is mailbox[n - 1]. Entries
    // that compare equal keep the order in which the query gave them.
    std::stable_sort(mailbox.begin(), mailbox.end(), MailContainer::isEarlier);
    return true;
}

// Turns a message number, counted from 1, into its entry. With three messages, 3 gives mailbox[2]
// and 4 is refused. On null the error has already been sent, so the caller must not answer again.
MailContainer* Acceptor::entryFor(uint32 number, bool deletedIsAnError) {
    if (number == 0 || number > mailbox.size()) {
        writeAnswer("-ERR no such message");
        return nullptr;
    }
    MailContainer* entry = mailbox[number - 1].get();
    if (deletedIsAnError && entry->isDeleted()) {
        writeAnswer("-ERR message deleted");
        return nullptr;
    }
    return entry;
}

// Stricter than LIST about the number: a missing one, a word or 0 gets an answer of its own before
// entryFor is asked.
MailContainer* Acceptor::numberedEntry(char** arguments, bool deletedIsAnError) {
    const uint32 number = messageNumber(arguments[0]);
    if (number == 0) {
        writeAnswer("-ERR no message number");
        return nullptr;
    }
    return entryFor(number, deletedIsAnError);
}

const std::string& Acceptor::uniqueID(size_t index) {
    // Built at the first request and for the whole mailbox at once, deleted messages included,
    // because whether an ID is a duplicate depends on all messages before it. Later DELE and RSET
    // commands therefore do not change any ID.
    if (uniqueIDs.empty()) {
        // A Message-ID that an earlier message of the mailbox has already, that a client could
        // not take as an ID, or that was made up on reading (a new one each login) gives way
        // to a key of the file.
        std::set<std::string> seen;
        for (const auto& entry : mailbox) {
            mMessage822* message = entry->getMail();
            if (message == nullptr) {
                // The empty string keeps the list in step with the mailbox and marks a message
                // that could not be read.
                uniqueIDs.emplace_back();
                continue;
            }
            const char* id = message->GetHeaderContent("Message-ID", 0);
            // The insert comes last, so only an ID that passed the other checks is remembered. If
            // messages 1 and 2 share a Message-ID, the first keeps it and the second, whose insert
            // fails, gets its store key.
            if (!entry->hasMadeMessageID() && usableAsUniqueID(id) && seen.insert(id).second)
                uniqueIDs.emplace_back(id);
            else
                uniqueIDs.push_back(entry->storeKey());
        }
    }
    return uniqueIDs[index];
}

bool Acceptor::writeAnswer(const char* text) {
    return socket->writeLine(text);
}

// Sends text that brings its own line ends, as the listings do. Anything less than the full length
// sent counts as failure.
bool Acceptor::sendText(const std::string& text) {
    return socket->sendData(text.data(), static_cast<int32>(text.size()), 0) ==
           static_cast<int32>(text.size());
}

void Acceptor::countMailbox(uint64* count, uint64* size) const {
    *count = 0;
    *size = 0;
    // Deleted messages count neither in number nor in size: with sizes 100, 200 and 50 and the
    // third deleted, STAT answers "+OK 2 300".
    for (const auto& entry : mailbox) {
        if (!entry->isDeleted()) {
            (*count)++;
            *size += entry->getSize();
        }
    }
}

Acceptor::Outcome Acceptor::handleStat(char**) {
    uint64 count = 0;
    uint64 size = 0;
    countMailbox(&count, &size);
    writeAnswer(("+OK " + std::to_string(count) + " " + std::to_string(size)).c_str());
    return goOn;
}

Acceptor::Outcome Acceptor::handleList(char** arguments) {
    const uint32 number = messageNumber(arguments[0]);
    // Any argument that gives 0, such as a word, is treated like none and lists the whole mailbox.
    if (number != 0) {
        if (MailContainer* entry = entryFor(number, true))
            writeAnswer(
                ("+OK " + std::to_string(number) + " " + std::to_string(entry->getSize())).c_str());
        return goOn;
    }
    std::string listing = "+OK scan listing follows\r\n";
    for (size_t index = 0; index < mailbox.size(); index++) {
        // Numbers are not closed up after a deletion: with message 2 of three deleted, the listing
        // shows 1 and 3.
        if (!mailbox[index]->isDeleted())
            listing += std::to_string(index + 1) + " " + std::to_string(mailbox[index]->getSize()) +
                       "\r\n";
    }
    sendText(listing + ".\r\n");
    return goOn;
}

Acceptor::Outcome Acceptor::handleUidl(char** arguments) {
    uint32 number = 0;
    // Unlike LIST, a 0 that parses as a number goes to entryFor and is refused; only a missing or
    // unparsable argument gives the full listing.
    if (arguments[0] != nullptr && sString::toUint32(arguments[0], number)) {
        MailContainer* entry = entryFor(number, true);
        if (entry == nullptr)
            return goOn;
        const std::string& id = uniqueID(number - 1);
        if (id.empty())
            writeAnswer("-ERR can't read message");
        else
            writeAnswer(("+OK " + std::to_string(number) + " " + id).c_str());
        return goOn;
    }
    std::string listing = "+OK\r\n";
    for (size_t index = 0; index < mailbox.size(); index++) {
        if (mailbox[index]->isDeleted())
            continue;
        const std::string& id = uniqueID(index);
        // An unreadable message is left out of the listing, whereas asking for it by number gives
        // an error.
        if (!id.empty())
            listing += std::to_string(index + 1) + " " + id + "\r\n";
    }
    sendText(listing + ".\r\n");
    return goOn;
}

Acceptor::Outcome Acceptor::handleTop(char** arguments) {
    const uint32 number = messageNumber(arguments[0]);
    if (number == 0) {
        writeAnswer("-ERR no such message");
        return goOn;
    }
    uint32 lines = 0;
    // The line count is required and checked before the message is looked up, so a bad count is
    // reported even when the message does not exist.
    if (arguments[1] == nullptr || !sString::toUint32(arguments[1], lines)) {
        writeAnswer("-ERR wrong number of lines");
        return goOn;
    }
    MailContainer* entry = entryFor(number, true);
    if (entry == nullptr)
        return goOn;
    mMessage822* message = entry->getMail();
    // Checked before "+OK" goes out, because after that line the client takes whatever follows as
    // message text.
    if (message == nullptr) {
        writeAnswer("-ERR can't read message");
        return goOn;
    }
    if (writeAnswer("+OK"))
        message->SendMessageTop(socket, lines);
    return goOn;
}

Acceptor::Outcome Acceptor::handleRetr(char** arguments) {
    MailContainer* entry = numberedEntry(arguments, true);
    if (entry == nullptr)
        return goOn;
    logger->mailSendStarted(connectionID, entry->getSize());
    // No answer is written here; the reply is left to deliver, which gets the socket. The two log
    // calls around it always come as a pair.
    entry->deliver(socket);
    logger->mailSendStopped(connectionID);
    return goOn;
}

Acceptor::Outcome Acceptor::handleDele(char** arguments) {
    // Deleting a deleted message is no error.
    MailContainer* entry = numberedEntry(arguments, false);
    if (entry == nullptr)
        return goOn;
    writeAnswer("+OK message deleted");
    // Only a mark, which RSET can take back; the stored message is changed at QUIT.
    entry->setDeleted(true);
    return goOn;
}

Acceptor::Outcome Acceptor::handleRset(char**) {
    for (const auto& entry : mailbox)
        entry->setDeleted(false);
    writeAnswer("+OK back again");
    return goOn;
}

Acceptor::Outcome Acceptor::handleNoop(char**) {
    writeAnswer("+OK doing nothing");
    return goOn;
}

Acceptor::Outcome Acceptor::handleQuit(char**) {
    // Every status change in one batch, on disk before the client hears that it is done.
    bool allStored = true;
    const bool anyMarked = std::any_of(mailbox.begin(), mailbox.end(),
                                       [](const auto& entry) { return entry->isDeleted(); });
    // Without a marked message no batch is opened and the answer is a success.
    if (anyMarked) {
        BNode anchor(storeRoot);
        // Opened before the first processDeletion, so that the changes fall into it. The anchor is
        // declared first and so outlives the batch.
        BAttributeBatch batch(&anchor);
        allStored = batch.InitCheck() == B_OK;
        for (const auto& entry : mailbox) {
            // A failure does not stop the loop: the remaining marked messages are still processed,
            // and the client gets one error for all.
            if (entry->isDeleted() && !entry->processDeletion())
                allStored = false;
        }
        if (batch.CommitDurably() != B_OK)
            allStored = false;
    }
    // Sent after the commit, whose failure also turns it into an error. The session ends either
    // way.
    writeAnswer(allStored ? "+OK POP3 server signing off"
                          : "-ERR some deleted messages not removed");
    logger->sessionStopped(connectionID);
    return quitSession;
}
