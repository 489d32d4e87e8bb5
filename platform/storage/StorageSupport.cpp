// The boot volume's root folder, "/boot" path mapping, path helpers and errno translation.
#include "StorageSupport.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

#include "StorageDefs.h"

namespace storage {

// Turns the paths programs use into host paths below a configurable root folder, and host errors
// into status codes. hostPath maps "/boot" onto rootPath, and normalizePath then resolves links
// through the host, with cleanPath, parentOf, leafOf and joinPath working on the text alone.
// rootPath rereads the environment on each call and shares a mutex-guarded cache between threads.
// currentVolume creates a missing root folder and then asks for the root again, because a
// canonical path can be had only once the folder exists.
status_t statusFromErrno(int error) {
    switch (error) {
    case 0:
        return B_OK;
    case ENOENT:
        return B_ENTRY_NOT_FOUND;
    case EEXIST:
        return B_FILE_EXISTS;
    case EACCES:
    case EPERM:
        return B_PERMISSION_DENIED;
    case ENOTDIR:
        return B_NOT_A_DIRECTORY;
    case EISDIR:
        return B_IS_A_DIRECTORY;
    case ENAMETOOLONG:
        return B_NAME_TOO_LONG;
    case ENOSPC:
    case EDQUOT:
        return B_DEVICE_FULL;
    case EROFS:
        return B_READ_ONLY_DEVICE;
    case ENOTEMPTY:
        return B_DIRECTORY_NOT_EMPTY;
    case EXDEV:
        return B_CROSS_DEVICE_LINK;
    case ELOOP:
        return B_LINK_LIMIT;
    case EMFILE:
    case ENFILE:
        return B_NO_MORE_FDS;
    case EPIPE:
        return B_BUSTED_PIPE;
    case EBUSY:
    // On Linux EWOULDBLOCK and EAGAIN are the same number, so this label takes both; a separate
    // EAGAIN label would not compile.
    case EWOULDBLOCK:
        return B_BUSY;
    case EINTR:
        return B_INTERRUPTED;
    case ENOMEM:
        return B_NO_MEMORY;
    case EINVAL:
    case EBADF:
        return B_BAD_VALUE;
    case ENOTSUP:
        return B_UNSUPPORTED;
    case ETIMEDOUT:
        return B_TIMED_OUT;
    case EIO:
        return B_IO_ERROR;
    default:
        return B_ERROR;
    }
}

namespace {

std::string currentDirectory() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof(buffer)) == NULL)
        return "/";
    return buffer;
}

// Tries KESSALY_ROOT, then HOME, then the user's password entry, then "/tmp"; an empty variable
// counts as unset. The result therefore holds at least one character, which rootPath relies on
// when it looks at the first one.
std::string configuredRoot() {
    const char* root = getenv("KESSALY_ROOT");
    if (root != NULL && root[0] != '\0')
        return root;
    const char* home = getenv("HOME");
    if (home == NULL || home[0] == '\0') {
        struct passwd* user = getpwuid(getuid());
        home = user != NULL ? user->pw_dir : "/tmp";
    }
    return std::string(home) + "/.kessaly";
}

struct RootCache {
    std::mutex mutex;
    std::string configured; // guarded by mutex; the environment's value last seen
    std::string root;       // guarded by mutex
    bool canonical = false; // guarded by mutex; root came from realpath, so it is final
};

RootCache& rootCache() {
    // Allocated once and not deleted, so calls made while the process exits still find a live
    // mutex.
    static RootCache* cache = new RootCache;
    return *cache;
}

} // namespace

// Works from the top down by recursion: for "/a/b/c" with "/a" present it goes up to "/a", then
// makes "/a/b" and "/a/b/c". It stops climbing at an existing path or where parentOf gives an
// empty string.
status_t createDirectories(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
    std::string parent = parentOf(path);
    if (!parent.empty() && parent != path) {
        status_t status = createDirectories(parent);
        if (status != B_OK)
            return status;
    }
    // Another process may make the folder between stat and mkdir, so EEXIST counts as success.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return statusFromErrno(errno);
    return B_OK;
}

std::string rootPath() {
    std::string configured = configuredRoot();
    RootCache& cache = rootCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // A root that is not canonical yet is not reused: while the folder is missing, each call tries
    // realpath again and so picks up the canonical form once the folder appears. A changed
    // environment value also forces a new lookup.
    if (cache.canonical && cache.configured == configured)
        return cache.root;
    std::string absolute =
        configured[0] == '/' ? configured : currentDirectory() + "/" + configured;
    absolute = cleanPath(absolute);
    char resolved[PATH_MAX];
    cache.configured = configured;
    cache.canonical = realpath(absolute.c_str(), resolved) != NULL;
    cache.root = cache.canonical ? std::string(resolved) : absolute;
    return cache.root;
}

