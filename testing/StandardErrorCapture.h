// Catches what the code under test writes to standard error (or standard output) while the
// object lives, through the descriptor itself, so output of every thread is caught.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "TestFiles.h"

namespace testing_support {

class StreamCapture {
public:
    explicit StreamCapture(int stream = STDERR_FILENO) : stream(stream) {
        char pattern[] = "/tmp/kessaly-capture-XXXXXX";
        int file = mkstemp(pattern);
        path = pattern;
        fflush(nullptr);
        saved = dup(stream);
        dup2(file, stream);
        close(file);
    }
    ~StreamCapture() {
        restore();
        unlink(path.c_str());
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Everything written so far.
    std::string text() {
        fflush(nullptr);
        return readFile(path);
    }
    // Puts the stream back; text() still reads what was caught.
    void restore() {
        if (saved < 0)
            return;
        fflush(nullptr);
        dup2(saved, stream);
        close(saved);
        saved = -1;
    }

private:
    int stream;
    int saved = -1;
    std::string path;
};

} // namespace testing_support
