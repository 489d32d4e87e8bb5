// mRuleEngine: pending entries, their groups, the batch around each group and what happens
// when a group is abandoned.
#include "mRuleEngine.h"

#include <cassert>
#include <cstring>

#include "BAttributeBatch.h"
#include "BEntry.h"
#include "BMessage.h"
#include "BNode.h"
#include "BPath.h"
#include "OS.h"
#include "TypeConstants.h"

namespace {

// Collects reported entries and handles them in groups, each group inside one attribute batch.
// admit queues an entry and posts a message; MessageReceived or rescan then runs handleNextGroup,
// where handleBatch passes the entries to the subclass's handleEntry. After a commit the reports
// run; after a failure the files created are deleted and the unsettled entries of a larger group
// are tried again one at a time. pending and pendingIndex must change together, since the index
// holds iterators into the queue.
const char* const kStoreRoot = "/boot/home/messages";
// Any node of the volume opens the outer batch; its root always exists.
const char* const kVolumeRoot = "/boot";

void removeFiles(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        BEntry entry(file.c_str());
        entry.Remove();
    }
}

void report(const std::function<void()>& hooks) {
    if (hooks)
        hooks();
}

} // namespace

// Puts a backslash before characters the query language treats specially, so Ne*ws becomes
// "Ne\*ws" and matches only a literal star. NULL gives an empty pair of quotes.
std::string mRuleEngine::quotedQueryValue(const char* value) {
    std::string quoted = "\"";
    for (const char* c = value != NULL ? value : ""; *c != '\0'; c++) {
        if (*c == '\\' || *c == '"' || *c == '*' || *c == '[')
            quoted += '\\';
        quoted += *c;
    }
    return quoted + "\"";
}

mRuleEngine::mRuleEngine() : qQueryRoster(0), configured(false), groupPosted(false) {}

mRuleEngine::~mRuleEngine() {}

mRuleEngine::EntryKey mRuleEngine::keyOf(const entry_ref& ref) {
    return EntryKey(ref.device, ref.directory, ref.name != NULL ? ref.name : "");
}

bool mRuleEngine::configure(const std::function<void()>& keep, const char* query,
                            uint32 rescanInterval) {
    // The configuration, the flag and the query change under one lock, so a group handled in the
    // looper does not meet a new configuration halfway.
    if (Lock()) {
        keep();
        configured = query != NULL;
        SetQueryString(query);
        if (configured)
            SetRescanIntervall(rescanInterval);
        Unlock();
    }
    // Files that matched before the new query was set are picked up by this full scan.
    Rescan();
    return true;
}

bool mRuleEngine::admit(const entry_ref* ref, bool needsConfiguration) {
    // The file itself is looked up once, when its group handles it.
    const bool valid = ref->name != NULL && ref->name[0] != '\0' && strchr(ref->name, '/') == NULL;
    // A reference names one entry in one directory, so a missing or empty name or one with a slash
    // fails here and is not queued.
    if ((needsConfiguration && !configured) || !valid) {
        entryFailed(*ref);
        return false;
    }
    addPending(ref);
    return true;
}

void mRuleEngine::addPending(const entry_ref* ref) {
    EntryKey key = keyOf(*ref);
    // An entry reported again while it waits keeps its first place and is handled once.
    if (pendingIndex.count(key) != 0)
        return;
    // The stored iterator lets removeEntryReference erase from the middle without a search. It
    // requires a container whose iterators survive other insertions and removals.
    pendingIndex[key] = pending.insert(pending.end(), *ref);
    postGroupMessage();
}

bool mRuleEngine::takePending(entry_ref* ref) {
    if (pending.empty())
        return false;
    *ref = pending.front();
    // The index entry goes first, because its key is read from the front element that the next
    // line destroys.
    pendingIndex.erase(keyOf(pending.front()));
    pending.pop_front();
    return true;
}

void mRuleEngine::postGroupMessage() {
    if (groupPosted)
        return;
    // Keeps one group message under way at a time: ten entries queued in a row post a single
    // message.
    groupPosted = true;
    PostMessage(kHandleGroup);
}

