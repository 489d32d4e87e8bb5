/* Preloaded into a server by the durability test: records the start ("sync-begin") and the end
 * ("sync") of every fsync and fdatasync, with the path of the descriptor, and every send that
 * starts with the acknowledgement given by KESSALY_PROBE_ANSWER (default "250 OK") with the
 * peer's port, each with the calling thread, as one line appended to the file named by
 * KESSALY_PROBE_LOG. Everything it needs is set up when it is loaded, before any thread runs. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static int probeLog = -1;
static const char* answer = "250 OK";
static size_t answerLength = 6;
static int (*realFsync)(int);
static int (*realFdatasync)(int);
static ssize_t (*realSend)(int, const void*, size_t, int);

__attribute__((constructor)) static void setUp(void) {
    realFsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    realFdatasync = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    realSend = (ssize_t(*)(int, const void*, size_t, int))dlsym(RTLD_NEXT, "send");
    const char* path = getenv("KESSALY_PROBE_LOG");
    if (path != NULL)
        probeLog = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const char* given = getenv("KESSALY_PROBE_ANSWER");
    if (given != NULL) {
        answer = given;
        answerLength = strlen(given);
    }
}

static void record(const char* what, int descriptor, const char* detail) {
    if (probeLog < 0)
        return;
    char target[1024] = "";
    if (detail != NULL) {
        snprintf(target, sizeof target, "%s", detail);
    } else if (descriptor >= 0) {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
        ssize_t length = readlink(link, target, sizeof target - 1);
        target[length > 0 ? length : 0] = '\0';
    }
    char line[1200];
    int length =
        snprintf(line, sizeof line, "%ld %s %s\n", (long)syscall(SYS_gettid), what, target);
    /* One write per line with O_APPEND, so lines of different threads never mix. */
    if (length > 0)
        write(probeLog, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
}

int fsync(int descriptor) {
    record("sync-begin", descriptor, NULL);
    int result = realFsync(descriptor);
    record("sync", descriptor, NULL);
    return result;
}

int fdatasync(int descriptor) {
    record("sync-begin", descriptor, NULL);
    int result = realFdatasync(descriptor);
    record("sync", descriptor, NULL);
    return result;
}

ssize_t send(int descriptor, const void* data, size_t length, int flags) {
    if (length >= answerLength && memcmp(data, answer, answerLength) == 0) {
        struct sockaddr_in peer;
        socklen_t peerLength = sizeof peer;
        char port[16] = "0";
        if (getpeername(descriptor, (struct sockaddr*)&peer, &peerLength) == 0)
            snprintf(port, sizeof port, "%u", (unsigned)ntohs(peer.sin_port));
        record("answer", -1, port);
    }
    return realSend(descriptor, data, length, flags);
}
