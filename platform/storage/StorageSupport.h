// Private helpers of the storage classes: the boot volume's root folder, the mapping of "/boot"
// paths onto it, path splitting and the translation of host errors into status codes.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "SupportDefs.h"

namespace storage {

// The host errno value as a status code (ENOENT gives B_ENTRY_NOT_FOUND, and so on).
status_t statusFromErrno(int error);

// The boot volume is the folder named by KESSALY_ROOT (default "$HOME/.kessaly"). Both are read
// from the environment on every call, so a process may switch roots between operations (tests
// give every case a fresh one); the kit then works on one root at a time.
struct Volume {
    std::string root; // canonical host path of the folder that programs call "/boot"
    dev_t device;     // st_dev of that folder
};

// The root as a clean absolute host path (canonical once the folder exists); creates nothing.
std::string rootPath();
// Creates the folder and every missing folder above it (mode 0755 before the umask).
status_t createDirectories(const std::string& path);
// The volume, creating its root folder (and missing parents) when there is none yet.
status_t currentVolume(Volume* volume);

// Devices travel as int32 in messages; every comparison and database key uses the low 32 bits,
// which hold the whole st_dev of ordinary host devices (major below 4096, minor below 2^20).
inline int64 deviceKey(dev_t device) {
    return static_cast<int64>(static_cast<uint32>(device));
}
inline bool sameDevice(dev_t a, dev_t b) {
    return static_cast<uint32>(a) == static_cast<uint32>(b);
}

// A path a program gave the kit as a host path: "/boot" and "/boot/..." lie in the root folder,
// a relative path is taken from the current directory; "." and ".." are kept for normalizePath.
std::string hostPath(const char* path);
// Collapses repeated slashes and drops a trailing one.
std::string cleanPath(const std::string& path);
// True when the path holds "." or ".." components, repeated or trailing slashes.
bool needsNormalizing(const std::string& path);
// An absolute path with its parent folder resolved through the host (links and ".." followed);
// the leaf is kept as given unless it is "." or "..". The parent must exist.
status_t normalizePath(const std::string& path, std::string* normalized);
// Of a clean absolute path: the folder above it ("/" for "/x"; empty for "/") and its leaf.
std::string parentOf(const std::string& path);
std::string leafOf(const std::string& path);
std::string joinPath(const std::string& folder, const std::string& leaf);
// True when path is folder itself or lies below it (both clean absolute paths).
bool isInside(const std::string& path, const std::string& folder);

// The current host path of an open descriptor (follows renames of the node); empty when the
// host cannot tell. The suffix the host adds for an unlinked node is removed.
std::string pathOfDescriptor(int fd);

// Birth time of the node (0 when the host does not record one).
time_t birthTime(int fd);

} // namespace storage
