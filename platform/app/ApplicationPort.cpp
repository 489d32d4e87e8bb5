// The transport between applications: runtime folder, socket naming, framing with time-outs,
// the peer check, and the listener thread of a running application.
#include "ApplicationPort.h"

#include "BEntry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "BLooper.h"
#include "BMessage.h"
#include "TimeUnits.h"

namespace application_port {

namespace {

constexpr size_t kHeaderSize = kFrameHeaderSize;
// Greetings and acknowledgements are small; a client never accepts more.
constexpr size_t kMaxReplySize = 4096;
constexpr size_t kMaxSignatureLength = 255;
// Open connections; each holds at most one frame's input. A connection beyond this evicts the
// least recently active idle one (its owner reconnects), or is refused if none is idle.
constexpr size_t kMaxClients = 128;
// Acknowledgements a client has not read; a client that lets them pile up is dropped.
constexpr size_t kMaxPendingOutput = 64 * 1024;
constexpr size_t kReadChunk = 64 * 1024;
// Chunks a client's input is read in per round of the listener, so one busy client cannot
// starve the rest.
constexpr int kReadsPerRound = 16;
// The listener's poll entries: these three, then one per client.
constexpr size_t kWakeEntry = 0;
constexpr size_t kListenEntry = 1;
constexpr size_t kSignalEntry = 2;
constexpr size_t kFirstClientEntry = 3;
// Bytes read from a signal pipe at a time; what was read only says that signals arrived.
constexpr size_t kDrainSize = 64;
// The greeting's payload: the int32 team, the int32 loop thread, then the signature without
// its NUL.
constexpr size_t kGreetingThreadOffset = sizeof(int32);
constexpr size_t kGreetingSignatureOffset = 2 * sizeof(int32);
// The runtime folder is ours alone; the volume root and its run folder, when a listener makes
// them, are readable by all.
constexpr mode_t kRuntimeFolderMode = 0700;
constexpr mode_t kVolumeFolderMode = 0755;
// How long a client waits before trying again when the listener's backlog is full.
constexpr bigtime_t kBacklogRetryDelay = 1000;

std::atomic<int64> testPeerUid{-1};

struct FrameHeader {
    uint32 magic;
    uint32 kind;
    uint32 length;
};

std::string frame(uint32 kind, const void* payload, size_t size) {
    FrameHeader header = {kFrameMagic, kind, static_cast<uint32>(size)};
    std::string bytes(reinterpret_cast<const char*>(&header), kHeaderSize);
    bytes.append(static_cast<const char*>(payload), size);
    return bytes;
}

FrameHeader parseHeader(const char* data) {
    FrameHeader header;
    memcpy(&header, data, kHeaderSize);
    return header;
}

// Milliseconds for poll until deadline, rounded up so a wait never ends early; -1: infinite.
int pollTimeout(bigtime_t deadline) {
    if (deadline == B_INFINITE_TIMEOUT)
        return -1;
    bigtime_t left = deadline - system_time();
    if (left <= 0)
        return 0;
    constexpr bigtime_t perMillisecond = time_units::kMicrosecondsPerMillisecond;
    return static_cast<int>(
        std::min<bigtime_t>((left + perMillisecond - 1) / perMillisecond, INT_MAX));
}

// B_OK once fd is ready for events (or has hung up, which the next call reveals).
status_t waitFor(int fd, short events, bigtime_t deadline) {
    for (;;) {
        pollfd entry = {fd, events, 0};
        int ready = poll(&entry, 1, pollTimeout(deadline));
        if (ready > 0)
            return B_OK;
        if (ready == 0)
            return B_TIMED_OUT;
        if (errno != EINTR)
            return B_ERROR;
    }
}

status_t writeAll(int fd, const char* data, size_t size, bigtime_t deadline) {
    while (size > 0) {
        ssize_t written = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            data += written;
            size -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            status_t status = waitFor(fd, POLLOUT, deadline);
            if (status != B_OK)
                return status;
            continue;
        }
        return B_BAD_PORT_ID;
    }
    return B_OK;
}

status_t readAll(int fd, char* data, size_t size, bigtime_t deadline) {
    while (size > 0) {
        ssize_t got = recv(fd, data, size, MSG_DONTWAIT);
        if (got > 0) {
            data += got;
            size -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0)
            return B_BAD_PORT_ID;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            status_t status = waitFor(fd, POLLIN, deadline);
            if (status != B_OK)
                return status;
            continue;
        }
        return B_BAD_PORT_ID;
    }
    return B_OK;
}

