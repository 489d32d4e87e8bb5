// Tests of sString's string building: duplicating, joining, ToString and formatString.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BList.h"
#include "ReturnedText.h"
#include "sString.h"

namespace {

using testing_support::take;

// Checks the text that sString's builders return, mostly through tables whose failing row is named
// by SCOPED_TRACE. Results go through take, which gives an optional string, so std::nullopt stands
// for a null result and stays distinct from an empty string. The formatString tests pass names and
// values as two BLists filled by Bindings, where a name and its value share an index.
TEST(sStringDuplicate, CopiesTextOrItsFirstBytes) {
    EXPECT_EQ(take(sString::duplicateString("hello")), "hello");
    EXPECT_EQ(take(sString::duplicateString("")), "");
    EXPECT_EQ(take(sString::duplicateString(nullptr)), std::nullopt);

    struct LengthCase {
        const char* text;
        uint64 length;
        std::optional<std::string> copy;
    };
    const LengthCase cases[] = {
        {"abcdef", 3, "abc"},
        {"abcdef", 6, "abcdef"},
        {"abcdef", 0, ""},
        {nullptr, 4, std::nullopt},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        EXPECT_EQ(take(sString::duplicateString(c.text, c.length)), c.copy);
    }
}

TEST(sStringDuplicate, ReturnsAFreshArray) {
    const char text[] = "same";
    char* copy = sString::duplicateString(text);
    // Compares addresses, not text: if the argument itself came back, the delete[] below would be
    // applied to a local array.
    EXPECT_NE(copy, text);
    delete[] copy;
}

TEST(sStringAppend, JoinsTheArgumentsThatAreNotNull) {
    struct AppendCase {
        std::vector<const char*> parts;
        std::optional<std::string> joined;
    };
    // A null part adds nothing, but the result is null only when no part has text to give: two
    // empty strings still make an empty string.
    const AppendCase cases[] = {
        {{"ab", "cd"}, "abcd"},
        {{nullptr, "cd"}, "cd"},
        {{"ab", nullptr}, "ab"},
        {{nullptr, nullptr}, std::nullopt},
        {{"", ""}, ""},
        {{"a", "b", "c"}, "abc"},
        {{nullptr, "b", nullptr}, "b"},
        {{nullptr, nullptr, nullptr}, std::nullopt},
        {{"a", "b", "c", "d"}, "abcd"},
        {{"a", nullptr, "c", nullptr}, "ac"},
        {{nullptr, nullptr, nullptr, "d"}, "d"},
        {{nullptr, nullptr, nullptr, nullptr}, std::nullopt},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.parts.size() << " parts, expected " << c.joined.value_or("NULL"));
        const std::vector<const char*>& p = c.parts;
        // Each argument count is an overload of its own. The last branch takes any size other than
        // 2 or 3, so a new row needs two to four parts: p[3] would be out of range for fewer, and
        // a fifth part would be ignored.
        char* joined = p.size() == 2   ? sString::AppendString(p[0], p[1])
                       : p.size() == 3 ? sString::AppendString(p[0], p[1], p[2])
                                       : sString::AppendString(p[0], p[1], p[2], p[3]);
        EXPECT_EQ(take(joined), c.joined);
    }
}

TEST(sStringAppend, LengthFormTakesAtMostLengthBytesOfTheSecond) {
    struct LengthCase {
        const char* first;
        const char* second;
        uint64 length;
        std::optional<std::string> joined;
    };
    // The length limits only the second string, and its terminator still ends it earlier: length
    // 10 with "cd" adds two bytes. The UINT64_MAX row catches a size computed from the raw length,
    // since 2 + UINT64_MAX wraps to 1.
    const LengthCase cases[] = {
        {"ab", "cdef", 2, "abcd"},
        {"ab", "cd", 10, "abcd"},
        {"ab", "cd", 0, "ab"},
        {nullptr, "cdef", 3, "cde"},
        {nullptr, "cd", 10, "cd"},
        {"ab", nullptr, 5, "ab"},
        {nullptr, nullptr, 3, std::nullopt},
        {"ab", "cd", UINT64_MAX, "abcd"},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "length " << c.length << ", expected " << c.joined.value_or("NULL"));
        EXPECT_EQ(take(sString::AppendString(c.first, c.second, c.length)), c.joined);
    }
}

