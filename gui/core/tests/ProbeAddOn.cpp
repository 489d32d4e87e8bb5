// The add-ons of the loader's tests, one source built several times. Each notes its loading,
// one line "<PROBE_ADDON_NAME> loaded" per run of its static constructors, in the file
// KESSALY_PROBE_ADDON_LOG. With PROBE_ADDON_CLASS it registers that class with the factory under
// the look's style "fBe"; with PROBE_ADDON_MARKER it exports the marker Plim.
#include "PeerLog.h"
#include "fFactory.h"
#include "fObject.h"

#ifdef PROBE_ADDON_CLASS
namespace {

class PROBE_ADDON_CLASS : public fObject {
public:
    PROBE_ADDON_CLASS() = default;
    explicit PROBE_ADDON_CLASS(fClassInfoDummy1) : fObject(fClassInfoDummy2()) {
        fFactory::getFactory()->registerClass(this, "fBe");
    }
    VORN_CLASS_INFO(PROBE_ADDON_CLASS, fObject)
    void drawObject(const fRegion&, bool) override {}
};

[[maybe_unused]] fClassInfo* const prototype = makePrototype<PROBE_ADDON_CLASS>();

} // namespace
#endif

#ifdef PROBE_ADDON_MARKER
extern "C" __attribute__((visibility("default"))) void Plim() {}
#endif

namespace {

struct NoteLoading {
    NoteLoading() {
        testing_support::appendPeerLogLine("KESSALY_PROBE_ADDON_LOG",
                                           std::string(PROBE_ADDON_NAME) + " loaded");
    }
} noteLoading;

} // namespace