status_t readFrame(int fd, uint32* kind, std::string* payload, bigtime_t deadline) {
    char headerBytes[kHeaderSize];
    status_t status = readAll(fd, headerBytes, kHeaderSize, deadline);
    if (status != B_OK)
        return status;
    FrameHeader header = parseHeader(headerBytes);
    if (header.magic != kFrameMagic || header.length > kMaxReplySize)
        return B_BAD_DATA;
    payload->resize(header.length);
    status = readAll(fd, payload->data(), header.length, deadline);
    if (status != B_OK)
        return status;
    *kind = header.kind;
    return B_OK;
}

// Connects the non-blocking socket fd to address before deadline. B_BAD_PORT_ID when nobody
// listens there, B_PERMISSION_DENIED, B_TIMED_OUT.
status_t connectBefore(int fd, const sockaddr_un& address, bigtime_t deadline) {
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return B_OK;
        if (errno == EINTR || errno == EINPROGRESS) {
            // Completes in the background; writable once connected.
            status_t status = waitFor(fd, POLLOUT, deadline);
            if (status != B_OK)
                return status;
            int error = 0;
            socklen_t size = sizeof(error);
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            return error == 0 ? B_OK : B_BAD_PORT_ID;
        }
        if (errno == EAGAIN) {
            // The listener's backlog is full; a Unix socket cannot be polled for room.
            bigtime_t now = system_time();
            if (deadline != B_INFINITE_TIMEOUT && now >= deadline)
                return B_TIMED_OUT;
            snooze(std::min<bigtime_t>(kBacklogRetryDelay, deadline - now));
            continue;
        }
        if (errno == EACCES || errno == EPERM)
            return B_PERMISSION_DENIED;
        // ENOENT, ECONNREFUSED (a stale socket), ENOTSOCK and the like: nobody listens.
        return B_BAD_PORT_ID;
    }
}

// 64-bit FNV-1a. Collisions between signatures would only make two applications share a
// registration; the greeting names the signature, so a client never mistakes one for another.
uint64 hashOf(const char* text) {
    uint64 hash = 0xcbf29ce484222325ull;
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); *byte != 0;
         byte++) {
        hash ^= *byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

status_t makeAddress(const std::string& path, sockaddr_un* address) {
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof(address->sun_path))
        return B_NAME_TOO_LONG;
    memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return B_OK;
}

status_t makeFolder(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
        return B_OK;
    return errno == EACCES ? B_PERMISSION_DENIED : B_ERROR;
}

// B_OK for a real directory owned by us with mode 0700, B_ENTRY_NOT_FOUND when there is none,
// B_PERMISSION_DENIED for anything else: others could plant or read sockets in it.
status_t checkRuntimeFolder(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return B_ENTRY_NOT_FOUND;
        return errno == EACCES ? B_PERMISSION_DENIED : B_ERROR;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 07777) != kRuntimeFolderMode)
        return B_PERMISSION_DENIED;
    return B_OK;
}

status_t socketPathIn(const std::string& folder, const char* signature, std::string* path) {
    char name[32];
    snprintf(name, sizeof(name), "/%016llx.sock",
             static_cast<unsigned long long>(hashOf(signature)));
    std::string full = folder + name;
    if (full.size() >= sizeof(sockaddr_un::sun_path))
        return B_NAME_TOO_LONG;
    *path = full;
    return B_OK;
}

// SIGTERM and SIGINT reach the listener through a pipe that exists once per process and is
// never closed, so a handler running late can never write into a reused descriptor.
struct QuitSignals {
    std::mutex mutex;
    int pipeRead = -1;                       // guarded by mutex until set, then constant
    bool installed = false;                  // guarded by mutex
    struct sigaction previousTerm = {};      // guarded by mutex
    struct sigaction previousInterrupt = {}; // guarded by mutex
};

