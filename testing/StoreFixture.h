// Messages in the store of a test's scratch volume: stored with chosen routing, found again by
// file, and read back.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mMessage822.h"

namespace testing_support {

// Stores a message of lines (header lines, "", body lines) with status and target; false
// when the store failed.
inline bool storeMessage(const std::vector<std::string>& lines, const char* target,
                         const char* status = "New") {
    mMessage822 message;
    for (const std::string& line : lines)
        message.AddLine(line.c_str());
    message.setTarget(target);
    message.setStatus(status);
    return message.StoreMessage();
}

// Every message file below the volume's message store, sorted by path.
inline std::vector<std::string> storedFiles(const std::string& volumeRoot) {
    std::vector<std::string> files;
    std::error_code ignored;
    const std::filesystem::path store = volumeRoot + "/home/messages";
    if (!std::filesystem::exists(store, ignored))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store, ignored)) {
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The message of a file with its attributes, or NULL.
inline std::unique_ptr<mMessage822> readStored(const std::string& path) {
    auto message = std::make_unique<mMessage822>();
    if (!message->ReadMessage(path.c_str()))
        return nullptr;
    return message;
}

} // namespace testing_support
