// The base of every message receiver: a name, the looper it belongs to and the next handler.
#include "BHandler.h"

#include "BLooper.h"

BHandler::BHandler(const char* name)
    : name(name == NULL ? "" : name), hasName(name != NULL), looper(NULL), nextHandler(NULL) {}

BHandler::~BHandler() {
    // A looper clears this when it removes the handler or is deleted, so a set pointer names a
    // looper that was alive a moment ago; detachHandler copes if it is gone by now.
    BLooper* owner = looper.load();
    if (owner != NULL)
        BLooper::detachHandler(owner, this);
}

const char* BHandler::Name() const {
    return hasName ? name.c_str() : NULL;
}

void BHandler::SetName(const char* newName) {
    name = newName == NULL ? "" : newName;
    hasName = newName != NULL;
}

void BHandler::MessageReceived(BMessage* message) {
    if (nextHandler != NULL && nextHandler != this)
        nextHandler->MessageReceived(message);
}

BLooper* BHandler::Looper() const {
    return looper.load();
}

void BHandler::SetNextHandler(BHandler* handler) {
    nextHandler = handler;
}

BHandler* BHandler::NextHandler() const {
    return nextHandler;
}
