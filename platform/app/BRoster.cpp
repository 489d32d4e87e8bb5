// The roster: asks the application port whether and where an application runs, and starts
// programs listed in the application table with posix_spawn, never through a shell.
#include "BRoster.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ApplicationPort.h"
#include "BMessage.h"
#include "BMessenger.h"

// Answers who runs and starts what does not, keeping no state between calls: each query asks
// afresh and each table lookup reads the file again. findRunning looks in this process first and
// then opens a connection to the application, while lookUp turns a signature into an executable
// path. Launch joins the two: it asks, looks up, spawns, and then asks again in a loop until the
// new program answers, ends or runs out of time.
extern char** environ;

namespace {

using application_port::ApplicationConnection;

// Both times are in microseconds: ten seconds in all, with a pause of 10 ms between two rounds.
constexpr bigtime_t kLaunchTimeout = 10000000;
constexpr bigtime_t kLaunchPollInterval = 10000;
// Anything longer is not an application table.
constexpr off_t kMaxTableSize = 1024 * 1024;
constexpr size_t kTableReadChunk = 4096;

BRoster theRoster;

// The fields are filled only together with B_OK; after any other status they must not be read.
struct RunningApplication {
    team_id team = B_ERROR;
    thread_id thread = B_ERROR;
};

// Whether the application of signature answers before deadline, and as whom.
status_t findRunning(const char* signature, bigtime_t deadline, RunningApplication* found) {
    if (!application_port::isValidSignature(signature))
        return B_BAD_VALUE;
    thread_id localThread;
    // An application of this process is found without a connection, so this answer does not depend
    // on the deadline.
    if (application_port::findLocalApplication(signature, NULL, &localThread)) {
        found->team = static_cast<team_id>(getpid());
        found->thread = localThread;
        return B_OK;
    }
    std::unique_ptr<ApplicationConnection> connection;
    status_t status = ApplicationConnection::open(signature, deadline, &connection);
    if (status != B_OK)
        return status;
    // The connection closes when this function returns, so the result is a snapshot: the
    // application may be gone by the time the caller uses it.
    found->team = connection->team();
    found->thread = connection->thread();
    return B_OK;
}

// An empty variable counts as unset. An empty result means that there is no volume root, which
// readTable reports as a missing table.
std::string tablePath() {
    const char* configured = getenv("KESSALY_APP_TABLE");
    if (configured != NULL && configured[0] != '\0')
        return configured;
    std::string root;
    if (application_port::volumeRoot(&root) != B_OK)
        return std::string();
    return root + "/home/config/settings/Kessaly/applications";
}

// The table's content, if only its owner, being us or root, may change it: the table decides
// what runs.
status_t readTable(std::string* content) {
    std::string path = tablePath();
    if (path.empty())
        return B_LAUNCH_FAILED_APP_NOT_FOUND;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return B_LAUNCH_FAILED_APP_NOT_FOUND;
    struct stat info;
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read below. The mask 022 refuses write permission for group and others: mode 0644 passes,
    // 0664 leaves 020 and is refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_uid != geteuid() && info.st_uid != 0) || (info.st_mode & 022) != 0 ||
        info.st_size > kMaxTableSize) {
        close(fd);
        return B_LAUNCH_FAILED_APP_NOT_FOUND;
    }
    char buffer[kTableReadChunk];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        content->append(buffer, static_cast<size_t>(got));
        // The file may grow after fstat, so the limit is applied again here; content can exceed it
        // by at most one chunk.
        if (content->size() > static_cast<size_t>(kMaxTableSize))
            break;
    }
    close(fd);
    return B_OK;
}

// The executable the table names for signature: the first line naming the signature, then blanks,
// then an absolute path. Blank lines and lines starting with '#' are skipped.
status_t lookUp(const char* signature, std::string* executable) {
    std::string content;
    status_t status = readTable(&content);
    if (status != B_OK)
        return status;
    // The carriage return counts as a blank, so a table with CRLF line ends does not yield paths
    // ending in one.
    const char* blanks = " \t\r";
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        // For a last line without a newline, end is the content's size, so start moves past it and
        // the loop stops.
        start = end + 1;
        size_t first = line.find_first_not_of(blanks);
        if (first == std::string::npos || line[first] == '#')
            continue;
        size_t nameEnd = line.find_first_of(blanks, first);
        if (nameEnd == std::string::npos)
            continue;
        // The whole word must equal the signature, case included; a signature that merely begins
        // with it does not match.
        if (line.compare(first, nameEnd - first, signature) != 0)
            continue;
        // The path runs to the last non-blank, so it may contain blanks itself. In "a/b  /opt/my
        // app\r" the name ends at 3, the path starts at 5 and ends at 15, giving the 11 characters
        // "/opt/my app".
        size_t pathStart = line.find_first_not_of(blanks, nameEnd);
        size_t pathEnd = line.find_last_not_of(blanks);
        // An entry without an absolute path does not end the search; a later line for the same
        // signature can still count.
        if (pathStart == std::string::npos || line[pathStart] != '/')
            continue;
        *executable = line.substr(pathStart, pathEnd + 1 - pathStart);
        return B_OK;
    }
    return B_LAUNCH_FAILED_APP_NOT_FOUND;
}