std::atomic<int> signalPipeWrite{-1};

QuitSignals& quitSignals() {
    static QuitSignals* instance = new QuitSignals;
    return *instance;
}

void forwardSignal(int signalNumber) {
    int savedErrno = errno;
    int fd = signalPipeWrite.load();
    if (fd >= 0) {
        char byte = static_cast<char>(signalNumber);
        ssize_t ignored = write(fd, &byte, 1);
        (void)ignored;
    }
    errno = savedErrno;
}

// The pipe's read end, or -1 when the handlers could not be installed.
int installQuitSignals() {
    QuitSignals& signals = quitSignals();
    std::lock_guard<std::mutex> lock(signals.mutex);
    if (signals.pipeRead < 0) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return -1;
        signals.pipeRead = ends[0];
        signalPipeWrite.store(ends[1]);
    }
    // Signals that arrived while no application listened are not for this one.
    char drain[kDrainSize];
    while (read(signals.pipeRead, drain, sizeof(drain)) > 0) {
    }
    if (!signals.installed) {
        struct sigaction action = {};
        action.sa_handler = forwardSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &signals.previousTerm);
        sigaction(SIGINT, &action, &signals.previousInterrupt);
        signals.installed = true;
    }
    return signals.pipeRead;
}

void restoreQuitSignals() {
    QuitSignals& signals = quitSignals();
    std::lock_guard<std::mutex> lock(signals.mutex);
    if (!signals.installed)
        return;
    sigaction(SIGTERM, &signals.previousTerm, NULL);
    sigaction(SIGINT, &signals.previousInterrupt, NULL);
    signals.installed = false;
}

struct LocalRecord {
    std::mutex mutex;
    // All guarded by mutex.
    BLooper* looper = NULL;
    std::string signature;
    thread_id thread = B_ERROR;
};

LocalRecord& localRecord() {
    static LocalRecord* instance = new LocalRecord;
    return *instance;
}

} // namespace

bool isValidSignature(const char* signature) {
    if (signature == NULL)
        return false;
    size_t length = strnlen(signature, kMaxSignatureLength + 1);
    if (length == 0 || length > kMaxSignatureLength)
        return false;
    for (size_t index = 0; index < length; index++) {
        unsigned char character = static_cast<unsigned char>(signature[index]);
        if (character <= ' ' || character > '~')
            return false;
    }
    return true;
}

status_t volumeRoot(std::string* root) {
    const char* configured = getenv("KESSALY_ROOT");
    if (configured != NULL && configured[0] != '\0') {
        *root = configured;
    } else {
        const char* home = getenv("HOME");
        std::string homeFolder;
        if (home != NULL && home[0] != '\0') {
            homeFolder = home;
        } else {
            passwd entry;
            passwd* found = NULL;
            char buffer[4096];
            if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) != 0 || found == NULL)
                return B_BAD_VALUE;
            homeFolder = found->pw_dir;
        }
        *root = homeFolder + "/.kessaly";
    }
    if (root->empty() || (*root)[0] != '/')
        return B_BAD_VALUE;
    while (root->size() > 1 && root->back() == '/')
        root->pop_back();
    return B_OK;
}

status_t runtimeFolder(std::string* folder) {
    std::string root;
    status_t status = volumeRoot(&root);
    if (status != B_OK)
        return status;
    std::string mine = root + "/run/" + std::to_string(geteuid());
    if ((status = checkRuntimeFolder(mine)) != B_OK && status != B_ENTRY_NOT_FOUND)
        return status;
    *folder = mine;
    return B_OK;
}

