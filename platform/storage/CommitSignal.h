// Commit announcements from the attribute store's writers to the live-query watchers of every
// process on the volume. After each successful commit the writer rewrites the one byte of the
// file "<root>/.kessaly-attributes.db-commits" (made when missing); a watcher sleeps on that
// file with inotify and wakes when it changes. The commit is visible to every reader that
// starts after the call began, so a watcher woken this way finds it at once. A writer killed
// between its commit and the announcement leaves it unannounced: the watchers' slow safety
// check still finds the commit.
#pragma once

#include <string>

namespace storage {

// Called by the attribute store after each successful commit on the volume at root. Errors
// are ignored: the commit stands either way.
void announceCommit(const std::string& root);

// The file the announcements change.
std::string commitSignalPath(const std::string& root);
// Makes the file when it is missing, so a watcher can watch it before the first commit.
void makeCommitSignal(const std::string& root);

} // namespace storage
