// The exchange controller of one news server: posts the stored articles of its target, then
// fetches the new articles of its groups, resuming where the article state says.
#pragma once

#include <string>
#include <vector>

#include "ClientConfiguration.h"
#include "SupportDefs.h"
#include "ncSendingExchange.h"
#include "npNNTPClient.h"

// The receive pass, group by group while not quitting: GROUP gives first F and last L (a
// failure skips the group). A group without a record records L and fetches nothing. With the
// record S: nothing when L <= S; otherwise ARTICLE S positions the server (read and
// discarded) and NEXT steps on; when S is gone (423) the numbers from max(S + 1, F) up to L are
// tried until one is there. NEXT numbers up to S are skipped, those above L left for the next
// exchange.
//
// An article is recorded (setLastArticle) only once it is stored durably, when the server
// says it does not exist (423, 430), or when it is over maxArticleSize (logged at
// "ReceiveError"; the connection is dropped and the pass ends). A lost connection, a time-out,
// another negative reply or a failed store ends the pass without recording, so the article is
// tried again at the next exchange. Fetched articles are stored with status "New", target
// "Orvane" and the configured source.
class ncNNTPClient : public ncSendingExchange, public npNNTPClient {
public:
    class Configuration : public npNNTPClient::Configuration, public ClientConfiguration {
    public:
        Configuration();
        ~Configuration() override;

        std::vector<std::string> groups; // in file order
        char* target;                    // owned; NULL: nothing to post
        char* source;                    // owned; NULL: none written
        uint32 rescanInterval;
        uint32 exchangeInterval;
        uint32 hitDelay;
        uint32 timeOut; // seconds for each reply line; no setting changes it
    };

    ncNNTPClient();
    ~ncNNTPClient() override;

    // Under the looper lock; also the protocol layer's record, the socket's time-out and,
    // with a target, the query of its new messages. True.
    bool SetConfiguration(const Configuration* configuration);

    virtual void logExchangingMessages();
    virtual void logExchangingMessagesDone();
    virtual void logSendingMessages(uint32 count);
    virtual void logSendingMessagesDone();
    virtual void logReceivingMessages(uint32 groups);
    virtual void logReceivingMessagesDone();
    virtual void logReceivingGroup(const char* group, uint32 first, uint32 last, uint32 lastSeen);
    virtual void logReceivingGroupDone(const char* group);
    // An article over the size bound was skipped (recorded).
    virtual void logArticleTooBig(const char* group, uint64 number);
    // The article state: here every group reads 0 and nothing is kept.
    virtual void setLastArticle(const char* group, uint64 number);
    virtual bool getLastArticle(const char* group, uint64* number);

    // The send pass, then the receive pass, each in its own exchange frame.
    void exchangeMessages() override;
    void sendMessages();
    void receiveMessages();

protected:
    const Configuration* getConfiguration() const;

private:
    enum Fetched { Stored, Gone, TooBig, Failed };
    // Fetches article number of group and stores it durably.
    Fetched fetchArticle(const char* group, uint64 number);
    // Whether to record the number after that outcome.
    static bool recordsNumber(Fetched fetched);
    // The walk after a vanished S: true when an article was stored (the stepping follows);
    // *endPass when the pass must end.
    bool walkFrom(const char* group, uint64 first, uint64 last, uint64* current, bool* endPass);
    // The NEXT stepping; *endPass when the pass must end.
    void stepThrough(const char* group, uint64 recorded, uint64 last, bool* endPass);

    const Configuration* configuration; // looper lock
};
