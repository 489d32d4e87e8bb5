// A test add-on with the marker function Plim, an object, and a static constructor that
// records that it ran.
extern "C" {

__attribute__((visibility("default"))) int TestAddOnConstructed = 0;
// A const object needs "extern" to be seen outside this file.
__attribute__((visibility("default"))) extern const unsigned char TestAddOnTable[4] = {1, 2, 3, 4};

__attribute__((visibility("default"))) void Plim() {}

__attribute__((visibility("default"))) int TestAddOnAnswer() {
    return 42;
}
}

namespace {

struct MarkConstructed {
    MarkConstructed() { TestAddOnConstructed = 1; }
} markConstructed;

} // namespace