TEST(sStringToString, WritesBooleansAndLowerCaseHexadecimal) {
    EXPECT_EQ(take(sString::ToString(true)), "true");
    EXPECT_EQ(take(sString::ToString(false)), "false");
    struct HexCase {
        uint64 value;
        const char* text;
    };
    const HexCase cases[] = {
        {0, "0"},
        {255, "ff"},
        {0xdeadbeefull, "deadbeef"},
        {0x123456789abcdefull, "123456789abcdef"},
        {UINT64_MAX, "ffffffffffffffff"},
    };
    for (const HexCase& c : cases)
        EXPECT_EQ(take(sString::ToString(c.value)), c.text);
}

// Lists of const char* as the callers build them; the lists hold no ownership.
struct Bindings {
    BList names;
    BList values;
    Bindings(std::initializer_list<const char*> nameList,
             std::initializer_list<const char*> valueList) {
        for (const char* name : nameList)
            names.AddItem(const_cast<char*>(name));
        for (const char* value : valueList)
            values.AddItem(const_cast<char*>(value));
    }
};

TEST(sStringFormat, SubstitutesNamesBehindTheEscape) {
    struct FormatCase {
        const char* templateText;
        char escape;
        // An initializer_list only refers to its elements; the arrays behind the braces live as
        // long as the cases array, so a FormatCase must not be copied out to outlive it.
        std::initializer_list<const char*> names;
        std::initializer_list<const char*> values;
        const char* result;
    };
    // The first listed name that begins the text behind the escape wins, ignoring case, even if a
    // later one is longer: "%name" with "na" first gives "1" and then "me". A null name ends the
    // search, so "b" behind it is not found, and a name without a value at its index stays as
    // written. Inserted values are not scanned again.
    const FormatCase cases[] = {
        {"100%% %n", '%', {"n"}, {"done"}, "100% done"},
        {"%N!", '%', {"n"}, {"done"}, "done!"},
        {"%name", '%', {"na", "name"}, {"1", "2"}, "1me"},
        {"%name", '%', {"name", "na"}, {"1", "2"}, "1"},
        {"%x", '%', {"n"}, {"done"}, "%x"},
        {"%m", '%', {"n", "m"}, {"v"}, "%m"},
        {"%n", '%', {"n"}, {"%n"}, "%n"},
        {"abc%", '%', {"n"}, {"v"}, "abc%"},
        {"%%%", '%', {"n"}, {"v"}, "%%"},
        {"%%n", '%', {"n"}, {"v"}, "%n"},
        {"$user@$host", '$', {"user", "host"}, {"bob", "example.org"}, "bob@example.org"},
        {"%b", '%', {"a", nullptr, "b"}, {"1", "2", "3"}, "%b"},
        {"%abc", '%', {""}, {"<>"}, "<>abc"},
        {"plain", '%', {}, {}, "plain"},
        {"", '%', {"n"}, {"v"}, ""},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string("template \"") + c.templateText + "\"");
        Bindings bindings(c.names, c.values);
        EXPECT_EQ(take(sString::formatString(c.templateText, c.escape, &bindings.names,
                                             &bindings.values, 0)),
                  c.result);
    }
}

TEST(sStringFormat, HandlesLongTemplates) {
    Bindings bindings({"n"}, {"xy"});
    std::string templateText;
    for (int i = 0; i < 500000; i++)
        templateText += "%n%%";
    std::optional<std::string> result = take(
        sString::formatString(templateText.c_str(), '%', &bindings.names, &bindings.values, 0));
    // Each round of four template bytes gives "xy" and "%", three bytes, so 1500000 are due. The
    // ASSERTs stop the test before a missing result is dereferenced.
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), size_t(500000 * 3));
    EXPECT_EQ(result->substr(0, 6), "xy%xy%");
}

} // namespace
