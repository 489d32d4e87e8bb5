// A named clipboard of this process: a message of typed data (text as "text/plain" of type
// B_MIME_TYPE) that every clipboard object of the same name shares once committed.
#pragma once

#include <memory>
#include <string>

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

    // Our extension for a display presenter, which shares "system" with the display's
    // clipboard. committed gets every commit of "system" (with the clipboard locked);
    // fetch, called at each outermost Lock of "system", may put text another program of the
    // display holds into *text and return true, which replaces the shared data with it as
    // "text/plain". Neither may take a clipboard lock. The hook lives for the whole process.
    class DisplayHook {
    public:
        virtual ~DisplayHook() = default;
        virtual void committed(const BMessage& data) = 0;
        virtual bool fetch(std::string* text) = 0;
    };
    static void setDisplayHook(DisplayHook* hook);

private:
    struct Shared;

    static std::shared_ptr<Shared> sharedFor(const char* name);

    std::shared_ptr<Shared> shared;
    std::unique_ptr<BMessage> data; // guarded by shared's lock
    int32 lockDepth;                // guarded by shared's lock: this object's own Locks
};

// The clipboard named "system".
extern BClipboard* be_clipboard;
