// Everything written to a standard stream's descriptor, sent to a file that can be read while
// it lasts; the stream is restored when it goes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "TestFiles.h"

namespace testing_support {

class CapturedStream {
public:
    explicit CapturedStream(int descriptor) : target(descriptor) {
        fflush(stdout);
        fflush(stderr);
        char pattern[] = "/tmp/kessaly-capture-XXXXXX";
        int fd = mkstemp(pattern);
        file = pattern;
        saved = dup(target);
        dup2(fd, target);
        close(fd);
    }
    ~CapturedStream() {
        fflush(stdout);
        fflush(stderr);
        dup2(saved, target);
        close(saved);
        unlink(file.c_str());
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::string text() const {
        fflush(stdout);
        fflush(stderr);
        return readFile(file);
    }

private:
    int target;
    int saved;
    std::string file;
};

} // namespace testing_support
