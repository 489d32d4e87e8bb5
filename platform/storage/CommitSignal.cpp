// Commit announcements: one byte rewritten in place, so the file never grows and each
// announcement is one inotify IN_MODIFY event for the watchers.
#include "CommitSignal.h"

#include <fcntl.h>
#include <unistd.h>

namespace storage {

namespace {

// Beside the database, named like the store's other files so listings leave it out.
const char kSignalName[] = ".kessaly-attributes.db-commits";
constexpr mode_t kSignalMode = 0644;

int openSignal(const std::string& root) {
    return open(commitSignalPath(root).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                kSignalMode);
}

} // namespace

std::string commitSignalPath(const std::string& root) {
    return root + "/" + kSignalName;
}

void makeCommitSignal(const std::string& root) {
    int fd = openSignal(root);
    if (fd >= 0)
        close(fd);
}

void announceCommit(const std::string& root) {
    // Opened anew each time, so a replaced file or another root is never missed.
    int fd = openSignal(root);
    if (fd < 0)
        return;
    const char mark = 'c';
    ssize_t written = pwrite(fd, &mark, 1, 0);
    (void)written;
    close(fd);
}

} // namespace storage
