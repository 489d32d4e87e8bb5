// One news server's exchanges: the posting pass over the target's queue and the fetching pass
// over the configured groups.
#include "ncNNTPClient.h"

#include <algorithm>

#include "BEntry.h"
#include "mMessage822.h"

namespace {

constexpr int kFailureAbove = 999;
// ReceiveMessage and IgnoreMessage give this result for a reply outside 200 to 299, so it doesn't
// tell why the server refused. It has to be read together with GetProtocolStatus.
constexpr int kRefused = 1007;
// The server's words for an article that is not there.
constexpr int16 kNoSuchArticleNumber = 423;
constexpr int16 kNoSuchArticleID = 430;

} // namespace

ncNNTPClient::Configuration::Configuration()
    : target(NULL), source(NULL), rescanInterval(6000), exchangeInterval(600), hitDelay(5),
      timeOut(300) {}

ncNNTPClient::Configuration::~Configuration() {
    delete[] target;
    delete[] source;
}

ncNNTPClient::ncNNTPClient() : configuration(NULL) {}

ncNNTPClient::~ncNNTPClient() {}

bool ncNNTPClient::SetConfiguration(const Configuration* newConfiguration) {
    if (!Lock())
        return true;
    // This class and the protocol layer both keep the bare pointer, and neither copies nor frees
    // it. The configuration must therefore outlive its use here, until another one or NULL is set.
    configuration = newConfiguration;
    npNNTPClient::SetConfiguration(newConfiguration);
    if (newConfiguration == NULL)
        configureQueue(false, NULL, 0, 0, 0, 0);
    else
        configureQueue(true, newConfiguration->target, newConfiguration->rescanInterval,
                       newConfiguration->exchangeInterval, newConfiguration->hitDelay,
                       newConfiguration->timeOut);
    Unlock();
    // Fills the queue from the query at once.
    Rescan();
    return true;
}

const ncNNTPClient::Configuration* ncNNTPClient::getConfiguration() const {
    return configuration;
}

void ncNNTPClient::logExchangingMessages() {}
void ncNNTPClient::logExchangingMessagesDone() {}
void ncNNTPClient::logSendingMessages(uint32) {}
void ncNNTPClient::logSendingMessagesDone() {}
void ncNNTPClient::logReceivingMessages(uint32) {}
void ncNNTPClient::logReceivingMessagesDone() {}
void ncNNTPClient::logReceivingGroup(const char*, uint32, uint32, uint32) {}
void ncNNTPClient::logReceivingGroupDone(const char*) {}
void ncNNTPClient::logArticleTooBig(const char*, uint64) {}

void ncNNTPClient::setLastArticle(const char*, uint64) {}

// Returning true with 0 makes a group look recorded rather than new, so without an override the
// receive pass begins at the server's first article. An override returns false for a group it has
// no record of.
bool ncNNTPClient::getLastArticle(const char*, uint64* number) {
    *number = 0;
    return true;
}

void ncNNTPClient::exchangeMessages() {
    logExchangingMessages();
    sendMessages();
    receiveMessages();
    logExchangingMessagesDone();
}

// Supplies sendPass with the NNTP steps only. The hooks capture this, and the send hook posts over
// the same socket the receive pass uses.
void ncNNTPClient::sendMessages() {
    PassHooks hooks;
    hooks.start = [this](uint32 count) { logSendingMessages(count); };
    hooks.send = [this](mMessage822* message) { return SendMessage(&socket, message); };
    hooks.end = [this] { logSendingMessagesDone(); };
    hooks.stopBeforeSending = true;
    sendPass(hooks);
}

// Gone and TooBig are recorded like Stored, since asking again would end the same way. Failed may
// be temporary, so its number stays open.
bool ncNNTPClient::recordsNumber(Fetched fetched) {
    return fetched != Failed;
}

ncNNTPClient::Fetched ncNNTPClient::fetchArticle(const char* group, uint64 number) {
    mMessage822 message;
    int result = ReceiveMessage(&socket, number, &message);
    if (result <= kFailureAbove) {
        if (configuration->source != NULL)
            message.setSource(configuration->source);
        // Recorded only once it is on disk: a crash never skips an article.
        if (message.StoreMessageDurably())
            return Stored;
        // What the failed store wrote has no attributes: nothing would ever find it.
        if (message.GetMessageFileName() != NULL)
            BEntry(message.GetMessageFileName()).Remove();
        // The number stays unrecorded, so the next exchange fetches the article again.
        return Failed;
    }
    // Both the result and the code are needed. A reply such as 480 also gives 1007, but says
    // nothing about the article, so it falls through to Failed.
    if (result == kRefused &&
        (GetProtocolStatus() == kNoSuchArticleNumber || GetProtocolStatus() == kNoSuchArticleID))
        return Gone;
    // An oversized article comes back as 1008, the same as a lost connection; only this flag tells
    // them apart.
    if (lastArticleTooBig()) {
        logArticleTooBig(group, number);
        return TooBig;
    }
    return Failed;
}

