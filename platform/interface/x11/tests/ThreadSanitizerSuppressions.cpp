// Under the thread sanitizer: Xlib, built without it, hands its connection's mutex between calls
// in ways the sanitizer sees only in part and reports as misuse. Only the presenter's thread
// calls Xlib, so those reports are left out. At exit, Xlib's own teardown frees its global lock
// while the presenter's thread may still be inside a call; the process ends there either way.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "mutex:libX11.so.6\nmutex:libxcb.so.1\nrace:XFreeThreads\n";
}
#endif
