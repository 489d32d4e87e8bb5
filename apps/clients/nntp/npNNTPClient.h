// The client side of NNTP as the news client needs it: the greeting and MODE READER,
// AUTHINFO USER and PASS, POST, GROUP, NEXT and ARTICLE, over a socket the caller owns.
#pragma once

#include "SupportDefs.h"
#include "mMessage822.h"

class sSocket;

// Results: 0 success; 1 already connected (connect step only); 1001 no TCP connection; 1004
// no configuration; 1006 no host, or a user name without a password; 1007 a negative or
// unexpected reply, no greeting, no reply to GROUP; 1008 a command could not be written, no
// reply line came, a reply lacked its numbers, or an article grew past maxArticleSize (the
// connection is then dropped). Callers take 999 or less as success.
//
// A reply line starts with three digits and then a blank or its end; any other line is
// negative with code 500. A line that arrives without its line end counts as no line (code
// 500, "Connection lost"). Numbers in replies are unsigned decimals; a value above 2147483647
// reads as 2147483647, a negative or missing one is "Invalid answer" (1008).
//
// An idle connection on which the server has spoken or that it has closed is stale (a server
// ends idle sessions with a reply nobody asked for): before the next step it is read, dropped
// and opened anew.
class npNNTPClient : public mMessage822::Callback {
public:
    // The strings are owned and freed by the destructor.
    class Configuration {
    public:
        Configuration();
        virtual ~Configuration();
        Configuration(const Configuration&) = delete;
        Configuration& operator=(const Configuration&) = delete;

        char* host;
        char* userName;
        char* password;
        uint16 port;
        // Every operation opens the connection and the session itself when needed.
        bool autoConnect;
    };

    // A fetched article is cut off here: one bound with everything else the suite fetches.
    static constexpr uint64 maxArticleSize = 64ULL * 1024 * 1024;
    // The longest command line, its CR LF included.
    static constexpr uint64 maxCommandLength = 512;

    npNNTPClient();
    explicit npNNTPClient(const Configuration* configuration);
    virtual ~npNNTPClient();

    npNNTPClient(const npNNTPClient&) = delete;
    npNNTPClient& operator=(const npNNTPClient&) = delete;

    // Forwards to logSendingMessageInProgress.
    virtual void SendingInProgress(const mMessage822* message, uint32 sent, uint32 total) override;

    // The progress hooks, all empty here.
    virtual void logConnecting();
    virtual void logConnectingDone(bool ok);
    virtual void logOpeningSession();
    virtual void logOpeningSessionDone(bool ok);
    virtual void logSendingMessage(const mMessage822* message);
    virtual void logSendingMessageDone(const mMessage822* message, bool ok);
    virtual void logSendingMessageInProgress(const mMessage822* message, uint32 sent, uint32 total);
    virtual void logReceivingMessage(const mMessage822* message, uint32 number);
    virtual void logReceivingMessageDone(const mMessage822* message, bool ok);
    virtual void logReceivingMessageInProgress(const mMessage822* message, uint32 bytes);
    virtual void logIgnoringMessage();
    virtual void logIgnoringMessageDone(bool ok);

    // Stores the pointer (not owned). True.
    bool SetConfiguration(const Configuration* configuration);

    // Connects and takes the greeting (its code is not examined), then sends "MODE READER"
    // and takes its reply whatever it is.
    int OpenConnection(sSocket* socket);
    int OpenSession(sSocket* socket);
    int SendMessage(sSocket* socket, mMessage822* message);
    // A group name that would not fit one command line, or that holds a control character,
    // fails with 1008 and nothing is written.
    int ChangeGroup(sSocket* socket, const char* group, uint64* count, uint64* first, uint64* last);
    int GetNextMessageNumber(sSocket* socket, uint64* number);
    int ReceiveMessage(sSocket* socket, uint64 number, mMessage822* message);
    // ARTICLE, read and discarded under the same size bound; makes it the current article.
    int IgnoreMessage(sSocket* socket, uint64 number);
    // Writes "QUIT" without reading its reply; clears the session flag.
    bool CloseSession(sSocket* socket);
    void CloseConnection(sSocket* socket);

    int16 GetProtocolStatus() const;
    // Owned by the layer, valid until the next reply.
    const char* GetProtocolStatusDescription() const;
    // Whether the last ReceiveMessage or IgnoreMessage failed because the article was over
    // maxArticleSize.
    bool lastArticleTooBig() const;

private:
    static constexpr int alreadyConnected = 1;
    static constexpr int connectFailed = 1001;
    static constexpr int noConfiguration = 1004;
    static constexpr int incompleteConfiguration = 1006;
    static constexpr int refused = 1007;
    static constexpr int brokenExchange = 1008;
    static constexpr int failureAbove = 999;
    static constexpr int16 lostCode = 500;
    static constexpr int16 passwordWantedCode = 381;
    static constexpr int16 sendArticleCode = 340;
    static constexpr int16 firstPositiveCode = 200;
    static constexpr int16 lastPositiveCode = 299;

    // No configuration: noConfiguration; with auto-connect the session is opened.
    int startOperation(sSocket* socket);
    // A stale idle connection is read and dropped.
    void dropIfStale(sSocket* socket);
    // One reply line into code and text; false when none came (code 500, "Connection lost").
    bool getAnswer(sSocket* socket);
    // Writes the command and takes one reply: 0, 1008 (write failed or no line) or 1007
    // (not positive).
    int command(sSocket* socket, const char* text);
    bool isPositive() const;
    void setReply(int16 code, const char* text);
    // Reads the article's lines up to "."; message NULL discards them.
    int readArticle(sSocket* socket, mMessage822* message);

    const Configuration* configuration;
    int16 replyCode;
    char* replyText;
    bool sessionOpen;
    bool articleTooBig;
};
