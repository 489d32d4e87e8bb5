// smtpd's session: the SMTP dialogue on one connection, storing every accepted message in the
// message store for the router, on the acceptor's own thread.
#pragma once

#include <string>

#include "SupportDefs.h"
#include "sReportingAcceptor.h"

class Logger;
class Resolver;
class Settings;

// A message is stored with status "New", target "Orvane", the recipients of the transaction
// and the configured source, a "Received" header first; the 250 to the final "." is sent only
// once the file and its attributes are on disk, else 451.
//
// Bounds and checks beyond the commands' own answers: at most 100 recipients per message (452
// after); a message over MaxMessageSize is read to its end and refused with 552; in the data
// only CR LF ends a line and only CR LF "." CR LF ends the data, so a bare CR or LF makes the
// transaction fail with 554 once the data is over (nothing stored). The read time-out (900
// seconds, or KESSALY_SERVER_TIMEOUT) bounds each line, and twice it the whole data. A line
// that did not arrive whole is never acted on: an end of input inside the data stores nothing.
// A recipient is accepted only when a relay filter allows it; the domain-name pattern sees
// only a peer name whose forward lookup leads back to the peer's address.
class Acceptor : public sReportingAcceptor {
public:
    Acceptor(Settings* settings, Logger* logger, Resolver* resolver);
    ~Acceptor() override;

    void processConnection(sConnection* connection) override;

private:
    // What one session knows; made anew for every connection.
    struct Session;
    enum DataOutcome { dataComplete, dataTooLarge, dataWithBareLineEnds, dataLost };

    // Greeting and HELO phase; true once HELO or EHLO came.
    bool openConnection(Session& session);
    // The command loop; true after QUIT.
    bool handleConnection(Session& session);
    // The sender of a well-formed MAIL argument.
    bool getMAIL(const char* argument, std::string* sender);
    // Answers; true when the recipient was added.
    bool getRCPT(Session& session, const char* argument);
    DataOutcome getDATA(Session& session);
    // The DATA command with MAIL and RCPT given: reads, stores and answers; false when the
    // connection is lost.
    bool receiveMessage(Session& session);
    bool isRecipientValid(const Session& session, const char* recipient) const;
    void startTransaction(Session& session);

    Settings* const settings;
    Logger* const logger;
    Resolver* const resolver;
};
