// The exchange controller of one SMTP server: watches the new messages of its target through a
// live query and sends the queued ones at each exchange over the connection it owns.
#pragma once

#include "SupportDefs.h"
#include "ncSendingExchange.h"
#include "npSMTPClient.h"

// One object is the looper (a query roster), the controller and the protocol layer, so the
// panel class's overrides of both kinds of hooks reach the same object. The countdown, the
// queue, the send pass and quitting are ncSendingExchange's.
class ncSMTPClient : public ncSendingExchange, public npSMTPClient {
public:
    class Configuration : public npSMTPClient::Configuration {
    public:
        Configuration();
        // Frees the target.
        ~Configuration() override;

        char* target = nullptr; // owned; the "Kessaly:target" of the messages to send
        uint32 rescanInterval = 6000;
        uint32 exchangeInterval = 600;
        uint32 hitDelay = 5;
        uint32 socketTimeOut = 300; // seconds
    };

    ncSMTPClient();
    ~ncSMTPClient() override;

    // Hooks of the send pass, empty here.
    virtual void logExchangingMessages(uint32 count);
    virtual void logExchangingMessagesDone();
    // The send pass with SendMessage. A pass already running: a line on standard error and
    // nothing else.
    void exchangeMessages() override;

    // Under the looper lock: the record (not owned) for the controller and the protocol layer,
    // the socket's time-out and the query of the target's new messages; then a rescan fills
    // the queue. NULL unconfigures. True.
    bool SetConfiguration(const Configuration* configuration);

private:
    const Configuration* configuration = nullptr; // looper lock
};
