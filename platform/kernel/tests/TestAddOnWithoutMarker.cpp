// A test add-on without the marker function: its Plim is an object, not a function.
extern "C" {

// A const object needs "extern" to be seen outside this file.
__attribute__((visibility("default"))) extern const int Plim = 7;
__attribute__((visibility("default"))) int TestAddOnConstructed = 0;
}

namespace {

struct MarkConstructed {
    MarkConstructed() { TestAddOnConstructed = 2; }
} markConstructed;

} // namespace
