/* Preloaded into a server by the durability test: records every fsync and fdatasync (with the
 * path of the descriptor) and every send that starts with "250 OK", each with the calling
 * thread, as one line appended to the file named by KESSALY_PROBE_LOG. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static int probeLog = -2;

static void record(const char* what, int descriptor) {
    if (probeLog == -2) {
        const char* path = getenv("KESSALY_PROBE_LOG");
        probeLog = path != NULL ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)
                                : -1;
    }
    if (probeLog < 0)
        return;
    char target[1024] = "";
    if (descriptor >= 0) {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
        ssize_t length = readlink(link, target, sizeof target - 1);
        target[length > 0 ? length : 0] = '\0';
    }
    char line[1200];
    int length = snprintf(line, sizeof line, "%ld %s %s\n", (long)syscall(SYS_gettid), what,
                          target);
    if (length > 0)
        write(probeLog, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
}

int fsync(int descriptor) {
    static int (*real)(int) = NULL;
    if (real == NULL)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    int result = real(descriptor);
    record("fsync", descriptor);
    return result;
}

int fdatasync(int descriptor) {
    static int (*real)(int) = NULL;
    if (real == NULL)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    int result = real(descriptor);
    record("fdatasync", descriptor);
    return result;
}

ssize_t send(int descriptor, const void* data, size_t length, int flags) {
    static ssize_t (*real)(int, const void*, size_t, int) = NULL;
    if (real == NULL)
        real = (ssize_t(*)(int, const void*, size_t, int))dlsym(RTLD_NEXT, "send");
    if (length >= 6 && memcmp(data, "250 OK", 6) == 0)
        record("send-250", -1);
    return real(descriptor, data, length, flags);
}
