// A named clipboard of this process: a message of typed data (text as "text/plain" of type
// B_MIME_TYPE) that every clipboard object of the same name shares once committed.
#pragma once

#include <memory>

#include "SupportDefs.h"

class BMessage;

// Usage: Lock (which loads the shared data), Clear or read Data(), add fields, Commit,
// Unlock. The lock is shared by every object of the name and is recursive.
class BClipboard {
public:
    explicit BClipboard(const char* name);
    ~BClipboard();

    BClipboard(const BClipboard&) = delete;
    BClipboard& operator=(const BClipboard&) = delete;

    const char* Name() const;

    // This object's outermost Lock replaces Data() with the shared data.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // Empties Data(); the shared data is unchanged until Commit. B_NOT_ALLOWED unlocked.
    status_t Clear();
    // Makes Data() the shared data. B_NOT_ALLOWED unlocked.
    status_t Commit();

    // This object's working copy while the calling thread holds the lock; NULL otherwise.
    BMessage* Data() const;

private:
    struct Shared;

    static std::shared_ptr<Shared> sharedFor(const char* name);

    std::shared_ptr<Shared> shared;
    std::unique_ptr<BMessage> data; // guarded by shared's lock
    int32 lockDepth;                // guarded by shared's lock: this object's own Locks
};

// The clipboard named "system".
extern BClipboard* be_clipboard;