// Writes *child only on success. The path is used as it stands, with no search through PATH, and
// the program inherits our environment, standard output and standard error.
status_t spawnProgram(const std::string& executable, pid_t* child) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The program starts as if from a shell: nothing blocked, the quit signals at default.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags posix_spawn ignores the mask and the default set above, and the program
    // would inherit the calling thread's blocked signals and our ignored ones.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* arguments[] = {const_cast<char*>(executable.c_str()), NULL};
    // posix_spawn returns the error number itself instead of setting errno.
    int error = posix_spawn(child, executable.c_str(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? B_OK : B_LAUNCH_FAILED_EXECUTABLE;
}

// Launched programs are not waited for by anyone else; this keeps them from staying zombies.
void reapLater(pid_t child) {
    std::thread([child] {
        while (waitpid(child, NULL, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

const BRoster* be_roster = &theRoster;

BRoster::BRoster() {}

BRoster::~BRoster() {}

// TeamFor returns a team or an error in one value, and every error reads as false here, not just
// the one for an application that is not running.
bool BRoster::IsRunning(const char* signature) const {
    return TeamFor(signature) >= B_OK;
}

team_id BRoster::TeamFor(const char* signature) const {
    RunningApplication found;
    status_t status = findRunning(
        signature, application_port::deadlineAfter(application_port::kQueryTimeout), &found);
    return status == B_OK ? found.team : status;
}

// Reads only the table, so the result does not tell whether the application runs.
status_t BRoster::FindApp(const char* signature, entry_ref* app) const {
    if (!application_port::isValidSignature(signature) || app == NULL)
        return B_BAD_VALUE;
    std::string executable;
    status_t status = lookUp(signature, &executable);
    if (status != B_OK)
        return status;
    if (application_port::entryRefForPath(executable.c_str(), app) != B_OK)
        return B_LAUNCH_FAILED_APP_NOT_FOUND;
    return B_OK;
}

status_t BRoster::GetAppInfo(const char* signature, app_info* info) const {
    if (info == NULL)
        return B_BAD_VALUE;
    RunningApplication found;
    status_t status = findRunning(
        signature, application_port::deadlineAfter(application_port::kQueryTimeout), &found);
    if (status != B_OK)
        return status;
    info->team = found.team;
    info->thread = found.thread;
    std::string executable;
    // Failing to find the executable is not an error of the call: team and thread are still valid,
    // and only ref is left empty.
    if (application_port::executableOf(found.team, &executable) != B_OK ||
        application_port::entryRefForPath(executable.c_str(), &info->ref) != B_OK)
        info->ref = entry_ref();
    // strncpy writes no terminator when it has to cut the text, so the last byte is set by hand.
    strncpy(info->signature, signature, B_MIME_TYPE_LENGTH - 1);
    info->signature[B_MIME_TYPE_LENGTH - 1] = '\0';
    return B_OK;
}

// Asks for a running instance before reading the table, so an application that already runs needs
// no entry there.
status_t BRoster::Launch(const char* signature, BMessage* initial, team_id* team) const {
    if (!application_port::isValidSignature(signature))
        return B_BAD_VALUE;
    auto deliverInitial = [&](team_id target) -> status_t {
        if (initial == NULL)
            return B_OK;
        status_t status;
        // Naming the team keeps the message from reaching another instance that took over the
        // signature since the query; that gives an error instead.
        BMessenger messenger(signature, target, &status);
        if (status != B_OK)
            return status;
        return messenger.SendMessage(initial, NULL, application_port::kQueryTimeout);
    };
    // Sets *team before delivering, so that the caller knows the instance even when the delivery
    // fails.
    auto alreadyRunning = [&](team_id running) -> status_t {
        if (team != NULL)
            *team = running;
        status_t status = deliverInitial(running);
        return status != B_OK ? status : B_ALREADY_RUNNING;
    };

    // A running application gets the initial message instead.
    RunningApplication found;
    if (findRunning(signature, application_port::deadlineAfter(application_port::kQueryTimeout),
                    &found) == B_OK)
        return alreadyRunning(found.team);

    // The program the table names, which must be a file we may run.
    std::string executable;
    status_t status = lookUp(signature, &executable);
    if (status != B_OK)
        return status;
    struct stat info;
    // Checked before spawning to tell a missing file from one that cannot be executed, as
    // spawnProgram has a single error for both.
    if (stat(executable.c_str(), &info) != 0)
        return B_LAUNCH_FAILED_APP_NOT_FOUND;
    if (!S_ISREG(info.st_mode) || access(executable.c_str(), X_OK) != 0)
        return B_LAUNCH_FAILED_EXECUTABLE;

    pid_t child;
    if ((status = spawnProgram(executable, &child)) != B_OK)
        return status;

    // Until the program answers, ends, or the launch time runs out.
    bigtime_t deadline = system_time() + kLaunchTimeout;
    for (;;) {
        // A query may not outlast the launch: with half a second left, it gets at most that half
        // second.
        bigtime_t askUntil = std::min(deadline, system_time() + application_port::kQueryTimeout);
        if (findRunning(signature, askUntil, &found) == B_OK) {
            reapLater(child);
            if (found.team != static_cast<team_id>(child)) {
                // Another launch won the race; ours gives up on its own.
                return alreadyRunning(found.team);
            }
            if (team != NULL)
                *team = found.team;
            return deliverInitial(found.team);
        }
        // Ended: a launch that raced ours may have won.
        int childStatus;
        // WNOHANG gives 0 while the child runs. A match also reaps it, so this path needs no
        // reapLater.
        if (waitpid(child, &childStatus, WNOHANG) == child) {
            // The last query was made before the exit was noticed, so another instance may have
            // registered in between.
            if (findRunning(signature,
                            application_port::deadlineAfter(application_port::kQueryTimeout),
                            &found) == B_OK)
                return alreadyRunning(found.team);
            return B_LAUNCH_FAILED;
        }
        if (system_time() >= deadline) {
            // The child has not been reaped yet, so its pid cannot have passed to another process.
            kill(child, SIGTERM);
            reapLater(child);
            return B_LAUNCH_FAILED;
        }
        snooze(kLaunchPollInterval);
    }
}
