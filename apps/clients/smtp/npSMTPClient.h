// The client side of SMTP over a socket the caller owns: connects, reads the greeting, sends
// HELO and hands over one stored message per call, keeping the last reply for the panel and
// reporting each step through empty hooks.
#pragma once

#include <string>

#include "ClientConfiguration.h"
#include "SupportDefs.h"
#include "mMessage822.h"

class sSocket;

// Result codes (999 or less is success): 0 success; 1 already connected (connection step
// only); 1001 no connection; 1005 no usable recipient; 1006 no configuration; 1007 no domain
// name for HELO; 1008 no server address; 1009 a negative or unexpected reply; 1010 a command
// not written or no valid reply; 1011 a RCPT not written.
//
// Replies: a line is three digits, then a blank and text, "-" and text (a continuation, of
// which only the last line counts), or nothing ("250" alone is a final reply with text "").
// Anything else, a line cut short by a time-out or a close, or a reply of more than
// kMaxReplyLines lines or kMaxReplyBytes bytes is invalid: code -1, text "", and the connection
// is dropped, so the next operation starts on a fresh session. Every line must be complete
// within the socket's time-out.
//
// Sessions: the connection stays open between calls. Before a new step on a connected socket,
// input pending or a closed peer means the server ended the session; the connection is then
// dropped and made anew (greeting and HELO again). A refused greeting or HELO drops the
// connection as well, for the same reason.
//
// Transactions: recipients without an address are skipped, and so are those holding a control
// character, "<" or ">" (reported through logInvalidRecipient); no usable recipient gives 1005
// before anything is written. The sender is the first mailbox of the first "From" header, or
// "none" when there is no such header or its address is empty or unusable. Once MAIL was
// accepted, every failure resets the transaction with "RSET"; a reset whose reply is invalid or
// not positive drops the connection. The failed reply's code and text stay the ones reported.
class npSMTPClient : public mMessage822::Callback {
public:
    class Configuration : public ClientConfiguration {
    public:
        Configuration();
        // Frees the address and the domain name.
        ~Configuration() override;
        Configuration(const Configuration&) = delete;
        Configuration& operator=(const Configuration&) = delete;

        char* address = nullptr;    // owned; the server's host name or dotted address
        char* domainName = nullptr; // owned; the name sent with HELO, NULL for the local one
        uint16 port = 25;
        bool autoConnect = true; // every operation opens the connection and session as needed
    };

    npSMTPClient();
    explicit npSMTPClient(const Configuration* configuration);
    virtual ~npSMTPClient();

    // Forwards the progress to logSendingMessageInProgress.
    void SendingInProgress(const mMessage822* message, uint32 sent, uint32 total) override;

    // Hooks, empty here; called in the caller's thread.
    virtual void logConnecting();
    virtual void logConnectingDone(bool connected);
    virtual void logOpeningSession();
    virtual void logOpeningSessionDone(bool opened);
    virtual void logSendingMessage(const mMessage822* message);
    virtual void logSendingMessageDone(const mMessage822* message, bool sent);
    virtual void logSendingMessageInProgress(const mMessage822* message, uint32 sent, uint32 total);
    // A recipient left out of the envelope because it cannot be written in a command.
    virtual void logInvalidRecipient(const mMessage822* message, const char* recipient);

    // Not owned; true.
    bool SetConfiguration(const Configuration* configuration);

    int32 OpenConnection(sSocket* socket);
    int32 OpenSession(sSocket* socket);
    int32 SendMessage(sSocket* socket, mMessage822* message);
    // Writes "QUIT" without waiting for the reply and forgets the session; whether the write
    // succeeded.
    bool CloseSession(sSocket* socket);
    void CloseConnection(sSocket* socket);

    // The last reply's code (-1 after an invalid or missing one) and text, owned by the layer.
    int16 GetProtocolStatus() const;
    const char* GetProtocolStatusDescription() const;

private:
    static constexpr int32 kSuccess = 0;
    static constexpr int32 kAlreadyConnected = 1;
    static constexpr int32 kNoConnection = 1001;
    static constexpr int32 kNoRecipient = 1005;
    static constexpr int32 kNoConfiguration = 1006;
    static constexpr int32 kNoDomainName = 1007;
    static constexpr int32 kNoAddress = 1008;
    static constexpr int32 kRefused = 1009;
    static constexpr int32 kNoReply = 1010;
    static constexpr int32 kRecipientNotWritten = 1011;
    static constexpr int kMaxReplyLines = 100;
    static constexpr size_t kMaxReplyBytes = 64 * 1024;
    static constexpr int16 kInvalidCode = -1;
    static constexpr int16 kStartInput = 354;

    // Reads one reply; false (and the connection dropped) for an invalid or missing one.
    bool getAnswer(sSocket* socket);
    bool isPositive() const;
    void forgetReply();
    // Writes a command; false (and the connection dropped) when it cannot be written.
    bool writeCommand(sSocket* socket, const std::string& command);
    // RSET and its reply, keeping the failed reply for the report.
    void resetTransaction(sSocket* socket);
    // The "From" mailbox's bare address, or "none".
    static std::string senderOf(const mMessage822* message);
    static bool isUsableAddress(const std::string& address);
    // The message's recipients that can be written, in order.
    std::vector<std::string> recipientsOf(const mMessage822* message);
    // MAIL, the RCPT commands, DATA and the text; the final reply is read by the caller.
    int32 sendEnvelopeAndData(sSocket* socket, mMessage822* message,
                              const std::vector<std::string>& recipients);

    const Configuration* configuration = nullptr;
    int16 replyCode = kInvalidCode;
    std::string replyText;
    bool sessionOpen = false;
};
