// A looper that keeps the result set of a live attribute query on the boot volume: it reports
// each entry that joins or leaves the set to its subclass and rescans on request and on a
// countdown of pulses.
#pragma once

#include <map>

#include "BList.h"
#include "BLooper.h"
#include "BQuery.h"
#include "SupportDefs.h"
#include "entry_ref.h"
#include "node_ref.h"

class BMessage;

// The set changes only in the thread that holds the looper lock: the roster's own thread for
// live updates ('QUPD'), pulses ('_PUL') and rescans asked for with code 0 or Rescan, the
// caller's for SynchronusRescan. The hooks addEntryReference and removeEntryReference run
// there, with the looper locked; the entry_ref they get is the roster's own copy, valid from
// addEntryReference until removeEntryReference returns. Entries are told apart by node, so a
// file joins the set once.
//
// Every rescan reports each held entry as leaving and each entry of the new result as joining,
// also those that were there before.
//
// Countdown: a pulse with the countdown at 0 rescans (when the interval is not 0) and sets the
// countdown to the interval; any other pulse counts it down. So a roster rescans at the first
// pulse after it is built and then every interval + 1 pulses; interval 0 never rescans by
// itself.
//
// A subclass that overrides DispatchMessage passes what it does not handle, at least codes 0,
// 'QUPD' and '_PUL', on to qQueryRoster::DispatchMessage; one that overrides Quit ends with
// qQueryRoster::Quit; one that overrides rescan calls qQueryRoster::rescan.
class qQueryRoster : public BLooper {
public:
    // Starts the looper "qQueryRoster"; countdown 0, no query string.
    explicit qQueryRoster(uint64 rescanInterval);
    // Frees the query string; Quit has emptied the set.
    virtual ~qQueryRoster();

    virtual void DispatchMessage(BMessage* message, BHandler* handler) override;
    // Locks the looper, clears the query, reports every held entry as leaving and quits the
    // looper, which deletes the roster.
    virtual void Quit() override;

    // Gives the query its predicate: the query string, when there is one.
    virtual void setQuery(BQuery* query);
    // Hooks: an entry joined or is leaving the set. The base gives true; results are not used.
    virtual bool addEntryReference(const entry_ref* ref);
    virtual bool removeEntryReference(const entry_ref* ref);
    // Rebuilds the set from a fresh live query on the boot volume.
    virtual void rescan();
    // Under the looper lock: the roster's entry at index (valid while the entry is held; a
    // caller on another thread keeps the lock while it uses it), or NULL past the end.
    virtual entry_ref* GetQueryItem(uint32 index);
    // Under the looper lock: the number of entries.
    virtual uint32 CountQueryItems();

    // Under the looper lock; used from the next rescan on. NULL clears it.
    void SetQueryString(const char* predicate);
    // Under the looper lock: the interval and the countdown become n.
    void SetRescanIntervall(uint64 n);
    // A rescan in the roster's own thread, later.
    void Rescan();
    // A rescan now, in the calling thread, with the looper locked.
    void SynchronusRescan();

    // Adds the entry unless its node is held (then true and no hook); otherwise the result of
    // addEntryReference for the stored copy.
    bool addQueryItem(const entry_ref* ref, const node_ref* node);
    // Removes the entry at index, reports it and frees it; false when there is none.
    bool removeQueryItem(uint32 index);
    // Removes the entry with that node, if held.
    void removeQueryItem(const node_ref* node);
    // Removes every entry, reporting them first to last.
    void removeItems();

    // "qQueryRoster\n", one path per entry, "%Ld items\n" on standard error.
    void PrintToStream();

private:
    void handleQueryUpdate(BMessage* message);
    void handlePulse();
    // The three records of the entries agree: one node per entry, each held once.
    bool itemsAgree() const;

    uint32 pulseCountdown; // looper lock
    uint64 rescanInterval; // looper lock
    char* queryString;     // looper lock; owned
    BQuery query;          // looper lock
    BList entryRefs;       // looper lock; owns its entry_ref*
    BList nodeRefs;        // looper lock; owns its node_ref*, same index as entryRefs
    // looper lock: the nodes of nodeRefs with their entries, so that a full rescan of a large
    // store does not search the list once per entry, and a node leaving the set is found by
    // its entry's address instead of by comparing every node.
    std::map<node_ref, entry_ref*> heldNodes;
};
