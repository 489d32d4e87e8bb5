// One mailbox's exchanges: sessions of fetching, durable group stores and the deletions they
// allow.
#include "ncPOP3Client.h"

#include <cassert>
#include <cstring>

#include "BAttributeBatch.h"
#include "BEntry.h"
#include "BNode.h"
#include "OS.h"
#include "mMessage822.h"
#include "sString.h"

namespace {

constexpr int32 kPortCapacity = 100;
constexpr int kFailureAbove = 999;
// The batch's anchor: any node of the volume.
const char* const kVolumeRoot = "/boot";
// Bytes of a message counted for its group: its lines and their line ends.
constexpr uint64 kLineEndLength = 2;
// sSocket's code for a read or send that ran out of time.
constexpr int kTimedOut = 1;

uint64 sizeOf(const mMessage822& message) {
    uint64 bytes = 0;
    for (uint32 n = 0; n < message.GetLineCount(); n++)
        bytes += strlen(message.GetLine(n)) + kLineEndLength;
    return bytes;
}

// Removes the file a store of message wrote, so that a store anew writes a new one with every
// attribute.
void forgetStoredFile(mMessage822& message) {
    const char* name = message.GetMessageFileName();
    if (name != NULL) {
        BEntry entry(name);
        entry.Remove();
    }
    message.cloneMessage();
}

} // namespace

ncPOP3Client::Configuration::Configuration()
    : recipient(sString::duplicateString("")), source(NULL), syncInterval(0), exchangeInterval(600),
      timeOut(300) {}

ncPOP3Client::Configuration::~Configuration() {
    delete[] recipient;
    delete[] source;
}

ncPOP3Client::ncPOP3Client()
    : ncExchange<BLooper>("ncPOP3Client", B_NORMAL_PRIORITY, kPortCapacity), configuration(NULL),
      barriers(0) {
    Run();
}

ncPOP3Client::~ncPOP3Client() {}

bool ncPOP3Client::SetConfiguration(const Configuration* newConfiguration) {
    if (!Lock())
        return true;
    configuration = newConfiguration;
    npPOP3Client::SetConfiguration(newConfiguration);
    if (newConfiguration != NULL)
        setExchangeTiming(true, newConfiguration->exchangeInterval, newConfiguration->timeOut);
    else
        setExchangeTiming(false, 0, 0);
    Unlock();
    return true;
}

void ncPOP3Client::logExchangingMessages() {}
void ncPOP3Client::logExchangingMessagesDone() {}
void ncPOP3Client::logNumberOfNewMessages(uint32) {}
void ncPOP3Client::logMessageTooBig(uint64, uint64) {}

uint64 ncPOP3Client::countBarriers() const {
    return barriers;
}

void ncPOP3Client::exchangeMessages() {
    if (beginExchange() != Ready)
        return;
    logExchangingMessages();
    while (runSession() && !isQuitting()) {
    }
    logExchangingMessagesDone();
    endExchange();
}

bool ncPOP3Client::connectionLost() {
    // A reply that came too late would be taken for the next one's: such a session is over.
    if (socket.getError() == kTimedOut)
        socket.dropConnection();
    return !socket.validateSocket();
}

bool ncPOP3Client::runSession() {
    uint64 count = 0;
    uint64 size = 0;
    Session session;
    if (GetMailboxStatus(&socket, &count, &size) > kFailureAbove) {
        // The session opening told what failed, if it did.
        session.stopped = true;
        session.lost = connectionLost();
    } else {
        logNumberOfNewMessages(static_cast<uint32>(count));
    }
    for (uint64 number = 1; !session.stopped && !session.cut && number <= count && !isQuitting();
         number++) {
        // Fetch one message into memory.
        auto message = std::make_unique<mMessage822>();
        if (ReceiveMessage(&socket, number, message.get()) <= kFailureAbove) {
            session.failures = 0;
            if (configuration->source != NULL)
                message->setSource(configuration->source);
            if (configuration->recipient != NULL && configuration->recipient[0] != '\0')
                message->AddRecipient(configuration->recipient);
            if (session.held.empty())
                session.firstHeldAt = system_time();
            session.heldBytes += sizeOf(*message);
            session.held.push_back({number, std::move(message)});
        } else if (lastMessageTooBig()) {
            logMessageTooBig(number, lastListedSize());
        } else if (connectionLost()) {
            session.lost = session.stopped = true;
        } else if (++session.failures >= failuresInARow) {
            session.stopped = true;
        }
        if (configuration->syncInterval != 0 && number >= configuration->syncInterval)
            session.cut = true;
        // Store a full group now; the rest at the end of the session.
        if (session.held.size() >= groupMessages || session.heldBytes >= groupBytes ||
            (!session.held.empty() && system_time() - session.firstHeldAt >= groupDelay))
            storeHeld(session);
    }
    // Without the connection nothing held can be deleted: it stays on the server, whose next
    // session offers it again.
    if (!session.lost) {
        storeHeld(session);
        CloseSession(&socket);
    }
    socket.dropConnection();
    return session.cut && !session.lost && session.deleted > 0;
}

void ncPOP3Client::storeHeld(Session& session) {
    if (!session.held.empty() && !session.lost) {
        std::vector<bool> stored = storeDurably(session.held);
        for (size_t i = 0; i < session.held.size() && !session.lost; i++) {
            if (!stored[i])
                continue;
            if (DeleteMessage(&socket, session.held[i].number) <= kFailureAbove)
                session.deleted++;
            else if (connectionLost())
                session.lost = session.stopped = true;
        }
    }
    session.held.clear();
    session.heldBytes = 0;
}

std::vector<bool> ncPOP3Client::storeDurably(std::vector<Held>& held) {
    std::vector<bool> stored(held.size(), false);
    std::vector<size_t> pending;
    for (size_t i = 0; i < held.size(); i++)
        pending.push_back(i);
    BNode anchor(kVolumeRoot);
    while (!pending.empty()) {
        BAttributeBatch batch(&anchor);
        if (batch.InitCheck() != B_OK)
            return stored;
        // Every message of the group into the batch; the first refusal undoes the batch.
        size_t refused = pending.size();
        for (size_t k = 0; k < pending.size() && refused == pending.size(); k++) {
            if (!held[pending[k]].message->StoreMessage())
                refused = k;
        }
        if (refused == pending.size()) {
            barriers++;
            if (batch.CommitDurably() == B_OK) {
                for (size_t index : pending)
                    stored[index] = true;
            }
            return stored;
        }
        batch.Abandon();
        // The files of this attempt have no attributes: removed, and the others stored anew
        // without the refused one, which stays on the server.
        for (size_t k = 0; k <= refused; k++)
            forgetStoredFile(*held[pending[k]].message);
        pending.erase(pending.begin() + static_cast<ptrdiff_t>(refused));
    }
    return stored;
}