status_t makeRuntimeFolder(std::string* folder) {
    std::string root;
    status_t status = volumeRoot(&root);
    if (status != B_OK)
        return status;
    std::string run = root + "/run";
    std::string mine = run + "/" + std::to_string(geteuid());
    if ((status = makeFolder(root, kVolumeFolderMode)) != B_OK ||
        (status = makeFolder(run, kVolumeFolderMode)) != B_OK)
        return status;
    if (mkdir(mine.c_str(), kRuntimeFolderMode) == 0) {
        // The umask may have taken bits we need.
        chmod(mine.c_str(), kRuntimeFolderMode);
    } else if (errno != EEXIST) {
        return errno == EACCES ? B_PERMISSION_DENIED : B_ERROR;
    }
    if ((status = checkRuntimeFolder(mine)) != B_OK)
        return status == B_ENTRY_NOT_FOUND ? B_ERROR : status;
    *folder = mine;
    return B_OK;
}

status_t socketPathFor(const char* signature, std::string* path) {
    if (!isValidSignature(signature))
        return B_BAD_VALUE;
    std::string folder;
    status_t status = runtimeFolder(&folder);
    if (status != B_OK)
        return status;
    return socketPathIn(folder, signature, path);
}

status_t checkPeer(int fd, uid_t expectedUid, pid_t* pid) {
    ucred credentials;
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return B_PERMISSION_DENIED;
    if (credentials.uid != expectedUid)
        return B_PERMISSION_DENIED;
    if (pid != NULL)
        *pid = credentials.pid;
    return B_OK;
}

uid_t expectedPeerUid() {
    int64 uid = testPeerUid.load();
    return uid >= 0 ? static_cast<uid_t>(uid) : geteuid();
}

void setExpectedPeerUidForTesting(int64 uid) {
    testPeerUid.store(uid < 0 ? -1 : uid);
}

bigtime_t deadlineAfter(bigtime_t timeout) {
    bigtime_t now = system_time();
    if (timeout >= B_INFINITE_TIMEOUT - now)
        return B_INFINITE_TIMEOUT;
    return now + std::max<bigtime_t>(timeout, 0);
}

status_t entryRefForPath(const char* path, entry_ref* ref) {
    if (path == NULL || ref == NULL || path[0] != '/')
        return B_BAD_VALUE;
    // Through the Storage Kit, so the folder is recorded and the ref resolves later.
    BEntry entry(path);
    if (entry.InitCheck() != B_OK || !entry.Exists())
        return B_ENTRY_NOT_FOUND;
    return entry.GetRef(ref);
}

status_t executableOf(pid_t pid, std::string* path) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[PATH_MAX];
    ssize_t length = readlink(link.c_str(), buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return B_ENTRY_NOT_FOUND;
    path->assign(buffer, static_cast<size_t>(length));
    // The kernel marks an executable replaced since it started.
    const std::string deleted = " (deleted)";
    if (path->size() > deleted.size() &&
        path->compare(path->size() - deleted.size(), deleted.size(), deleted) == 0)
        path->resize(path->size() - deleted.size());
    return B_OK;
}

bool registerLocalApplication(const char* signature, BLooper* looper, thread_id thread) {
    LocalRecord& record = localRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.looper != NULL)
        return false;
    record.looper = looper;
    record.signature = signature;
    record.thread = thread;
    return true;
}

void setLocalApplicationThread(BLooper* looper, thread_id thread) {
    LocalRecord& record = localRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.looper == looper)
        record.thread = thread;
}

void unregisterLocalApplication(BLooper* looper) {
    LocalRecord& record = localRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.looper != looper)
        return;
    record.looper = NULL;
    record.signature.clear();
    record.thread = B_ERROR;
}

bool findLocalApplication(const char* signature, BLooper** looper, thread_id* thread) {
    LocalRecord& record = localRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.looper == NULL || signature == NULL || record.signature != signature)
        return false;
    if (looper != NULL)
        *looper = record.looper;
    if (thread != NULL)
        *thread = record.thread;
    return true;
}

bool localApplication(std::string* signature) {
    LocalRecord& record = localRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.looper == NULL)
        return false;
    if (signature != NULL)
        *signature = record.signature;
    return true;
}

// #pragma mark - ApplicationConnection

ApplicationConnection::ApplicationConnection(int fd, team_id team, thread_id thread)
    : fd(fd), broken(false), peerTeam(team), peerThread(thread) {}

