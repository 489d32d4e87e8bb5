// Folders of their own for tests and benchmarks: made fresh under /tmp, removed with everything
// in them when the object goes. No test framework here, so benchmarks use it too.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "kessaly-test") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            folder = pattern;
            made = true;
        } else {
            failure = errno;
            // Below a file nothing can be made, so work meant for the folder fails harmlessly.
            folder = "/dev/null/" + prefix + "-not-made";
        }
    }
    ~ScratchFolder() {
        // Only what mkdtemp made is removed.
        if (made) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool wasMade() const { return made; }
    // The errno value of the failure when the folder was not made.
    int error() const { return failure; }
    const std::string& root() const { return folder; }
    std::string path(const std::string& relative) const { return folder + "/" + relative; }

private:
    std::string folder;
    bool made = false;
    int failure = 0;
};

// A scratch folder set as KESSALY_ROOT (the boot volume's root folder) while it lives; the
// variable is then restored as it was (or unset again).
class ScratchVolume : public ScratchFolder {
public:
    explicit ScratchVolume(const std::string& prefix = "kessaly-test") : ScratchFolder(prefix) {
        const char* current = getenv("KESSALY_ROOT");
        hadRoot = current != nullptr;
        if (hadRoot)
            previousRoot = current;
        setenv("KESSALY_ROOT", root().c_str(), 1);
    }
    ~ScratchVolume() {
        if (hadRoot)
            setenv("KESSALY_ROOT", previousRoot.c_str(), 1);
        else
            unsetenv("KESSALY_ROOT");
    }

private:
    std::string previousRoot;
    bool hadRoot = false;
};

} // namespace testing_support
