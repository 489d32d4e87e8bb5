// The table of what differs between the client programs: the one application shell reads it
// for the signature, the files, the alert title, the program's settings grammar and client
// class, and whether clients of one target take turns.
#pragma once

class Settings;
class ShellClient;

struct ClientProgram {
    const char* signature;       // the application signature
    const char* settingsName;    // the settings file looked for by name
    const char* descriptionName; // the GUI description file
    const char* alertTitle;      // the program's name and version, the title of its alerts
    // A new, unread settings object of the program's grammar with one use held.
    Settings* (*newSettings)();
    // A new client object, not yet initialised.
    ShellClient* (*newClient)();
    // Whether Main keeps per-target locks (LockTarget, FreeTarget).
    bool targetLocks;
};