ApplicationConnection::~ApplicationConnection() {
    ::close(fd);
}

status_t ApplicationConnection::open(const char* signature, bigtime_t deadline,
                                     std::unique_ptr<ApplicationConnection>* connection) {
    std::string path;
    status_t status = socketPathFor(signature, &path);
    if (status != B_OK)
        return status;
    sockaddr_un address;
    if ((status = makeAddress(path, &address)) != B_OK)
        return status;

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return B_NO_MORE_FDS;
    auto fail = [fd](status_t error) {
        ::close(fd);
        return error;
    };
    if ((status = connectBefore(fd, address, deadline)) != B_OK)
        return fail(status);

    // The peer must be of our uid before anything it says is read.
    pid_t team;
    if ((status = checkPeer(fd, expectedPeerUid(), &team)) != B_OK)
        return fail(status);

    // Its greeting names its loop thread and the signature it registered.
    uint32 kind;
    std::string payload;
    if ((status = readFrame(fd, &kind, &payload, deadline)) != B_OK)
        return fail(status);
    if (kind != kGreetingFrame || payload.size() < kGreetingSignatureOffset)
        return fail(B_BAD_DATA);
    int32 thread;
    memcpy(&thread, payload.data() + kGreetingThreadOffset, sizeof(thread));
    if (payload.compare(kGreetingSignatureOffset, std::string::npos, signature) != 0)
        return fail(B_BAD_PORT_ID);
    connection->reset(new ApplicationConnection(fd, static_cast<team_id>(team), thread));
    return B_OK;
}

status_t ApplicationConnection::deliver(const BMessage& message, bigtime_t deadline) {
    if (broken)
        return B_BAD_PORT_ID;
    ssize_t size = message.FlattenedSize();
    if (size < 0 || static_cast<size_t>(size) > kMaxFrameSize)
        return B_BAD_VALUE;
    // Flattened straight behind the header: a message may be as large as a frame.
    size_t frameSize = kHeaderSize + static_cast<size_t>(size);
    auto bytes = std::make_unique_for_overwrite<char[]>(frameSize);
    FrameHeader header = {kFrameMagic, kMessageFrame, static_cast<uint32>(size)};
    memcpy(bytes.get(), &header, kHeaderSize);
    status_t status = message.Flatten(bytes.get() + kHeaderSize, size);
    if (status != B_OK)
        return status;

    broken = true;
    if ((status = writeAll(fd, bytes.get(), frameSize, deadline)) != B_OK)
        return status;
    uint32 kind;
    std::string payload;
    if ((status = readFrame(fd, &kind, &payload, deadline)) != B_OK)
        return status;
    if (kind != kAcknowledgeFrame || payload.size() != sizeof(int32))
        return B_BAD_DATA;
    broken = false;
    int32 result;
    memcpy(&result, payload.data(), sizeof(result));
    return result;
}

bool ApplicationConnection::isBroken() const {
    if (broken)
        return true;
    // Nothing is due from the peer between exchanges: readable means closed or garbage.
    pollfd entry = {fd, POLLIN, 0};
    return poll(&entry, 1, 0) != 0;
}

// #pragma mark - ApplicationPort

struct ApplicationPort::Client {
    int fd;
    std::string input;  // received bytes not yet a whole frame
    std::string output; // frames not yet written
    bigtime_t lastActive = 0;
    bool closing = false;
};

ApplicationPort::ApplicationPort()
    : socketDevice(0), socketInode(0), lockFd(-1), listenFd(-1), wakeRead(-1), wakeWrite(-1),
      target(NULL), loopThread(B_ERROR), signalRead(-1) {}

ApplicationPort::~ApplicationPort() {
    close();
}

