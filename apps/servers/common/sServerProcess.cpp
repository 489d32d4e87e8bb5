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

#if defined(__SANITIZE_THREAD__)
// Under the thread sanitizer: the C library guards the resolver configuration it shares between
// threads (grown on a thread's first name lookup) with locks of its own, which the sanitizer
// does not see; a session's lookups would be reported as racing with another's. The same holds
// for the time zone it reads again whenever sessions stamp a message's local time at once.
extern "C" const char* __tsan_default_suppressions() {
    return "race:__libc_dynarray_emplace_enlarge\n"
           "race:tzset_internal\n";
}
#endif
