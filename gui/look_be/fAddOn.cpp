// The marker that makes the application keep this add-on loaded. It is never called.
extern "C" __attribute__((visibility("default"))) void Plim() {}
