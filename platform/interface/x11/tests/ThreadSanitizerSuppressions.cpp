// Under the thread sanitizer: Xlib, built without it, hands its connection's mutex between calls
// in ways the sanitizer sees only in part and reports as misuse. Only the presenter's thread
// calls Xlib, so those reports are left out.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "mutex:libX11.so.6\nmutex:libxcb.so.1\n";
}
#endif
