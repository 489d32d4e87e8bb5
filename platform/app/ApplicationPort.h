// Private: the transport between applications. Each running application listens on one Unix
// domain socket per signature in a per-user runtime folder; messages travel as framed,
// flattened BMessages, each acknowledged with the receiving looper's post result.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "OS.h"
#include "SupportDefs.h"
#include "entry_ref.h"

class BLooper;
class BMessage;

namespace application_port {

// Every frame: a header of magic, kind and payload length (three uint32 in host order: both
// ends run on this machine), then the payload.
constexpr uint32 kFrameMagic = 'KApF';
constexpr uint32 kGreetingFrame = 'HELO';    // listener to client: team, thread, signature
constexpr uint32 kMessageFrame = 'MESG';     // client to listener: a flattened message
constexpr uint32 kAcknowledgeFrame = 'ACKN'; // listener to client: the int32 post result
constexpr size_t kFrameHeaderSize = 12;
// Frames carry at most this many payload bytes; a larger one is refused on both sides.
constexpr size_t kMaxFrameSize = size_t(16) * 1024 * 1024;
// How long roster queries and IsValid wait for an application to answer.
constexpr bigtime_t kQueryTimeout = 2000000;

// Non-NULL, 1 to 255 bytes, each a printable ASCII character other than the space.
bool isValidSignature(const char* signature);

// KESSALY_ROOT, or $HOME/.kessaly; B_BAD_VALUE when neither gives an absolute path.
status_t volumeRoot(std::string* root);
// <root>/run/<uid>, which clients never create: B_OK when it is missing (then nothing runs) or
// is a real directory owned by us with mode 0700, B_PERMISSION_DENIED when it is anything else.
status_t runtimeFolder(std::string* folder);
// The same, for a listener: creates the folder and its parents when missing, and then answers
// B_OK only for a safe one.
status_t makeRuntimeFolder(std::string* folder);
// The socket file of a signature in the runtime folder (not created): its name is a hash of the
// signature, so no signature can form a path. runtimeFolder's errors; B_NAME_TOO_LONG when it
// does not fit a socket address.
status_t socketPathFor(const char* signature, std::string* path);

// B_OK when the peer of the connected Unix socket fd runs as expectedUid, with its process id
// in *pid (may be NULL); B_PERMISSION_DENIED otherwise.
status_t checkPeer(int fd, uid_t expectedUid, pid_t* pid);
// The uid every peer must have: our effective uid, unless a test replaced it. For tests only:
// makes both ends of every later connection expect uid (pass -1 to go back to ours).
uid_t expectedPeerUid();
void setExpectedPeerUidForTesting(int64 uid);

// An absolute deadline on the system_time clock; B_INFINITE_TIMEOUT stays infinite.
bigtime_t deadlineAfter(bigtime_t timeout);

// The entry of an existing file system path: its parent directory's volume and inode and
// its leaf name.
status_t entryRefForPath(const char* path, entry_ref* ref);
// The executable of a process of ours, from /proc.
status_t executableOf(pid_t pid, std::string* path);

// The application object of this process, so messengers and the roster can reach it without
// a socket. register fails when one is already recorded.
bool registerLocalApplication(const char* signature, BLooper* looper, thread_id thread);
void setLocalApplicationThread(BLooper* looper, thread_id thread);
void unregisterLocalApplication(BLooper* looper);
// The looper and loop thread of this process's application of that signature, or false.
bool findLocalApplication(const char* signature, BLooper** looper, thread_id* thread);
// True while any application object exists in this process; its signature in *signature.
bool localApplication(std::string* signature);

// A connection to a running application, used by one thread at a time.
class ApplicationConnection {
public:
    ~ApplicationConnection();
    ApplicationConnection(const ApplicationConnection&) = delete;
    ApplicationConnection& operator=(const ApplicationConnection&) = delete;

    // Connects to the application registered under signature and reads its greeting before
    // deadline. B_BAD_VALUE for an invalid signature; B_BAD_PORT_ID when no application
    // answers (no socket, a stale one, refused, or closed before the greeting); B_TIMED_OUT;
    // B_PERMISSION_DENIED for a peer of another user or an unsafe runtime folder.
    static status_t open(const char* signature, bigtime_t deadline,
                         std::unique_ptr<ApplicationConnection>* connection);

    // The peer's process id (as the kernel reports it) and its loop thread (as it says).
    team_id team() const { return peerTeam; }
    thread_id thread() const { return peerThread; }

    // Sends one message and waits for its acknowledgement before deadline: the receiving
    // looper's post result. B_BAD_VALUE for a message larger than a frame; a transport error
    // (B_BAD_PORT_ID, B_TIMED_OUT, B_BAD_DATA) leaves the connection unusable (isBroken).
    // B_BAD_PORT_ID on a connection the listener closed as idle means the message was not
    // delivered.
    status_t deliver(const BMessage& message, bigtime_t deadline);

    // True when the peer closed its end or the connection broke; never waits.
    bool isBroken() const;

private:
    ApplicationConnection(int fd, team_id team, thread_id thread);

    int fd;
    bool broken; // a failed exchange left the stream in an unknown state
    team_id peerTeam;
    thread_id peerThread;
};

// The listening end of an application: owns the registration (a lock file held for the
// application's life), the socket, and the thread that accepts connections, posts every
// message received to the target looper as a remote message, and turns SIGTERM and SIGINT
// into B_QUIT_REQUESTED.
class ApplicationPort {
public:
    ApplicationPort();
    // Stops and unregisters.
    ~ApplicationPort();
    ApplicationPort(const ApplicationPort&) = delete;
    ApplicationPort& operator=(const ApplicationPort&) = delete;

    // Registers the signature: B_ALREADY_RUNNING when a live process of ours holds it (a stale
    // socket of a dead one is replaced), or the runtime folder's and socket's errors.
    status_t open(const char* signature);
    // Starts the listener thread. thread is what the greeting reports as the loop thread.
    status_t start(BLooper* target, thread_id thread);
    void setThread(thread_id thread) { loopThread.store(thread); }
    // Stops the thread, removes the socket and gives up the registration.
    void close();

private:
    struct Client;

    // The listener thread: one poll over the wake pipe, the socket, the signal pipe and every
    // client, then each step below, until close() writes the wake pipe.
    void serve();
    // Posts B_QUIT_REQUESTED once for the quit signals that arrived since the last round.
    void forwardQuitSignals();
    // Reads and answers what the client sent, and writes what it is owed; marks it closing on
    // end of input, a protocol error, or output it lets pile up.
    void serveClient(Client& client, short revents, std::vector<char>& chunk);
    static void dropClosingClients(std::vector<Client>& clients);
    // Accepts and greets every waiting connection of our uid; beyond the most clients kept, an
    // idle one makes room or the new one is closed.
    void acceptClients(std::vector<Client>& clients);
    std::string greeting() const;
    // Handles the frames that are complete in the client's input; false on a protocol error.
    bool consumeFrames(Client& client);
    // Closes the least recently active idle client; false when every client is busy.
    static bool evictIdleClient(std::vector<Client>& clients);

    std::string signature;
    std::string socketPath;
    dev_t socketDevice;
    ino_t socketInode;
    int lockFd;
    int listenFd;
    int wakeRead; // closed by close(); the listener ends when wakeWrite is written
    int wakeWrite;
    BLooper* target; // set before the thread starts
    std::atomic<thread_id> loopThread;
    int signalRead; // the process's quit signal pipe while we forward signals, or -1
    std::thread listener;
};

} // namespace application_port
