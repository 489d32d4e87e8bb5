// sServerProcess: signals, descriptor limit and the test time-out.
#include "sServerProcess.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

void sServerProcess::prepare() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

uint32 sServerProcess::readTimeOut(uint32 seconds) {
    const char* text = getenv("KESSALY_SERVER_TIMEOUT");
    if (text == nullptr || text[0] < '0' || text[0] > '9')
        return seconds;
    char* end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > 0xFFFFFFFFul)
        return seconds;
    return static_cast<uint32>(value);
}
