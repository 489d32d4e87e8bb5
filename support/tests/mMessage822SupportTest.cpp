// Tests of display name and bare address extraction from address header values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ReturnedText.h"
#include "mMessage822Support.h"

namespace {

using testing_support::take;

// One header value with the result each extractor must give for it, so a changed row affects both
// tests below.
struct AddressCase {
    const char* text;
    const char* name;
    const char* address;
};

// Values with two angle pairs, or with the brackets the wrong way round, must come back whole from
// both extractors: "a <b> <c>" is its own name and address. Blanks inside the brackets stay in the
// name but not in the address, so "< spaced@x >" gives " spaced@x " and "spaced@x".
const AddressCase kCases[] = {
    {"Jane Doe <jane@example.org>", "Jane Doe", "jane@example.org"},
    {"<jane@example.org>", "jane@example.org", "jane@example.org"},
    {"  <jane@example.org>  ", "jane@example.org", "jane@example.org"},
    {"\"Jane Doe\" <jane@example.org>", "Jane Doe", "jane@example.org"},
    {"jane@example.org (Jane Doe)", "jane@example.org", "jane@example.org"},
    {"  jane@example.org (home)  ", "jane@example.org", "jane@example.org"},
    {"(first) jane@example.org (second)", "jane@example.org", "jane@example.org"},
    {"\"Doe, Jane\" <jane@example.org>", "Doe", "jane@example.org"},
    {"Jane <jane@example.org>, Bob <bob@example.org>", "Jane",
     "Jane <jane@example.org>, Bob <bob@example.org>"},
    {"a <b> <c>", "a <b> <c>", "a <b> <c>"},
    {"> a <", "> a <", "> a <"},
    {"Jane (unclosed <jane@example.org>", "Jane", "Jane"},
    {"Jane (x) Doe <jane@example.org>", "Jane  Doe", "jane@example.org"},
    {"\"Jane\"", "Jane", "\"Jane\""},
    {"\"", "", "\""},
    {"John \"Jay\" Smith <j@x>", "John \"Jay\" Smith", "j@x"},
    {"< spaced@x >", " spaced@x ", "spaced@x"},
    {"<>", "", ""},
    {"   ", "   ", "   "},
    {"", "", ""},
    {"()", "", ""},
};

TEST(mMessage822Support, ExtractNameFindsTheDisplayName) {
    for (const AddressCase& c : kCases) {
        // The trace adds the header text to a failure, as the assertion itself shows just the two
        // results.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(take(mMessage822Support::extractName(c.text)), c.name);
    }
    // A null header must give no text at all, which nullopt keeps apart from the empty text
    // expected for an empty header.
    EXPECT_EQ(take(mMessage822Support::extractName(nullptr)), std::nullopt);
}

TEST(mMessage822Support, ExtractAddressFindsTheBareAddress) {
    for (const AddressCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(take(mMessage822Support::extractAddress(c.text)), c.address);
    }
    EXPECT_EQ(take(mMessage822Support::extractAddress(nullptr)), std::nullopt);
}

} // namespace
