// Message filters made and configured as description files do, applied to real messages.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BList.h"
#include "BMessage.h"
#include "fArgument.h"
#include "fDeleteNameFilter.h"
#include "fFactory.h"
#include "fMessageFilter.h"
#include "fRenameInt32Filter.h"
#include "fRenameStringFilter.h"
#include "fWhatFilter.h"

namespace {

constexpr uint32 kRoute = 'Vorn';

// A route message as filters see it: the code 'Vorn' and a few fields.
BMessage routeMessage() {
    // The fields are added in a fixed order because the expected texts list them in that order.
    // Two fields hold two values each, which shows whether a filter takes one value or the whole
    // field, and "label" serves as a target that already exists.
    BMessage message(kRoute);
    message.AddInt32("fEvent", 'fBUT');
    message.AddInt64("fTimeStamp", 1000);
    message.AddInt64("fTimeStamp", 2000);
    message.AddString("fTargetName", "Main");
    message.AddString("fTargetName", "Second");
    message.AddString("label", "old");
    return message;
}

// The message as text: its code, then each field with its values.
std::string textOf(const BMessage& message) {
    // The type shows in the text: int32 values are plain, int64 values end in L and strings are
    // quoted, as in "fTimeStamp=1000L,2000L". A filter that moved a value but changed its type
    // would therefore be noticed.
    std::string text = std::to_string(message.what);
    const char* name;
    type_code type;
    for (int32 index = 0; message.GetInfo(B_ANY_TYPE, index, &name, &type) == B_OK; index++) {
        text += std::string(" ") + name + "=";
        int32 count = 0;
        // The second lookup, by name, is for the number of values under that name.
        message.GetInfo(name, &type, &count);
        for (int32 value = 0; value < count; value++) {
            int32 number32;
            int64 number64;
            const char* string;
            // A Find call fails when the field has another type, so the first one that succeeds
            // identifies the value.
            if (message.FindInt32(name, value, &number32) == B_OK)
                text += std::to_string(number32);
            else if (message.FindInt64(name, value, &number64) == B_OK)
                text += std::to_string(number64) + "L";
            else if (message.FindString(name, value, &string) == B_OK)
                text += std::string("'") + string + "'";
            text += value + 1 < count ? "," : "";
        }
    }
    return text;
}

// A filter made by class name and configured by script calls, as a description file would.
std::unique_ptr<fMessageFilter>
makeFilter(const char* name, const std::vector<std::pair<const char*, const char*>>& calls) {
    // The unique_ptr holds the new object until the cast has succeeded, so an object that is no
    // message filter is deleted on the early return. A null object makes the cast null as well and
    // ends the same way.
    std::unique_ptr<fClassInfo> object(fFactory::getFactory()->createInstance(name));
    auto* filter = dynamic_cast<fMessageFilter*>(object.get());
    if (filter == nullptr)
        return nullptr;
    // Released only after the check, because from here the filter pointer stands for the same
    // object and the returned unique_ptr will own it.
    object.release();
    for (const auto& [method, text] : calls) {
        BList arguments;
        fArgument argument(text);
        arguments.AddItem(&argument);
        EXPECT_TRUE(filter->doMethod(method, arguments).getValid()) << name << " " << method;
    }
    return std::unique_ptr<fMessageFilter>(filter);
}

TEST(fMessageFilterTest, FiltersEditMessagesAsTheirClassSays) {
    const std::string untouched = textOf(routeMessage());
    struct Case {
        const char* label;
        const char* filter;
        std::vector<std::pair<const char*, const char*>> calls;
        bool changed;
        std::string after; // empty: untouched
    };
    // The expected texts begin with the message code. Where a filter changes the code,
    // untouched.substr(what.size()) cuts off the old digits and keeps the fields behind them.
    const std::string what = std::to_string(kRoute);
    // The rename filters move only the first value and append it to the target: of 1000 and 2000
    // the second stays and "when" gets 1000. fEvent has a single value, so the field disappears.
    // Moving a string onto its own field takes 'Main' from the front and adds it at the end,
    // giving 'Second','Main'. A missing source, a target of another type or an unset name changes
    // nothing.
    const Case cases[] = {
        {"int32 to a new field",
         "RenameInt32Filter",
         {{"From", "fEvent"}, {"To", "code"}},
         true,
         what + " fTimeStamp=1000L,2000L fTargetName='Main','Second' label='old' code=" +
             std::to_string(int32('fBUT'))},
        {"int32 from a missing field",
         "RenameInt32Filter",
         {{"From", "none"}, {"To", "code"}},
         false,
         ""},
        {"int32 onto a string field",
         "RenameInt32Filter",
         {{"From", "fEvent"}, {"To", "label"}},
         false,
         ""},
        {"int32 without a to name", "RenameInt32Filter", {{"From", "fEvent"}}, false, ""},
        {"int32 from a string field",
         "RenameInt32Filter",
         {{"From", "label"}, {"To", "x"}},
         false,
         ""},
        {"int64 moves the first value",
         "RenameInt64Filter",
         {{"From", "fTimeStamp"}, {"To", "when"}},
         true,
         what + " fEvent=" + std::to_string(int32('fBUT')) +
             " fTimeStamp=2000L fTargetName='Main','Second' label='old' when=1000L"},
        {"string to a new field",
         "RenameStringFilter",
         {{"From", "fTargetName"}, {"To", "target"}},
         true,
         what + " fEvent=" + std::to_string(int32('fBUT')) +
             " fTimeStamp=1000L,2000L fTargetName='Second' label='old' target='Main'"},
        {"string behind existing values",
         "RenameStringFilter",
         {{"From", "fTargetName"}, {"To", "label"}},
         true,
         what + " fEvent=" + std::to_string(int32('fBUT')) +
             " fTimeStamp=1000L,2000L fTargetName='Second' label='old','Main'"},
        {"string onto its own field",
         "RenameStringFilter",
         {{"From", "fTargetName"}, {"To", "fTargetName"}},
         true,
         what + " fEvent=" + std::to_string(int32('fBUT')) +
             " fTimeStamp=1000L,2000L fTargetName='Second','Main' label='old'"},
        {"deleting every value",
         "DeleteNameFilter",
         {{"Name", "fTimeStamp"}},
         true,
         what + " fEvent=" + std::to_string(int32('fBUT')) +
             " fTargetName='Main','Second' label='old'"},
        {"deleting a missing field", "DeleteNameFilter", {{"Name", "none"}}, false, ""},
        {"deleting without a name", "DeleteNameFilter", {}, false, ""},
        {"a quoted code",
         "WhatFilter",
         {{"What", "'fBUT'"}},
         true,
         std::to_string(uint32('fBUT')) + untouched.substr(what.size())},
        {"a number", "WhatFilter", {{"What", "7"}}, true, "7" + untouched.substr(what.size())},
        {"code 0", "WhatFilter", {{"What", "0"}}, false, ""},
    };
    for (const Case& testCase : cases) {
        std::unique_ptr<fMessageFilter> filter = makeFilter(testCase.filter, testCase.calls);
        ASSERT_NE(filter, nullptr) << testCase.filter;
        // Each case gets a fresh message, since filters edit it in place.
        BMessage message = routeMessage();
        // The return value says whether the message was changed, so a false result has to go with
        // an untouched text.
        EXPECT_EQ(filter->filterMessage(&message), testCase.changed) << testCase.label;
        EXPECT_EQ(textOf(message), testCase.after.empty() ? untouched : testCase.after)
            << testCase.label;
        EXPECT_FALSE(filter->filterMessage(nullptr)) << testCase.label;
    }
}

TEST(fMessageFilterTest, SettingANameTwiceKeepsTheSecondAndCopiesIt) {
    char first[] = "fEvent", second[] = "label";
    fDeleteNameFilter filter(first);
    filter.setName(second);
    // The caller's buffer is altered after the call: the filter must have its own copy of "label"
    // to find the field still.
    second[0] = 'X';
    BMessage message = routeMessage();
    EXPECT_TRUE(filter.filterMessage(&message));
    EXPECT_TRUE(message.HasInt32("fEvent"));
    EXPECT_FALSE(message.HasString("label"));
    EXPECT_STREQ(first, "fEvent");
    // Setting null takes the name away, and the filter then does nothing, although the message
    // still has fields.
    filter.setName(nullptr);
    EXPECT_FALSE(filter.filterMessage(&message));

    fRenameStringFilter rename("label", "x");
    rename.setFromName("fTargetName");
    // Both names are needed. With the target name gone the value has to stay where it is, so the
    // next attempt still finds it.
    rename.setToName(nullptr);
    EXPECT_FALSE(rename.filterMessage(&message));
    rename.setToName("moved");
    EXPECT_TRUE(rename.filterMessage(&message));
    EXPECT_TRUE(message.HasString("moved"));

    fWhatFilter code('fBUT');
    // The number is one bit too wide for a 32-bit code. Only the low 32 bits reach the message, so
    // the added 0x100000000 drops out.
    code.setWhat(0x100000000ul + 'fMBD');
    EXPECT_TRUE(code.filterMessage(&message));
    EXPECT_EQ(message.what, uint32('fMBD'));
}

TEST(fMessageFilterTest, ScriptMethodsTakeOneValidArgument) {
    fRenameInt32Filter filter;
    BList none;
    EXPECT_FALSE(filter.doMethod("From", none).getValid());
    // One argument wraps an object and the other a text; a name can be set only from text.
    fArgument object(&filter), text("x");
    BList objectArgument, twoArguments;
    objectArgument.AddItem(&object);
    twoArguments.AddItem(&text);
    // The list holds pointers, so adding the same argument again makes two entries, one too many
    // for the method.
    twoArguments.AddItem(&text);
    EXPECT_FALSE(filter.doMethod("From", objectArgument).getValid());
    EXPECT_FALSE(filter.doMethod("To", twoArguments).getValid());
    EXPECT_FALSE(filter.doMethod("Name", objectArgument).getValid());
    // The base class name is the nearest one, while isOfType() also accepts a class further up.
    EXPECT_STREQ(filter.getBaseClassName(), "fRenameFilter");
    EXPECT_TRUE(filter.isOfType("fMessageFilter"));

    fWhatFilter what;
    // Between the quotes there are three characters, where the accepted 'fBUT' above has four.
    fArgument bad("'fBU'");
    BList badCode;
    badCode.AddItem(&bad);
    EXPECT_FALSE(what.doMethod("What", badCode).getValid());
}

} // namespace