// On entry *current is the recorded number, on return the last number tried. With 10 recorded,
// first 50 and last 60, number starts at 49 and the first request is for 50. The test on first
// keeps an unsigned 0 from wrapping round.
bool ncNNTPClient::walkFrom(const char* group, uint64 first, uint64 last, uint64* current,
                            bool* endPass) {
    // Numbers below the server's first are gone already.
    uint64 number = std::max(*current, first > 0 ? first - 1 : 0);
    while (number < last) {
        number++;
        if (isQuitting()) {
            *endPass = true;
            return false;
        }
        Fetched fetched = fetchArticle(group, number);
        if (recordsNumber(fetched))
            setLastArticle(group, number);
        *current = number;
        // *endPass is left alone: the stored article is now the server's current one, so NEXT can
        // go on from it.
        if (fetched == Stored)
            return true;
        if (fetched != Gone) {
            *endPass = true;
            return false;
        }
    }
    // Everything up to the last was gone.
    *endPass = true;
    return false;
}

// With 10 recorded and 12 as last, NEXT replies of 9, 11, 12 and 13 skip 9, fetch 11 and 12, and
// stop at 13. A refused NEXT, as at the end of a group, ends this group but not the pass.
void ncNNTPClient::stepThrough(const char* group, uint64 recorded, uint64 last, bool* endPass) {
    bool stepped = false;
    uint64 previous = 0;
    for (;;) {
        uint64 number = 0;
        if (isQuitting() || GetNextMessageNumber(&socket, &number) > kFailureAbove || isQuitting())
            return;
        // A server that does not move on would hold the pass for ever.
        if (stepped && number <= previous)
            return;
        // Lets the first reply be any number, even 0; the comparison with previous starts with the
        // second.
        stepped = true;
        previous = number;
        // Dealt with already, or left for the next exchange.
        if (number <= recorded)
            continue;
        if (number > last)
            return;
        Fetched fetched = fetchArticle(group, number);
        // An oversized article is recorded, but its connection has been dropped, and a new one
        // would have no group selected for NEXT. The pass ends here for that reason.
        if (!recordsNumber(fetched) || fetched == TooBig) {
            if (fetched == TooBig)
                setLastArticle(group, number);
            *endPass = true;
            return;
        }
        // Written after each article, so an interrupted pass resumes behind the last one dealt
        // with. Gone articles get here too, and the stepping continues.
        setLastArticle(group, number);
        recorded = number;
    }
}

// Once beginExchange has returned Ready, the loop is left by break and not by return, so that
// endExchange is reached.
void ncNNTPClient::receiveMessages() {
    if (beginExchange() != Ready)
        return;
    const std::vector<std::string>& groups = configuration->groups;
    logReceivingMessages(static_cast<uint32>(groups.size()));
    bool endPass = false;
    for (size_t index = 0; index < groups.size() && !endPass && !isQuitting(); index++) {
        const char* group = groups[index].c_str();
        uint64 count = 0;
        uint64 first = 0;
        uint64 last = 0;
        if (ChangeGroup(&socket, group, &count, &first, &last) > kFailureAbove)
            continue;
        uint64 recorded = 0;
        if (!getLastArticle(group, &recorded)) {
            // A new group starts at the server's last article.
            logReceivingGroup(group, static_cast<uint32>(first), static_cast<uint32>(last),
                              static_cast<uint32>(last));
            setLastArticle(group, last);
            continue;
        }
        logReceivingGroup(group, static_cast<uint32>(first), static_cast<uint32>(last),
                          static_cast<uint32>(recorded));
        if (last <= recorded) {
            logReceivingGroupDone(group);
            continue;
        }
        if (isQuitting())
            break;
        // Position the server on the recorded article; when it is gone, on the next one there.
        uint64 current = recorded;
        int positioned = IgnoreMessage(&socket, recorded);
        if (positioned > kFailureAbove) {
            // The order of the tests matters: walkFrom runs only for a 423 reply. Any other
            // failure to position, or a walk that stored nothing, ends the pass.
            if (positioned != kRefused || GetProtocolStatus() != kNoSuchArticleNumber ||
                !walkFrom(group, first, last, &current, &endPass)) {
                endPass = true;
                break;
            }
        }
        // Takes current, not recorded, because the walk may have moved on. With 10 recorded but
        // gone and 15 stored by the walk, stepping skips numbers up to 15.
        stepThrough(group, current, last, &endPass);
        if (!endPass)
            logReceivingGroupDone(group);
    }
    logReceivingMessagesDone();
    endExchange();
}
