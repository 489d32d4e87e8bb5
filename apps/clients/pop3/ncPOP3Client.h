// The exchange controller of one mailbox: at its countdown it logs in, fetches every message
// into the store and deletes on the server only what the store holds durably.
#pragma once

#include <memory>
#include <vector>

#include "BLooper.h"
#include "ClientConfiguration.h"
#include "SupportDefs.h"
#include "ncExchange.h"
#include "npPOP3Client.h"

class mMessage822;

// An exchange runs sessions: STAT, then per message LIST and RETR into memory, stamped with
// the "Received" header (first), the mailbox's recipient (when not empty) and source. The
// fetched messages are stored in groups, each in one attribute batch made durable with one
// barrier (BAttributeBatch::CommitDurably): a group is stored when 64 messages or 8 MiB are
// held, 250 ms after its first message came, and at the end of the session. Only then, and
// only for the messages of the group that were stored, is DELE sent, in order. A message the
// store refuses stays on the server; a failed barrier deletes nothing of its group.
//
// A session ends after the last message, after SyncIntervall messages (when not 0; the next
// session then numbers what is left from 1 again), after ten failed retrievals in a row, and
// when the connection is gone (nothing held is stored then: without DELE it would come again).
// It ends with QUIT, whose reply is read. The exchange ends after a session that was not cut
// short by SyncIntervall, that deleted nothing, or that lost its connection, and once quitting.
class ncPOP3Client : public ncExchange<BLooper>, public npPOP3Client {
public:
    class Configuration : public npPOP3Client::Configuration, public ClientConfiguration {
    public:
        Configuration();
        ~Configuration() override;

        char* recipient;         // "" by default; added to every message when not empty
        char* source;            // NULL by default; the source of every message when set
        uint32 syncInterval;     // messages per session; 0 for all in one
        uint32 exchangeInterval; // pulses between exchanges; 0 for none
        uint32 timeOut;          // seconds for each reply line; no setting changes it
    };

    // Stored together once this many messages or bytes are held, or this long after the
    // first of them came.
    static constexpr size_t groupMessages = 64;
    static constexpr uint64 groupBytes = 8ULL * 1024 * 1024;
    static constexpr bigtime_t groupDelay = 250000;
    // A session ends after this many failed retrievals in a row.
    static constexpr uint32 failuresInARow = 10;

    ncPOP3Client();
    ~ncPOP3Client() override;

    // Under the looper lock; also hands the record to the protocol layer and sets the
    // socket's time-out. True.
    bool SetConfiguration(const Configuration* configuration);

    virtual void logExchangingMessages();
    virtual void logExchangingMessagesDone();
    virtual void logNumberOfNewMessages(uint32 count);
    // A message listed over maxMessageSize was left on the server.
    virtual void logMessageTooBig(uint64 number, uint64 size);

    void exchangeMessages() override;

    // For tests and the benchmark: the barriers made so far. Looper thread.
    uint64 countBarriers() const;

private:
    struct Held {
        uint64 number;
        std::unique_ptr<mMessage822> message;
    };
    struct Session {
        std::vector<Held> held;
        uint64 heldBytes = 0;
        bigtime_t firstHeldAt = 0;
        uint64 deleted = 0;
        uint32 failures = 0;  // failed retrievals in a row
        bool cut = false;     // SyncIntervall reached: another session follows
        bool stopped = false; // no further message in this session
        bool lost = false;    // the connection is gone
    };

    // After a failed operation: whether the session's connection is gone (a time-out counts,
    // and drops it).
    bool connectionLost();
    // One session; true when the exchange goes on with another.
    bool runSession();
    // Stores what the session holds and deletes it on the server.
    void storeHeld(Session& session);
    // The held messages stored in one batch made durable: which of them the store holds.
    std::vector<bool> storeDurably(std::vector<Held>& held);

    const Configuration* configuration; // looper lock
    uint64 barriers;
};