status_t ApplicationPort::open(const char* name) {
    if (lockFd >= 0)
        return B_NOT_ALLOWED;
    if (!isValidSignature(name))
        return B_BAD_VALUE;
    // Only the listener makes the folder; to a client, a missing one means nothing runs.
    std::string folder;
    std::string path;
    status_t status = makeRuntimeFolder(&folder);
    if (status != B_OK || (status = socketPathIn(folder, name, &path)) != B_OK)
        return status;

    // The lock, not the socket, says whether the signature is taken: the kernel drops it when
    // its holder dies, so a stale socket can be told from a live one without a race. Lock
    // files stay: unlinking one would let two processes lock different files of one name.
    std::string lockPath = path.substr(0, path.size() - strlen(".sock")) + ".lock";
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return errno == EACCES ? B_PERMISSION_DENIED : B_ERROR;
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(lock);
        return error == EWOULDBLOCK ? B_ALREADY_RUNNING : B_ERROR;
    }

    sockaddr_un address;
    if ((status = makeAddress(path, &address)) != B_OK) {
        ::close(lock);
        return status;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        ::close(lock);
        return B_NO_MORE_FDS;
    }
    // Whatever is there belongs to a process that no longer holds the lock.
    unlink(path.c_str());
    struct stat info;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, SOMAXCONN) != 0 || stat(path.c_str(), &info) != 0) {
        ::close(fd);
        ::close(lock);
        return B_ERROR;
    }
    signature = name;
    socketPath = path;
    socketDevice = info.st_dev;
    socketInode = info.st_ino;
    lockFd = lock;
    listenFd = fd;
    return B_OK;
}

status_t ApplicationPort::start(BLooper* looper, thread_id thread) {
    if (listenFd < 0 || listener.joinable())
        return B_NOT_ALLOWED;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return B_NO_MORE_FDS;
    wakeRead = ends[0];
    wakeWrite = ends[1];
    target = looper;
    loopThread.store(thread);
    // Before the first greeting, so whoever sees us answer may signal us.
    signalRead = installQuitSignals();
    listener = std::thread([this] { serve(); });
    return B_OK;
}

void ApplicationPort::close() {
    if (listener.joinable()) {
        char byte = 0;
        ssize_t ignored = write(wakeWrite, &byte, 1);
        (void)ignored;
        listener.join();
    }
    if (signalRead >= 0) {
        restoreQuitSignals();
        signalRead = -1;
    }
    if (wakeRead >= 0) {
        ::close(wakeRead);
        ::close(wakeWrite);
        wakeRead = wakeWrite = -1;
    }
    if (listenFd >= 0) {
        // Only our own socket: the path is ours while we hold the lock, but check anyway.
        struct stat info;
        if (stat(socketPath.c_str(), &info) == 0 && info.st_dev == socketDevice &&
            info.st_ino == socketInode)
            unlink(socketPath.c_str());
        ::close(listenFd);
        listenFd = -1;
    }
    if (lockFd >= 0) {
        ::close(lockFd);
        lockFd = -1;
    }
}

std::string ApplicationPort::greeting() const {
    std::string payload(kGreetingSignatureOffset, '\0');
    int32 team = static_cast<int32>(getpid());
    int32 thread = loopThread.load();
    memcpy(payload.data(), &team, sizeof(team));
    memcpy(payload.data() + kGreetingThreadOffset, &thread, sizeof(thread));
    payload += signature;
    return frame(kGreetingFrame, payload.data(), payload.size());
}

bool ApplicationPort::consumeFrames(Client& client) {
    size_t offset = 0;
    bool ok = true;
    while (client.input.size() - offset >= kHeaderSize) {
        FrameHeader header = parseHeader(client.input.data() + offset);
        // Checked before the payload arrives, so a hostile length costs nothing.
        if (header.magic != kFrameMagic || header.kind != kMessageFrame ||
            header.length > kMaxFrameSize) {
            ok = false;
            break;
        }
        if (client.input.size() - offset - kHeaderSize < header.length)
            break;
        BMessage message;
        status_t result = message.Unflatten(client.input.data() + offset + kHeaderSize,
                                            static_cast<ssize_t>(header.length));
        if (result == B_OK)
            result = target->postRemoteMessage(&message);
        int32 answer = result;
        client.output += frame(kAcknowledgeFrame, &answer, sizeof(answer));
        offset += kHeaderSize + header.length;
    }
    client.input.erase(0, offset);
    return ok;
}

