// What the application shell needs of a client object: a looper that takes its configuration
// by index and ends itself when quit.
#pragma once

#include "SupportDefs.h"

class BLooper;

class ShellClient {
public:
    virtual ~ShellClient() {}

    // Takes configuration number index of the running program's current settings; false when
    // the client cannot run (the shell then quits it at once). Application thread.
    virtual bool Initialize(uint16 index) = 0;
    // The client as a looper: pulses are posted to it, and its Quit (locking it first, then
    // ending it, which deletes the client in its own thread) removes it.
    virtual BLooper* getLooper() = 0;
};
