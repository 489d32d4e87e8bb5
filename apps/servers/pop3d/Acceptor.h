// pop3d's session: the POP3 dialogue on one connection, over the mailbox of the user who logs
// in, on the acceptor's own thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MailContainer.h"
#include "SupportDefs.h"
#include "sReportingAcceptor.h"

class Logger;
class Settings;
class User;
class sSocket;

// The mailbox is the set of stored messages with status "New", the user's target and the type
// "message/rfc822", oldest first, taken once at the successful PASS. Message numbers count
// from 1 and never change within a session. DELE only marks; QUIT stores every marked message
// with the status "Old" (the file stays), all in one durable attribute batch, before it
// answers. A session that ends any other way changes nothing in the store.
//
// Beyond the commands' own answers: a failed PASS is answered after a second and logged as
// "Login failed." (no name, no password); the third failure of a session closes it. A line
// that did not arrive whole (cut off by the peer or the time-out) is never acted on. The read
// time-out bounds each line (120 seconds, or KESSALY_SERVER_TIMEOUT).
class Acceptor : public sReportingAcceptor {
public:
    Acceptor(Settings* settings, Logger* logger);
    ~Acceptor() override;

    void processConnection(sConnection* connection) override;
    // The command loop; true when the session ended with QUIT.
    bool handleConnection();
    // Fills the mailbox for user; false when the query failed (the mailbox is then empty).
    bool buildMailBox(const User* user);
    // Forgets the user name and the mailbox.
    void cleanUp();

private:
    // What a command leaves the session to do.
    enum Outcome { goOn, quitSession, endSession };
    struct Command;
    static const Command transactionCommands[];

    // Each command answers; arguments are the tokens after the command, NULL-terminated. USER
    // and PASS take the rest of the line instead.
    Outcome handleUser(const std::string& argument);
    Outcome handlePass(const std::string& argument);
    Outcome handleQuitBeforeLogin();
    Outcome handleStat(char** arguments);
    Outcome handleList(char** arguments);
    Outcome handleUidl(char** arguments);
    Outcome handleTop(char** arguments);
    Outcome handleRetr(char** arguments);
    Outcome handleDele(char** arguments);
    Outcome handleRset(char** arguments);
    Outcome handleNoop(char** arguments);
    Outcome handleQuit(char** arguments);
    // One line of the authorisation state.
    Outcome authorize(const char* command, const std::string& line);

    // Entry n (from 1), or NULL; the answer for no entry or a deleted one is written then.
    MailContainer* entryFor(uint32 number, bool deletedIsAnError);
    // entryFor the number of the first argument; "-ERR no message number" when there is none.
    MailContainer* numberedEntry(char** arguments, bool deletedIsAnError);
    // The unique ID UIDL gives entry index (from 0); empty when its message cannot be read.
    const std::string& uniqueID(size_t index);
    // The messages not marked deleted and the sum of their sizes, taken afresh.
    void countMailbox(uint64* count, uint64* size) const;
    bool writeAnswer(const char* text);
    bool sendText(const std::string& text);
    // Waits the answer delay of a failed PASS, cut short when the connection is dropped.
    void delayFailedLogin();

    sSocket* socket = nullptr;
    uint64 connectionID = 0;
    Settings* const settings;
    Logger* const logger;
    std::optional<std::string> userName;
    std::vector<std::unique_ptr<MailContainer>> mailbox;
    std::vector<std::string> uniqueIDs; // filled by the first uniqueID call of a mailbox
    bool userAllowed = true;
    bool passAllowed = false;
    bool loggedIn = false;
    int failedLogins = 0;
};
