// The common ground of the router's rule engines: a live query roster that collects the entries
// its query reports and handles them in groups, every write of a group committed together.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "SupportDefs.h"
#include "entry_ref.h"
#include "qQueryRoster.h"

class BAttributeBatch;
class BEntry;
class BMessage;
class BNode;

// Groups. addEntryReference (the engine's) makes its first checks and hands the entry to
// addPending, which keeps a copy; the first entry of a group posts the engine a private
// message, which comes after every report already queued, so one group gathers what arrived
// together. A group is at most kGroupSize entries or about kGroupTime of work, all of whose
// attribute writes (the store's own batches join it) go into one outer BAttributeBatch that
// is committed durably once. The hooks of the group's entries run after the commit, entry by
// entry in report order, so nothing is reported for a write that was rolled back.
//
// When a write fails, or the commit does, the group is abandoned: nothing of it is stored, the
// files it created are removed, and each of its entries is handled again in a group of its
// own. An entry that still fails gets the engine's failed hook and stays as it was.
//
// An entry that leaves the result set before its group (removeEntryReference) is dropped. A
// rescan handles every entry it reported before it returns, so whoever wraps rescan wraps
// that work too. Everything here runs in the thread that holds the looper lock.
class mRuleEngine : public qQueryRoster {
public:
    // The text of value as a query takes it literally: double-quoted, with "\", """, "*" and
    // "[" escaped, so it matches itself and nothing else and cannot change the query around it.
    static std::string quotedQueryValue(const char* value);

    mRuleEngine();
    ~mRuleEngine() override;

    // Drops the entry if it waits for its group; true.
    bool removeEntryReference(const entry_ref* ref) override;
    // The roster's rescan, then every entry it reported handled, group by group.
    void rescan() override;
    // The group message handles the next group; everything else goes to the roster's base.
    void MessageReceived(BMessage* message) override;

protected:
    // What became of one entry of a group.
    struct Handling {
        enum Outcome {
            Settled,   // nothing of it waits for the commit: nothing written, or done at once
            Written,   // its writes wait for the group's commit
            NotStored, // a write failed, so the group must be abandoned
        };
        Outcome outcome = Settled;
        // Files its writes created, removed when the group is abandoned.
        std::vector<std::string> createdFiles;
        // Its hooks: run once the group is committed, or, for a settled entry, also when the
        // group was abandoned. May be empty.
        std::function<void()> report;
    };

    // Under the looper lock: keep() stores the engine's configuration, which is in use with
    // query (NULL: none, the engine is not configured) and, with a query, rescanInterval;
    // then a full rescan is asked for. True.
    bool configure(const std::function<void()>& keep, const char* query, uint32 rescanInterval);
    // The first checks of a reported entry: a configured engine (when needsConfiguration) and a
    // valid entry (a name without "/"; the file is looked up only when its group handles it, so
    // one that is gone by then fails there). Then a copy of ref waits for the next group and the
    // result is true; otherwise the failed hook (entryFailed) runs at once and the result is
    // false.
    bool admit(const entry_ref* ref, bool needsConfiguration);
    // Handles one entry inside its group's batch.
    virtual Handling handleEntry(const entry_ref& ref) = 0;
    // The engine's failed hook, for an entry whose writes failed in a group of its own.
    virtual void entryFailed(const entry_ref& ref) = 0;
    // Whether a group of that many entries, handled in elapsed microseconds, takes no more:
    // kGroupSize entries or kGroupTime. A subclass may bound its groups otherwise.
    virtual bool groupIsFull(size_t entries, bigtime_t elapsed) const;
    // After the hooks of every entry of a group ran, committed or abandoned. Nothing here.
    virtual void groupHandled();

    // True when ref names a regular file (not a folder, not a link) below the store root
    // "/boot/home/messages"; then *path is its host path and, when given, *status its stat as
    // the check read it and *entry the entry checked (links not followed), so the file is
    // looked up only once. Only for handleEntry.
    bool isMessageFile(const entry_ref& ref, std::string* path, struct stat* status = NULL,
                       BEntry* entry = NULL) const;

    // True when the node's own "Kessaly:status" reads "New" and its "Kessaly:target" target
    // (a message read without them would only seem so).
    static bool isRoutedTo(const BNode& node, const char* target);

    // The loop guard of redirected messages: the targets of the redirect rules a message has
    // passed, one per line, as a string attribute.
    static constexpr const char* kRedirectedAttribute = "Kessaly:redirected";
    // The node's string attribute up to its first NUL; "" when it has none.
    static std::string readStringAttribute(const BNode& node, const char* name);
    // Writes value and its NUL over the whole attribute; false when not all of it was written.
    static bool writeStringAttribute(BNode& node, const char* name, const std::string& value);

private:
    static constexpr size_t kGroupSize = 256;
    static constexpr bigtime_t kGroupTime = 20000;
    static constexpr uint32 kHandleGroup = 'mGRP';
    static constexpr size_t kShortValue = 256;

    typedef std::tuple<dev_t, ino_t, std::string> EntryKey;

    bool configured; // looper lock: a configuration with its query is in use
    static EntryKey keyOf(const entry_ref& ref);

    void addPending(const entry_ref* ref);
    bool takePending(entry_ref* ref);
    void postGroupMessage();
    // One group of the pending entries.
    void handleNextGroup();
    // One entry in a group of its own.
    void handleAlone(const entry_ref& ref);
    // Handles the entries next gives (at most limit, or fewer once the group's time is up) in
    // one batch; false when the group was abandoned or its commit failed.
    bool handleBatch(const std::function<bool(entry_ref*)>& next, size_t limit,
                     std::vector<entry_ref>* group, std::vector<Handling>* handlings);
    // After an abandoned group: its files removed, settled entries reported, the others
    // handled again alone (retry) or reported failed.
    void settleAbandoned(const std::vector<entry_ref>& group, std::vector<Handling>& handlings,
                         bool retry);

    std::list<entry_ref> pending;                                    // looper lock
    std::map<EntryKey, std::list<entry_ref>::iterator> pendingIndex; // looper lock
    bool groupPosted;                                                // looper lock
    std::string storeRoot; // looper lock: host path of the store root, set for each group
};
