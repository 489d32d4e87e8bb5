// The pending queue and the send pass of the sending clients.
#include "ncSendingExchange.h"

#include <algorithm>
#include <cstring>

#include "BAttributeBatch.h"
#include "BNode.h"
#include "mMessage822.h"
#include "qQuery.h"

namespace {

// Roster callbacks and the send pass share one vector of entry pointers, so both depend on the
// looper's thread or its lock to keep the indices of a running walk valid. configureQueue sets the
// timing and then the query, whose matches arrive through addEntryReference. In a pass, a message
// goes from the queue to the send hook and then waits in a local group. storeSent writes that
// group and only afterwards removes its entries, so a message that was sent but not stored is
// still queued.
constexpr const char* kNewMessages = "(Kessaly:status=New) && (BEOS:TYPE=message/rfc822)";
constexpr const char* kTargetAttribute = "Kessaly:target";
constexpr const char* kVolumeRoot = "/boot";

} // namespace

// Keeps the queue's own pointer beside the loaded message: ref is what dropFromQueue searches for
// once the status is stored, and it is not owned here.
struct ncSendingExchange::SentMessage {
    const entry_ref* ref;
    std::unique_ptr<mMessage822> message;
};

ncSendingExchange::ncSendingExchange() : ncExchange<qQueryRoster>(0) {}

ncSendingExchange::~ncSendingExchange() {}

bool ncSendingExchange::addEntryReference(const entry_ref* ref) {
    if (!isConfigured())
        return false;
    noteQueryHit(hitDelay);
    pending.push_back(ref);
    return true;
}

bool ncSendingExchange::removeEntryReference(const entry_ref* ref) {
    if (!isConfigured())
        return false;
    dropFromQueue(ref);
    return true;
}

size_t ncSendingExchange::countPending() const {
    return pending.size();
}

// Compares addresses, not the files they name, so only the very entry_ref that was queued matches.
// An absent one is no error: the roster may report a removal after a pass has already taken the
// entry off.
void ncSendingExchange::dropFromQueue(const entry_ref* ref) {
    auto found = std::find(pending.begin(), pending.end(), ref);
    if (found != pending.end())
        pending.erase(found);
}

void ncSendingExchange::configureQueue(bool configured, const char* target, uint32 rescanInterval,
                                       uint32 exchangeInterval, uint32 delay,
                                       uint32 socketTimeOut) {
    // Comes before the query is set, because addEntryReference refuses entries while the
    // controller is not configured.
    setExchangeTiming(configured, exchangeInterval, socketTimeOut);
    hitDelay = delay;
    if (!configured || target == nullptr) {
        SetQueryString(nullptr);
        return;
    }
    char* term = qQuery::BuildQueryString(kTargetAttribute, target, qQuery::Equal);
    char* query = qQuery::AppendQueryString(kNewMessages, term, qQuery::And);
    SetQueryString(query);
    delete[] term;
    delete[] query;
    SetRescanIntervall(rescanInterval);
}

ncSendingExchange::PassResult ncSendingExchange::sendPass(const PassHooks& hooks) {
    switch (beginExchange()) {
    case NotConfigured:
        return PassNotConfigured;
    case Quitting:
        return PassQuitting;
    case Busy:
        return PassBusy;
    case Ready:
        break;
    }
    const uint32 count = static_cast<uint32>(pending.size());
    hooks.start(count);
    std::vector<SentMessage> sent;
    bigtime_t groupStart = 0;
    // Downwards, so entries taken off the queue do not move the indices still to come; the
    // sent ones leave it only when their group is stored, after the walk has passed them.
    for (uint32 index = count; index-- > 0;) {
        // Leaves by break, not return: the group already sent must still be stored, the end hook
        // run and the semaphore released, which Quit waits for.
        if (isQuitting() || index >= pending.size())
            break;
        const entry_ref* ref = pending[index];
        // An entry whose file cannot be opened or read stays queued.
        auto message = std::make_unique<mMessage822>();
        if (!message->ReadMessage(ref))
            continue;
        if (strcmp(message->GetStatus(), "New") != 0) {
            dropFromQueue(ref);
            continue;
        }
        if (hooks.stopBeforeSending && isQuitting())
            break;
        // A group older than kStatusGroupTime is stored before the next network work.
        if (!sent.empty() && system_time() - groupStart >= kStatusGroupTime)
            storeSent(sent);
        if (hooks.send(message.get()) > 999)
            continue;
        message->setStatus("Old");
        // The group's clock starts after its first message has been sent, so that message's own
        // sending time does not count towards the limit.
        if (sent.empty())
            groupStart = system_time();
        sent.push_back({ref, std::move(message)});
        if (sent.size() >= kStatusGroupSize || system_time() - groupStart >= kStatusGroupTime)
            storeSent(sent);
    }
    storeSent(sent);
    hooks.end();
    endExchange();
    return PassRan;
}

void ncSendingExchange::storeSent(std::vector<SentMessage>& sent) {
    if (sent.empty())
        return;
    std::vector<const entry_ref*> stored;
    {
        BNode volumeRoot(kVolumeRoot);
        BAttributeBatch batch(&volumeRoot);
        for (SentMessage& entry : sent) {
            if (entry.message->StoreMessage())
                stored.push_back(entry.ref);
        }
        // A failed commit keeps the whole group queued, while a single failed StoreMessage keeps
        // back just its own entry.
        if (batch.Commit() != B_OK)
            stored.clear();
    }
    for (const entry_ref* ref : stored)
        dropFromQueue(ref);
    sent.clear();
}
