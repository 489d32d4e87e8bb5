// Fuzzing the description-file reader: a fresh builder imports the input from a memory
// stream, then every definition it read is built through the factory and deleted: windows with
// their platform windows, groups and layout, routes and their filters. Besides the library's
// classes a probe class takes one method of each argument type.
//
// Two words keep an input out: "GroupDispatcher", whose members are not its own (a description
// file can only give it objects nobody holds, which are never freed), and "Show", which starts a
// window's thread and a surface of the window's size.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <sanitizer/lsan_interface.h>

#include "BFont.h"
#include "BMallocIO.h"
#include "fBuilder.h"
#include "fBuilderObject.h"
#include "fClassInfo.h"
#include "fFactory.h"
#include "fScriptMethod.h"

namespace {

class fFuzzProbe : public fClassInfo {
public:
    fFuzzProbe() = default;
    explicit fFuzzProbe(fClassInfoDummy1) { fFactory::getFactory()->registerClass(this, "f"); }

    VORN_CLASS_INFO(fFuzzProbe, fClassInfo)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    std::vector<std::unique_ptr<fClassInfo>> children;
    double sum = 0;
};

constexpr fScriptMethod<fFuzzProbe> probeMethods[] = {
    {"Bool",
     {ScriptBool},
     [](fFuzzProbe& probe, const fScriptValues& values, fReturnValue&) {
         probe.sum += values[0].flag;
     }},
    {"Long",
     {ScriptLong},
     [](fFuzzProbe& probe, const fScriptValues& values, fReturnValue&) {
         probe.sum += static_cast<double>(values[0].integer);
     }},
    {"UnsignedLong",
     {ScriptUnsignedLong},
     [](fFuzzProbe& probe, const fScriptValues& values, fReturnValue&) {
         probe.sum += static_cast<double>(values[0].natural);
     }},
    {"Double",
     {ScriptDouble},
     [](fFuzzProbe& probe, const fScriptValues& values, fReturnValue&) {
         probe.sum += values[0].number;
     }},
    {"String",
     {ScriptString},
     [](fFuzzProbe& probe, const fScriptValues& values, fReturnValue&) {
         probe.sum += static_cast<double>(strlen(values[0].text));
     }},
    {"Object",
     {ScriptAnyObject},
     [](fFuzzProbe& probe, const fScriptValues& values, fReturnValue&) {
         probe.children.emplace_back(values[0].object);
     }},
    {"Probe",
     {ScriptObject<fFuzzProbe>, ScriptDouble},
     [](fFuzzProbe& probe, const fScriptValues& values, fReturnValue&) {
         probe.children.emplace_back(values[0].object);
         probe.sum += values[1].number;
     }},
};

fReturnValue fFuzzProbe::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(probeMethods, *this, name, arguments,
                                [&] { return fClassInfo::doMethod(name, arguments); });
}

[[maybe_unused]] fClassInfo* const probePrototype = makePrototype<fFuzzProbe>();

std::string scratchFolder;

void removeScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Image and icon paths in the input name nothing: a fresh volume and working folder.
    char folder[] = "/tmp/kessaly-fuzz-XXXXXX";
    if (mkdtemp(folder) != nullptr && chdir(folder) == 0) {
        setenv("KESSALY_ROOT", folder, 1);
        scratchFolder = folder;
        atexit(removeScratchFolder);
    }
    // The font machinery starts once, with fontconfig's own tables, which it frees only in a
    // destructor that runs after the sanitizer's exit check; they are no leak of any input.
    {
        __lsan::ScopedDisabler ignoreFontTables;
        BFont().SetFamilyAndStyle("DejaVu Sans", nullptr);
    }
    return 0;
}

namespace {

// Whether a token of the input, as the builder reads it, is one that keeps the input out.
bool isLeftOut(const uint8_t* data, size_t size) {
    BMallocIO input;
    input.WriteAt(0, data, size);
    input.Seek(0, SEEK_SET);
    fBuilder reader;
    while (char* token = reader.getToken(&input)) {
        std::unique_ptr<char[]> owned(token);
        if (strcmp(token, "GroupDispatcher") == 0 || strcmp(token, "Show") == 0)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (isLeftOut(data, size))
        return 0;
    BMallocIO input;
    input.WriteAt(0, data, size);
    input.Seek(0, SEEK_SET);
    fBuilder builder;
    builder.importGUIDescription(&input);
    for (size_t index = 0; index < builder.getDefinitionCount(); index++)
        delete builder.createInstance(builder.getDefinition(index));
    return 0;
}
