// The scratch folders of the storage, query and node monitor tests: a test fails when its
// folder cannot be made.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ScratchFolder.h"

namespace storage_testing {

// A fresh folder, removed with everything in it when the object goes.
class TemporaryFolder : public testing_support::ScratchFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "kessaly-test") : ScratchFolder(prefix) {
        if (!wasMade())
            ADD_FAILURE() << "cannot make a temporary folder: " << strerror(error());
    }
};

// A fresh folder set as KESSALY_ROOT for the life of the object.
class TemporaryVolume : public testing_support::ScratchVolume {
public:
    explicit TemporaryVolume(const std::string& prefix = "kessaly-test") : ScratchVolume(prefix) {
        if (!wasMade())
            ADD_FAILURE() << "cannot make a temporary volume: " << strerror(error());
    }
};

} // namespace storage_testing
