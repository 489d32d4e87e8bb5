// The roster: finds running applications by signature and launches installed ones through the
// table of signatures and executables.
#pragma once

#include "BApplication.h"
#include "OS.h"
#include "SupportDefs.h"
#include "entry_ref.h"

class BMessage;

// The table: a plain text file named by the environment variable KESSALY_APP_TABLE, or else
// <root>/home/config/settings/Kessaly/applications below the volume root. Each line holds a
// signature, white space and the absolute path of its executable; blank lines, lines starting
// with "#" and lines whose path is not absolute are skipped, and the first line of a signature
// counts. A table that others than its owner (us or root) may write is not used.
//
// Every application runs as a single instance. Queries of another process wait at most a
// couple of seconds for it to answer.
class BRoster {
public:
    BRoster();
    ~BRoster();

    BRoster(const BRoster&) = delete;
    BRoster& operator=(const BRoster&) = delete;

    bool IsRunning(const char* signature) const;
    // The process id of the running application, or B_BAD_VALUE for an invalid signature,
    // B_BAD_PORT_ID when none runs, or the transport's error.
    team_id TeamFor(const char* signature) const;
    // The table's executable for signature: B_OK, B_BAD_VALUE, or B_LAUNCH_FAILED_APP_NOT_FOUND
    // (no usable table, no entry, or no such file).
    status_t FindApp(const char* signature, entry_ref* app) const;
    // A running application's details: B_OK, B_BAD_VALUE, or TeamFor's errors. The loop
    // thread of another process is that process's own thread id.
    status_t GetAppInfo(const char* signature, app_info* info) const;

    // Starts the table's executable for signature, without arguments, its standard input from
    // /dev/null, and waits up to ten seconds for it to register. B_OK once it did;
    // B_ALREADY_RUNNING when an instance runs already (*team is that one);
    // B_LAUNCH_FAILED_APP_NOT_FOUND for a signature the table does not list or whose file is
    // missing; B_LAUNCH_FAILED_EXECUTABLE for a file that cannot be executed; B_LAUNCH_FAILED
    // when the program ended or did not register in time (then it is sent SIGTERM). initial,
    // if given, is sent to the application (new or already running) once it answers; a
    // failure to deliver it is returned instead of B_OK or B_ALREADY_RUNNING, with *team set
    // all the same.
    status_t Launch(const char* signature, BMessage* initial = NULL, team_id* team = NULL) const;
};

extern const BRoster* be_roster;