bool ApplicationPort::evictIdleClient(std::vector<Client>& clients) {
    // Idle: nothing half received, nothing unsent. Whatever such a client sends from now on
    // is never read, so its sender may safely send it again on a new connection.
    auto oldest = clients.end();
    for (auto client = clients.begin(); client != clients.end(); ++client) {
        if (client->input.empty() && client->output.empty() &&
            (oldest == clients.end() || client->lastActive < oldest->lastActive))
            oldest = client;
    }
    if (oldest == clients.end())
        return false;
    ::close(oldest->fd);
    clients.erase(oldest);
    return true;
}

void ApplicationPort::serve() {
    std::vector<Client> clients;
    std::vector<pollfd> entries;
    std::vector<char> chunk(kReadChunk);
    for (;;) {
        // The wake pipe, the listening socket and the signal pipe, then one entry per client.
        entries.clear();
        entries.push_back({wakeRead, POLLIN, 0});
        entries.push_back({listenFd, POLLIN, 0});
        entries.push_back({signalRead, POLLIN, 0}); // ignored by poll when -1
        for (const Client& client : clients) {
            short events = POLLIN;
            if (!client.output.empty())
                events |= POLLOUT;
            entries.push_back({client.fd, events, 0});
        }
        if (poll(entries.data(), entries.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (entries[kWakeEntry].revents != 0)
            break;
        if (signalRead >= 0 && entries[kSignalEntry].revents != 0)
            forwardQuitSignals();
        // Clients first: indexes into entries still match the clients they were made for.
        for (size_t index = 0; index < clients.size(); index++)
            serveClient(clients[index], entries[kFirstClientEntry + index].revents, chunk);
        dropClosingClients(clients);
        if (entries[kListenEntry].revents != 0)
            acceptClients(clients);
    }
    for (Client& client : clients)
        ::close(client.fd);
}

void ApplicationPort::forwardQuitSignals() {
    char drain[kDrainSize];
    bool any = false;
    while (read(signalRead, drain, sizeof(drain)) > 0)
        any = true;
    if (any)
        target->PostMessage(B_QUIT_REQUESTED);
}

void ApplicationPort::serveClient(Client& client, short revents, std::vector<char>& chunk) {
    // Reads what arrived and answers each whole frame into the client's output.
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        // At most a few chunks per round, so one busy client cannot starve the rest.
        for (int round = 0; round < kReadsPerRound && !client.closing; round++) {
            ssize_t got = recv(client.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (got > 0) {
                client.lastActive = system_time();
                client.input.append(chunk.data(), static_cast<size_t>(got));
                if (!consumeFrames(client))
                    client.closing = true;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                client.closing = true;
            break;
        }
    }
    // Writes what the socket takes; a client that lets too much pile up is dropped.
    while (!client.closing && !client.output.empty()) {
        ssize_t written = send(client.fd, client.output.data(), client.output.size(),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            client.output.erase(0, static_cast<size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (client.output.size() > kMaxPendingOutput)
                client.closing = true;
            break;
        }
        client.closing = true;
    }
}

void ApplicationPort::dropClosingClients(std::vector<Client>& clients) {
    for (size_t index = clients.size(); index-- > 0;) {
        if (clients[index].closing) {
            ::close(clients[index].fd);
            clients.erase(clients.begin() + static_cast<ptrdiff_t>(index));
        }
    }
}

void ApplicationPort::acceptClients(std::vector<Client>& clients) {
    for (;;) {
        int fd = accept4(listenFd, NULL, NULL, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break;
        }
        if (checkPeer(fd, expectedPeerUid(), NULL) != B_OK ||
            (clients.size() >= kMaxClients && !evictIdleClient(clients))) {
            ::close(fd);
            continue;
        }
        Client client;
        client.fd = fd;
        client.lastActive = system_time();
        client.output = greeting();
        // The greeting fits any socket buffer; the next round writes what is left.
        ssize_t written =
            send(fd, client.output.data(), client.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0)
            client.output.erase(0, static_cast<size_t>(written));
        clients.push_back(std::move(client));
    }
}

} // namespace application_port
