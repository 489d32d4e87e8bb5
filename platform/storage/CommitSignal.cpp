// Commit announcements to the live-query watchers.
#include "CommitSignal.h"

namespace storage {

void announceCommit(const std::string&) {}

} // namespace storage