status_t currentVolume(Volume* volume) {
    std::string root = rootPath();
    struct stat st;
    if (stat(root.c_str(), &st) != 0) {
        status_t status = createDirectories(root);
        if (status != B_OK)
            return status;
        root = rootPath();
        if (stat(root.c_str(), &st) != 0)
            return statusFromErrno(errno);
    }
    if (!S_ISDIR(st.st_mode))
        return B_NOT_A_DIRECTORY;
    volume->root = root;
    volume->device = st.st_dev;
    return B_OK;
}

std::string hostPath(const char* path) {
    if (path == NULL)
        return std::string();
    std::string given(path);
    // Matching "/boot/" with its slash keeps "/bootstrap" out of the volume. Dropping five
    // characters turns "/boot/home" into the root plus "/home", and "/boot" into the root itself.
    if (given == "/boot" || given.compare(0, 6, "/boot/") == 0)
        return rootPath() + given.substr(5);
    if (given.empty() || given[0] != '/')
        return currentDirectory() + "/" + given;
    return given;
}

std::string cleanPath(const std::string& path) {
    std::string clean;
    clean.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !clean.empty() && clean.back() == '/')
            continue;
        clean += c;
    }
    if (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean;
}

bool needsNormalizing(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return true;
    if (path.size() > 1 && path.back() == '/')
        return true;
    if (path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
        path.find("/../") != std::string::npos)
        return true;
    // The searches above need a slash on both sides, so a final dot component, as in "/a/..", is
    // caught here.
    std::string leaf = leafOf(path);
    return leaf == "." || leaf == "..";
}

status_t normalizePath(const std::string& path, std::string* normalized) {
    std::string clean = cleanPath(path);
    if (clean.empty() || clean[0] != '/')
        return B_BAD_VALUE;
    if (clean == "/") {
        *normalized = clean;
        return B_OK;
    }
    std::string leaf = leafOf(clean);
    char resolved[PATH_MAX];
    // A dot leaf stands for some other folder, so the whole path is resolved. Any other leaf may
    // be a link or not exist yet, and is left unresolved.
    if (leaf == "." || leaf == "..") {
        if (realpath(clean.c_str(), resolved) == NULL)
            return statusFromErrno(errno);
        *normalized = resolved;
        return B_OK;
    }
    if (leaf.size() >= B_FILE_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    std::string parent = parentOf(clean);
    if (realpath(parent.c_str(), resolved) == NULL)
        return statusFromErrno(errno);
    struct stat st;
    if (stat(resolved, &st) != 0)
        return statusFromErrno(errno);
    // realpath also succeeds on a plain file, so the parent's type needs its own check.
    if (!S_ISDIR(st.st_mode))
        return B_NOT_A_DIRECTORY;
    *normalized = joinPath(resolved, leaf);
    return B_OK;
}

std::string parentOf(const std::string& path) {
    if (path.size() <= 1)
        return std::string();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
    if (path == "/")
        return std::string();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinPath(const std::string& folder, const std::string& leaf) {
    if (folder.empty() || folder.back() == '/')
        return folder + leaf;
    return folder + "/" + leaf;
}

bool isInside(const std::string& path, const std::string& folder) {
    // The root already ends in a slash, so the test below, which expects one right after the
    // folder's text, would refuse "/x".
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    // The character after the prefix decides: "/a/b/c" lies in "/a/b", but "/a/bc" does not, since
    // a "c" follows instead of a slash.
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string pathOfDescriptor(int fd) {
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char buffer[PATH_MAX];
    ssize_t length = readlink(link, buffer, sizeof(buffer) - 1);
    // Pipes and sockets have link targets such as "pipe:[123]", which are not paths and give an
    // empty result.
    if (length <= 0 || buffer[0] != '/')
        return std::string();
    std::string path(buffer, static_cast<size_t>(length));
    static const char kDeleted[] = " (deleted)";
    const size_t suffix = sizeof(kDeleted) - 1;
    struct stat st;
    // A living file may itself be named "x (deleted)", so the suffix is cut only when the node has
    // no links left.
    if (path.size() > suffix && path.compare(path.size() - suffix, suffix, kDeleted) == 0 &&
        fstat(fd, &st) == 0 && st.st_nlink == 0)
        path.resize(path.size() - suffix);
    return path;
}

time_t birthTime(int fd) {
    struct statx details;
    // The empty path with AT_EMPTY_PATH makes statx look at the descriptor itself. The call can
    // succeed without a birth time, so the returned mask must be checked before the field is used.
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &details) != 0 ||
        (details.stx_mask & STATX_BTIME) == 0)
        return 0;
    return static_cast<time_t>(details.stx_btime.tv_sec);
}

} // namespace storage
