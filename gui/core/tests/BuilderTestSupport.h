// Feeding description texts to builders, and reading parse trees back as text.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "BMallocIO.h"
#include "fBuilder.h"
#include "fBuilderObject.h"

namespace builder_testing {

// A memory stream holding text, positioned at its start.
class TextStream : public BMallocIO {
public:
    explicit TextStream(const std::string& text) {
        WriteAt(0, text.data(), text.size());
        Seek(0, SEEK_SET);
    }
};

inline bool import(fBuilder& builder, const std::string& text) {
    TextStream stream(text);
    return builder.importGUIDescription(&stream);
}

// Every definition as "name: tree", one a line, as printToStream writes the trees.
inline std::string dump(fBuilder& builder) {
    std::string result;
    for (size_t index = 0; index < builder.getDefinitionCount(); index++) {
        const char* name = builder.getDefinitionName(index);
        testing::internal::CaptureStderr();
        builder.getDefinition(index)->printToStream(&builder);
        result += std::string(name) + ": " + testing::internal::GetCapturedStderr() + "\n";
    }
    return result;
}

} // namespace builder_testing