bool mRuleEngine::removeEntryReference(const entry_ref* ref) {
    if (ref == NULL)
        return true;
    // Only a waiting entry can be withdrawn; one already taken into a group is still handled.
    auto found = pendingIndex.find(keyOf(*ref));
    if (found != pendingIndex.end()) {
        pending.erase(found->second);
        pendingIndex.erase(found);
    }
    return true;
}

void mRuleEngine::rescan() {
    qQueryRoster::rescan();
    // Each round takes at least one entry, so the queue shrinks. A group message posted earlier
    // may still arrive afterwards, and MessageReceived then finds nothing to do.
    while (!pending.empty())
        handleNextGroup();
}

void mRuleEngine::MessageReceived(BMessage* message) {
    if (message->what != kHandleGroup) {
        qQueryRoster::MessageReceived(message);
        return;
    }
    // Cleared before handling, so that an entry queued during the group can post the next message.
    groupPosted = false;
    if (!pending.empty())
        handleNextGroup();
    // Reports that came meanwhile are taken before the next group.
    if (!pending.empty())
        postGroupMessage();
}

bool mRuleEngine::isMessageFile(const entry_ref& ref, std::string* path, struct stat* status,
                                BEntry* found) const {
    BEntry own;
    BEntry& entry = found != NULL ? *found : own;
    // False means a symbolic link is not followed; it then fails the regular file test below
    // instead of leading out of the store.
    entry.SetTo(&ref, false);
    BPath entryPath;
    struct stat ownStatus;
    struct stat* read = status != NULL ? status : &ownStatus;
    if (entry.InitCheck() != B_OK || entry.GetStat(read) != B_OK || !S_ISREG(read->st_mode) ||
        entry.GetPath(&entryPath) != B_OK || entryPath.Path() == NULL)
        return false;
    *path = entryPath.Path();
    // The slash after the root matters: with the root "/boot/home/messages", the path
    // "/boot/home/messages2/x" shares the prefix but has a "2" there and is refused. An empty
    // storeRoot refuses every path.
    return !storeRoot.empty() && path->size() > storeRoot.size() + 1 &&
           path->compare(0, storeRoot.size(), storeRoot) == 0 && (*path)[storeRoot.size()] == '/';
}

std::string mRuleEngine::readStringAttribute(const BNode& node, const char* name) {
    // Routing values are short: one read mostly does, without asking for the size first.
    char buffer[kShortValue];
    ssize_t length = node.ReadAttr(name, B_STRING_TYPE, 0, buffer, sizeof(buffer));
    if (length <= 0)
        return std::string();
    // Only a read shorter than the buffer is known to be complete; a full buffer may hold a cut
    // value and goes on to the sized read. A missing attribute reads as an empty string, like an
    // empty one.
    if (static_cast<size_t>(length) < sizeof(buffer))
        return std::string(buffer, strnlen(buffer, static_cast<size_t>(length)));
    attr_info info;
    if (node.GetAttrInfo(name, &info) != B_OK || info.size <= 0)
        return std::string();
    std::string value(static_cast<size_t>(info.size), '\0');
    length = node.ReadAttr(name, B_STRING_TYPE, 0, value.data(), value.size());
    if (length <= 0)
        return std::string();
    // Cuts at the first NUL within what this read returned, which may be less than the size asked
    // for before.
    value.resize(strnlen(value.data(), static_cast<size_t>(length)));
    return value;
}

bool mRuleEngine::isRoutedTo(const BNode& node, const char* target) {
    // Both attributes are read from the file at this moment, so an entry whose message was marked
    // "Old" since its report is recognised.
    return readStringAttribute(node, "Kessaly:status") == "New" &&
           readStringAttribute(node, "Kessaly:target") == target;
}

bool mRuleEngine::writeStringAttribute(BNode& node, const char* name, const std::string& value) {
    // The terminating NUL is written and counted, so a partial write counts as a failure.
    ssize_t length = static_cast<ssize_t>(value.size() + 1);
    return node.InitCheck() == B_OK &&
           node.WriteAttr(name, B_STRING_TYPE, 0, value.c_str(), value.size() + 1) == length;
}

