// Tells the live-query watchers of every process that a write transaction on the volume at
// root has committed; the attribute store calls it after each successful commit.
#pragma once

#include <string>

namespace storage {

void announceCommit(const std::string& root);

} // namespace storage
