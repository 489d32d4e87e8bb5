// The exchange controller of the clients that send stored messages (smtp, nntp): a live query
// for the new messages of its target feeds the pending queue, and the send pass hands the
// queued messages to the protocol layer, latest first, marking each one sent "Old".
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "SupportDefs.h"
#include "entry_ref.h"
#include "ncExchange.h"
#include "qQueryRoster.h"

class mMessage822;

// The queue holds the roster's own entry_ref copies, in the order the roster reported them;
// an entry leaves it at the latest when the roster reports it removed. A rescan reports every
// held entry removed and every match added, so it rebuilds the queue from the query.
//
// The send pass (sendPass), in the looper's thread:
// 1. the exchange frame (busy: the pass is skipped, and the caller told so);
// 2. the start hook with the number n of queued entries;
// 3. for index n-1 down to 0, stopping at quitting: the entry's message is read from the
//    store; an unreadable one stays queued; one whose status is no longer exactly "New"
//    (another program handled it) leaves the queue unsent; otherwise the protocol layer sends
//    it, and a result of 999 or less marks it "Old";
// 4. the end hook, and the frame is left.
// The "Old" status of sent messages is written in groups, each in one attribute batch that
// is opened only after the network work of its messages: at most kStatusGroupSize messages
// or about kStatusGroupTime of sending, and what is left when the pass ends. An entry leaves
// the queue once its status is stored; one whose store fails stays queued (it is then sent
// again at the next exchange rather than lost).
class ncSendingExchange : public ncExchange<qQueryRoster> {
public:
    // Rescan interval 0 and no query until a target is set.
    ncSendingExchange();
    ~ncSendingExchange() override;

    // Not configured: false, nothing queued. Otherwise the countdown is cut to the hit delay
    // and the entry queued; true.
    bool addEntryReference(const entry_ref* ref) override;
    // Not configured: false. Otherwise the entry leaves the queue if queued; true.
    bool removeEntryReference(const entry_ref* ref) override;

    // For tests, under the looper lock: the number of queued entries.
    size_t countPending() const;

    // The hooks of one pass.
    struct PassHooks {
        std::function<void(uint32 count)> start;
        // The protocol layer's result for one message.
        std::function<int32(mMessage822* message)> send;
        std::function<void()> end;
        // Checks quitting once more between reading a message and sending it.
        bool stopBeforeSending = false;
    };
    enum PassResult { PassRan, PassNotConfigured, PassQuitting, PassBusy };

protected:
    // Under the looper lock: the controller's timing, and the query for target's new messages
    // (no target: no query, an empty queue); a rescan then fills the queue.
    void configureQueue(bool configured, const char* target, uint32 rescanInterval,
                        uint32 exchangeInterval, uint32 hitDelay, uint32 socketTimeOut);
    PassResult sendPass(const PassHooks& hooks);

private:
    static constexpr size_t kStatusGroupSize = 64;
    static constexpr bigtime_t kStatusGroupTime = 50000;

    struct SentMessage;
    // Stores the "Old" status of the sent messages in one batch and takes the stored ones
    // off the queue.
    void storeSent(std::vector<SentMessage>& sent);
    void dropFromQueue(const entry_ref* ref);

    std::vector<const entry_ref*> pending; // looper lock
    uint32 hitDelay = 0;                   // looper lock
};
