// The client side of POP3 as the mail fetching client needs it: USER and PASS, STAT, LIST and
// RETR into a message, DELE and QUIT, over a socket the caller owns.
#pragma once

#include "SupportDefs.h"
#include "mMessage822.h"

class sSocket;

// Every operation runs in the caller's thread and waits at most the socket's time-out for each
// whole reply line. A line that arrives without its line end (time-out, drop) counts as no
// line. Results: 0 success; 1 already connected (connect step only); 1001 no TCP connection;
// 1004 no configuration; 1006 no server address; 1007 a missing or negative reply to the
// greeting, USER, PASS, RETR or DELE; 1008 a write failed, the reply to STAT or LIST was
// missing, negative or lacked its number, the connection ended inside a message, a message
// listed over maxMessageSize (not retrieved) or one that grew past it (the connection is then
// dropped). Callers take 999 or less as success.
//
// Numbers in STAT and LIST replies are unsigned decimals; a value above 2147483647 reads as
// 2147483647. A STAT count that is negative, missing or not decimal is 1008; a LIST size that
// is negative or not decimal reads as 0.
class npPOP3Client : public mMessage822::Callback {
public:
    // The server account; the strings are owned and freed by the destructor.
    class Configuration {
    public:
        Configuration();
        virtual ~Configuration();
        Configuration(const Configuration&) = delete;
        Configuration& operator=(const Configuration&) = delete;

        char* userName;
        char* password;
        char* serverAddress;
        // Written into the "Received" header as this host; NULL means the local domain name.
        char* domainName;
        uint16 port;
        // Every operation opens the connection and the session itself when needed.
        bool autoConnect;
    };

    // A retrieved message is cut off here: one bound with everything else the suite fetches.
    static constexpr uint64 maxMessageSize = 64ULL * 1024 * 1024;

    npPOP3Client();
    explicit npPOP3Client(const Configuration* configuration);
    virtual ~npPOP3Client();

    npPOP3Client(const npPOP3Client&) = delete;
    npPOP3Client& operator=(const npPOP3Client&) = delete;

    // Forwards to logReceivingMessageInProgress; nothing in the suite calls it.
    virtual void ReceivingInProgress(const mMessage822* message, uint32 received, uint32 total);

    // The progress hooks, all empty here.
    virtual void logConnecting();
    virtual void logConnectingDone(bool ok);
    virtual void logOpeningSession();
    virtual void logOpeningSessionDone(bool ok);
    virtual void logReceivingMessage(const mMessage822* message);
    virtual void logReceivingMessageDone(const mMessage822* message, bool ok);
    virtual void logReceivingMessageInProgress(const mMessage822* message, uint32 received,
                                               uint32 total);
    virtual void logDeletingMessage();
    virtual void logDeletingMessageDone(bool ok);
    // Called by CloseSession once the reply to QUIT was read: false when it was negative (the
    // server did not commit the deletions). Not called when no reply came.
    virtual void logClosingSessionDone(bool ok);

    // Whether the last ReceiveMessage refused a message because its listed size was over
    // maxMessageSize (nothing was retrieved; 1008), and that size.
    bool lastMessageTooBig() const;
    uint64 lastListedSize() const;

    // Stores the pointer (not owned); NULL is allowed. True.
    bool SetConfiguration(const Configuration* configuration);
    // The text of the last status reply without its first character; owned by the layer.
    char* GetProtocolStatusDescription() const;

    int OpenConnection(sSocket* socket);
    int OpenSession(sSocket* socket);
    int GetMailboxStatus(sSocket* socket, uint64* count, uint64* size);
    int GetMessageListing(sSocket* socket, uint64 number, uint64* size);
    // Adds the message's lines to message and, once it is complete, its "Received" header.
    // On failure the lines read so far stay in message.
    int ReceiveMessage(sSocket* socket, uint64 number, mMessage822* message);
    int DeleteMessage(sSocket* socket, uint64 number);
    // Writes "QUIT" and reads its reply within the time-out; clears the session flag. True
    // when QUIT was written and answered positively.
    bool CloseSession(sSocket* socket);
    bool CloseConnection(sSocket* socket);

    // One reply line: true for "+...". The status description becomes the line without its
    // first character; without a line it is left as it was.
    bool getAnswer(sSocket* socket);

private:
    static constexpr int alreadyConnected = 1;
    static constexpr int connectFailed = 1001;
    static constexpr int noConfiguration = 1004;
    static constexpr int noServerAddress = 1006;
    static constexpr int refused = 1007;
    static constexpr int brokenExchange = 1008;
    static constexpr int failureAbove = 999;

    // No configuration: noConfiguration; with auto-connect the session is opened.
    int startOperation(sSocket* socket);
    // Writes the command and reads one line: the reply's tokens "+..." and the numbers after
    // it. False for a failed write, no line or a negative reply.
    bool numberedReply(sSocket* socket, const char* command, char** firstNumber,
                       char** secondNumber, char** line);
    // The host names of the "Received" header, looked up once per connection.
    void learnTraceHosts(sSocket* socket);
    void setDescription(const char* text);
    // One reply line into the status description; false when none came.
    bool readAnswer(sSocket* socket, bool* positive);

    const Configuration* configuration;
    char* statusDescription;
    bool sessionOpen;
    bool messageTooBig;
    uint64 listedSize;
    char* remoteHost; // of the current connection; NULL until learned
    char* localHost;  // likewise
};