bool mRuleEngine::handleBatch(const std::function<bool(entry_ref*)>& next, size_t limit,
                              std::vector<entry_ref>* group, std::vector<Handling>* handlings) {
    // The store root as the host names it now (the volume may have moved since the last group).
    BEntry rootEntry(kStoreRoot, true);
    BPath rootPath;
    // If the root cannot be resolved, storeRoot becomes empty and isMessageFile refuses each entry
    // of this group.
    storeRoot = rootEntry.GetPath(&rootPath) == B_OK && rootPath.Path() != NULL ? rootPath.Path()
                                                                                : std::string();

    BNode volumeRoot(kVolumeRoot);
    BAttributeBatch batch(&volumeRoot);
    entry_ref ref;
    if (batch.InitCheck() != B_OK) {
        // Nothing can be written together: the next entry fails alone, so each gets its hook.
        if (next(&ref)) {
            group->push_back(ref);
            handlings->push_back(Handling());
            handlings->back().outcome = Handling::NotStored;
        }
        return false;
    }
    const bigtime_t start = system_time();
    // The order of the tests matters: next takes an entry off the queue, so it is asked last, when
    // there is room. An empty group skips the full test, which guarantees progress.
    while (group->size() < limit &&
           (group->empty() || !groupIsFull(group->size(), system_time() - start)) && next(&ref)) {
        group->push_back(ref);
        handlings->push_back(handleEntry(ref));
        if (handlings->back().outcome == Handling::NotStored) {
            // One entry that cannot be stored ends the group at once; those not yet taken stay
            // queued for a later one.
            batch.Abandon();
            return false;
        }
    }
    return batch.CommitDurably() == B_OK;
}

// Time is tested between entries, so one slow entry can run past kGroupTime.
bool mRuleEngine::groupIsFull(size_t entries, bigtime_t elapsed) const {
    return entries >= kGroupSize || elapsed >= kGroupTime;
}

void mRuleEngine::groupHandled() {}

void mRuleEngine::settleAbandoned(const std::vector<entry_ref>& group,
                                  std::vector<Handling>& handlings, bool retry) {
    // All created files go before any entry is tried again, or the second try would store its
    // copies beside the first ones.
    for (const Handling& handling : handlings)
        removeFiles(handling.createdFiles);
    // For a group with the outcomes Written, Settled and NotStored, the first and third are
    // handled again alone, while the second is only reported, since its result did not depend on
    // the commit.
    for (size_t index = 0; index < handlings.size(); index++) {
        if (handlings[index].outcome == Handling::Settled)
            report(handlings[index].report);
        else if (retry)
            handleAlone(group[index]);
        else
            entryFailed(group[index]);
    }
}

void mRuleEngine::handleNextGroup() {
    std::vector<entry_ref> group;
    std::vector<Handling> handlings;
    bool committed = handleBatch([this](entry_ref* ref) { return takePending(ref); }, kGroupSize,
                                 &group, &handlings);
    if (committed) {
        for (const Handling& handling : handlings)
            report(handling.report);
    } else {
        // Alone, an entry fails for itself only; a group of one has been alone already.
        settleAbandoned(group, handlings, group.size() > 1);
    }
    // Runs after the hooks of the group, whether it was committed or abandoned.
    groupHandled();
}

void mRuleEngine::handleAlone(const entry_ref& ref) {
    bool given = false;
    // Stands in for the queue: it gives the one entry and then reports that there is no more.
    auto once = [&](entry_ref* next) {
        if (given)
            return false;
        *next = ref;
        given = true;
        return true;
    };
    std::vector<entry_ref> group;
    std::vector<Handling> handlings;
    if (handleBatch(once, 1, &group, &handlings)) {
        assert(handlings.size() == 1);
        report(handlings.front().report);
        return;
    }
    // Passing false for retry ends the recursion: an entry that fails alone gets entryFailed
    // instead of another try.
    settleAbandoned(group, handlings, false);
}
