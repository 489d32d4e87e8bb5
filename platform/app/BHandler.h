// An object that receives messages: a looper dispatches each message to one of its handlers, in
// the looper's thread with the looper locked.
#pragma once

#include <atomic>
#include <string>

#include "SupportDefs.h"

class BLooper;
class BMessage;

class BHandler {
public:
    explicit BHandler(const char* name = NULL);
    // A handler still added to a looper removes itself from it (taking the looper lock).
    virtual ~BHandler();

    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    // NULL when the handler has no name.
    const char* Name() const;
    void SetName(const char* name);

    // Called in the looper's thread with the looper locked. The base passes the message on to
    // the next handler, if one is set, and otherwise ignores it.
    virtual void MessageReceived(BMessage* message);

    // The looper the handler was added to (a looper is its own), or NULL.
    BLooper* Looper() const;

    // Where MessageReceived passes messages it does not handle; NULL by default. Nothing sets
    // it automatically.
    void SetNextHandler(BHandler* handler);
    BHandler* NextHandler() const;

private:
    friend class BLooper;

    std::string name;             // guarded by the looper lock once added
    bool hasName;                 // guarded by the looper lock once added
    std::atomic<BLooper*> looper; // written under the looper lock; read from any thread
    BHandler* nextHandler;        // guarded by the looper lock once added
};
