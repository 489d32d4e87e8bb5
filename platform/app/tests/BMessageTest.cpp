// Tests of the message's typed fields: lookups and their errors, removal, field order,
// copies, nesting, system codes and drop points, plus the small value types it carries.
#include "BMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The typed tests store their values under kName. No test adds a field called kMissing, so a
// lookup of it has to end in B_NAME_NOT_FOUND.
const char* const kName = "field";
const char* const kMissing = "missing";

// One trait per field type, so each rule below is proven for every type. make(seed) gives
// distinct values for neighbouring seeds.
struct BoolField {
    using Value = bool;
    static constexpr type_code kType = B_BOOL_TYPE;
    // Odd seeds give true and even ones false, so seeds 0 and 2 yield the same value. Tests that
    // need a visible difference pick one odd and one even seed, such as 1 and 4.
    static Value make(int seed) { return seed % 2 == 1; }
    static status_t add(BMessage& m, const char* n, const Value& v) { return m.AddBool(n, v); }
    static status_t find(const BMessage& m, const char* n, int32 i, Value* v) {
        return m.FindBool(n, i, v);
    }
    static status_t findFirst(const BMessage& m, const char* n, Value* v) {
        return m.FindBool(n, v);
    }
    static status_t replace(BMessage& m, const char* n, int32 i, const Value& v) {
        return m.ReplaceBool(n, i, v);
    }
    static status_t replaceFirst(BMessage& m, const char* n, const Value& v) {
        return m.ReplaceBool(n, v);
    }
    static bool has(const BMessage& m, const char* n, int32 i) { return m.HasBool(n, i); }
};

// Name is pasted onto Add, Find, Replace and Has to reach the typed methods of the message. The
// expression becomes the body of make, so it must use the parameter name seed and is evaluated
// again on each call. Commas in it have to sit inside parentheses, as in BPoint(x, y), or the
// preprocessor would split it into further macro arguments.
#define SCALAR_FIELD(Trait, Name, Type, typeCode, expression)                                      \
    struct Trait {                                                                                 \
        using Value = Type;                                                                        \
        static constexpr type_code kType = typeCode;                                               \
        static Value make(int seed) { return expression; }                                         \
        static status_t add(BMessage& m, const char* n, const Value& v) {                          \
            return m.Add##Name(n, v);                                                              \
        }                                                                                          \
        static status_t find(const BMessage& m, const char* n, int32 i, Value* v) {                \
            return m.Find##Name(n, i, v);                                                          \
        }                                                                                          \
        static status_t findFirst(const BMessage& m, const char* n, Value* v) {                    \
            return m.Find##Name(n, v);                                                             \
        }                                                                                          \
        static status_t replace(BMessage& m, const char* n, int32 i, const Value& v) {             \
            return m.Replace##Name(n, i, v);                                                       \
        }                                                                                          \
        static status_t replaceFirst(BMessage& m, const char* n, const Value& v) {                 \
            return m.Replace##Name(n, v);                                                          \
        }                                                                                          \
        static bool has(const BMessage& m, const char* n, int32 i) { return m.Has##Name(n, i); }   \
    };

// The integer formulas start near or at the low end of their range, so sign and width both matter.
// For int8, seeds 0 to 4 give -128, -91, -54, -17 and 20. Seed 9, which tests use as a filler,
// computes 205 and narrows to -51, still unlike those five.
SCALAR_FIELD(Int8Field, Int8, int8, B_INT8_TYPE, static_cast<int8>(seed * 37 - 128))
SCALAR_FIELD(Int16Field, Int16, int16, B_INT16_TYPE, static_cast<int16>(seed * 9001 - 32768))
SCALAR_FIELD(Int32Field, Int32, int32, B_INT32_TYPE, static_cast<int32>(seed * 100003 - 7))
SCALAR_FIELD(Int64Field, Int64, int64, B_INT64_TYPE, (int64(seed) << 40) - 3)
SCALAR_FIELD(FloatField, Float, float, B_FLOAT_TYPE, seed * 1.5f - 0.25f)
SCALAR_FIELD(DoubleField, Double, double, B_DOUBLE_TYPE, seed * 1e300 / 7 - 1e-300)
SCALAR_FIELD(PointField, Point, BPoint, B_POINT_TYPE, BPoint(seed * 2.0f, -seed * 0.5f - 1))
SCALAR_FIELD(RectField, Rect, BRect, B_RECT_TYPE, BRect(seed, 2, seed + 10.5f, seed * 3.0f))

#undef SCALAR_FIELD

int pointees[8];

// The values are addresses within pointees. They are only stored and compared, never dereferenced.
// The index wraps at 8, so seed 9 gives the same address as seed 1.
struct PointerField {
    using Value = void*;
    static constexpr type_code kType = B_POINTER_TYPE;
    static Value make(int seed) { return &pointees[seed % 8]; }
    static status_t add(BMessage& m, const char* n, const Value& v) { return m.AddPointer(n, v); }
    static status_t find(const BMessage& m, const char* n, int32 i, Value* v) {
        return m.FindPointer(n, i, v);
    }
    static status_t findFirst(const BMessage& m, const char* n, Value* v) {
        return m.FindPointer(n, v);
    }
    static status_t replace(BMessage& m, const char* n, int32 i, const Value& v) {
        return m.ReplacePointer(n, i, v);
    }
    static status_t replaceFirst(BMessage& m, const char* n, const Value& v) {
        return m.ReplacePointer(n, v);
    }
    static bool has(const BMessage& m, const char* n, int32 i) { return m.HasPointer(n, i); }
};

struct StringField {
    using Value = std::string;
    static constexpr type_code kType = B_STRING_TYPE;
    // Seed 0 is the empty string; the others grow, past any small-string buffer.
    static Value make(int seed) { return std::string(seed * 7, static_cast<char>('a' + seed)); }
    static status_t add(BMessage& m, const char* n, const Value& v) {
        return m.AddString(n, v.c_str());
    }
    // FindString hands out a pointer to the text instead of filling a string, so the trait copies
    // the text into v. The copy happens only on B_OK, which leaves v as it was after a failure, as
    // the shared tests expect from every trait.
    static status_t find(const BMessage& m, const char* n, int32 i, Value* v) {
        const char* found = NULL;
        status_t status = m.FindString(n, i, &found);
        if (status == B_OK)
            *v = found;
        return status;
    }
    static status_t findFirst(const BMessage& m, const char* n, Value* v) {
        const char* found = NULL;
        status_t status = m.FindString(n, &found);
        if (status == B_OK)
            *v = found;
        return status;
    }
    static status_t replace(BMessage& m, const char* n, int32 i, const Value& v) {
        return m.ReplaceString(n, i, v.c_str());
    }
    static status_t replaceFirst(BMessage& m, const char* n, const Value& v) {
        return m.ReplaceString(n, v.c_str());
    }
    static bool has(const BMessage& m, const char* n, int32 i) { return m.HasString(n, i); }
};

struct RefField {
    using Value = entry_ref;
    static constexpr type_code kType = B_REF_TYPE;
    // Seed 0 has a NULL name, seed 1 an empty one.
    static Value make(int seed) {
        // The name starts as NULL and is set only for seeds above 0, which keeps a missing name
        // and an empty one apart. Seed 2 gets "n" and seed 4 gets "nnn".
        entry_ref ref(static_cast<dev_t>(seed + 3), static_cast<ino_t>(seed * 1000), NULL);
        if (seed > 0)
            ref.set_name(std::string(seed - 1, 'n').c_str());
        return ref;
    }
    static status_t add(BMessage& m, const char* n, const Value& v) { return m.AddRef(n, &v); }
    static status_t find(const BMessage& m, const char* n, int32 i, Value* v) {
        return m.FindRef(n, i, v);
    }
    static status_t findFirst(const BMessage& m, const char* n, Value* v) {
        return m.FindRef(n, v);
    }
    static status_t replace(BMessage& m, const char* n, int32 i, const Value& v) {
        return m.ReplaceRef(n, i, &v);
    }
    static status_t replaceFirst(BMessage& m, const char* n, const Value& v) {
        return m.ReplaceRef(n, &v);
    }
    static bool has(const BMessage& m, const char* n, int32 i) { return m.HasRef(n, i); }
};

struct NodeRefField {
    using Value = node_ref;
    static constexpr type_code kType = B_NODE_REF_TYPE;
    static Value make(int seed) {
        return node_ref(static_cast<dev_t>(seed + 1), static_cast<ino_t>(seed * 77 + 5));
    }
    // Like RefField and MessageField, this trait passes the value by address, because AddNodeRef
    // and ReplaceNodeRef take a pointer. The traits hide that difference so the typed tests can
    // pass a reference for every type.
    static status_t add(BMessage& m, const char* n, const Value& v) { return m.AddNodeRef(n, &v); }
    static status_t find(const BMessage& m, const char* n, int32 i, Value* v) {
        return m.FindNodeRef(n, i, v);
    }
    static status_t findFirst(const BMessage& m, const char* n, Value* v) {
        return m.FindNodeRef(n, v);
    }
    static status_t replace(BMessage& m, const char* n, int32 i, const Value& v) {
        return m.ReplaceNodeRef(n, i, &v);
    }
    static status_t replaceFirst(BMessage& m, const char* n, const Value& v) {
        return m.ReplaceNodeRef(n, &v);
    }
    static bool has(const BMessage& m, const char* n, int32 i) { return m.HasNodeRef(n, i); }
};

// Nested messages differ in their what code and in a field.
struct MessageValue {
    BMessage message;
    // Two values are equal when Flatten writes the same bytes for both, so one comparison covers
    // whatever Flatten records, nested content included. Flatten replaces a field by field walk
    // here, and the typed tests can use EXPECT_EQ on messages as on any other value.
    bool operator==(const MessageValue& other) const {
        std::string mine, theirs;
        message.Flatten(&mine);
        other.message.Flatten(&theirs);
        return mine == theirs;
    }
};

// GoogleTest finds this operator by the type of its argument and uses it to print a value when a
// comparison fails. It has to stay in the same namespace as MessageValue for that lookup to work.
// The what code appears as a plain number.
std::ostream& operator<<(std::ostream& out, const MessageValue& value) {
    return out << "BMessage(" << value.message.what << ")";
}

struct MessageField {
    using Value = MessageValue;
    static constexpr type_code kType = B_MESSAGE_TYPE;
    static Value make(int seed) {
        // Adding the seed to the multi-character constant changes its last character: seed 2 turns
        // 'msg0' into 'msg2'. The loop then adds the values 0 and 1 under "n", while seed 0 leaves
        // the message without fields.
        MessageValue value{BMessage(static_cast<uint32>('msg0' + seed))};
        for (int i = 0; i < seed; i++)
            value.message.AddInt32("n", i);
        return value;
    }
    static status_t add(BMessage& m, const char* n, const Value& v) {
        return m.AddMessage(n, &v.message);
    }
    static status_t find(const BMessage& m, const char* n, int32 i, Value* v) {
        return m.FindMessage(n, i, &v->message);
    }
    static status_t findFirst(const BMessage& m, const char* n, Value* v) {
        return m.FindMessage(n, &v->message);
    }
    static status_t replace(BMessage& m, const char* n, int32 i, const Value& v) {
        return m.ReplaceMessage(n, i, &v.message);
    }
    static status_t replaceFirst(BMessage& m, const char* n, const Value& v) {
        return m.ReplaceMessage(n, &v.message);
    }
    static bool has(const BMessage& m, const char* n, int32 i) { return m.HasMessage(n, i); }
};

// A field of another type than T, under the given name.
template <typename T> void addFieldOfOtherType(BMessage& message, const char* name) {
    // An int32 field serves as the wrong type for every trait except the int32 one, which gets a
    // string. An ASSERT that fails returns from this function only, not from the calling test, and
    // it needs the function to return void.
    if (T::kType == B_INT32_TYPE) {
        ASSERT_EQ(message.AddString(name, "not a number"), B_OK);
    } else {
        ASSERT_EQ(message.AddInt32(name, 1), B_OK);
    }
}

template <typename T> class BMessageFieldTest : public ::testing::Test {};

using FieldTypes = ::testing::Types<BoolField, Int8Field, Int16Field, Int32Field, Int64Field,
                                    FloatField, DoubleField, PointerField, PointField, RectField,
                                    StringField, RefField, NodeRefField, MessageField>;
// Each TYPED_TEST below runs once for each trait in FieldTypes. A new field type is covered by all
// of them once it has a trait with the same static members and an entry in that list.
TYPED_TEST_SUITE(BMessageFieldTest, FieldTypes);

TYPED_TEST(BMessageFieldTest, AddedValuesAreFoundInOrderByIndex) {
    using T = TypeParam;
    BMessage message('test');
    const int count = 5;
    for (int i = 0; i < count; i++)
        ASSERT_EQ(T::add(message, kName, T::make(i)), B_OK) << i;

    for (int i = 0; i < count; i++) {
        // The result starts from a seed outside the range 0 to 4 that was added. For int8 that is
        // -51, which matches none of the stored numbers, so a Find that reports B_OK without
        // writing its result would be noticed.
        typename T::Value found = T::make(9);
        ASSERT_EQ(T::find(message, kName, i, &found), B_OK) << i;
        EXPECT_EQ(found, T::make(i)) << i;
    }
    typename T::Value first = T::make(9);
    ASSERT_EQ(T::findFirst(message, kName, &first), B_OK);
    EXPECT_EQ(first, T::make(0));

    type_code type = 0;
    int32 countFound = 0;
    ASSERT_EQ(message.GetInfo(kName, &type, &countFound), B_OK);
    EXPECT_EQ(type, T::kType);
    EXPECT_EQ(countFound, count);
    // Five values under one name still count as one name. GetInfo reports the number of values,
    // CountNames the number of names.
    EXPECT_EQ(message.CountNames(), 1);
    EXPECT_EQ(message.CountNames(T::kType), 1);
}

TYPED_TEST(BMessageFieldTest, ReplaceChangesOneValueWhereAddAppends) {
    using T = TypeParam;
    BMessage message;
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(T::add(message, kName, T::make(i)), B_OK);

    // The seeds stored are 0, 1, 2. Replacing index 1 with seed 2 gives 0, 2, 2, and the form
    // without an index then changes the first value, giving 1, 2, 2. Even for bool both calls
    // alter the stored value: false, true, false becomes true, false, false.
    ASSERT_EQ(T::replace(message, kName, 1, T::make(2)), B_OK);
    ASSERT_EQ(T::replaceFirst(message, kName, T::make(1)), B_OK);
    int32 count = 0;
    ASSERT_EQ(message.GetInfo(kName, NULL, &count), B_OK);
    EXPECT_EQ(count, 3);

    const int expectedSeeds[] = {1, 2, 2};
    for (int i = 0; i < 3; i++) {
        typename T::Value found = T::make(9);
        ASSERT_EQ(T::find(message, kName, i, &found), B_OK) << i;
        EXPECT_EQ(found, T::make(expectedSeeds[i])) << i;
    }

    // Index 3 equals the number of values. Replace must refuse it and not treat it as an append. A
    // missing name is refused in the same way and must not be created, which the HasData check
    // confirms.
    EXPECT_EQ(T::replace(message, kName, 3, T::make(0)), B_BAD_INDEX);
    EXPECT_EQ(T::replace(message, kName, -1, T::make(0)), B_BAD_INDEX);
    EXPECT_EQ(T::replace(message, kMissing, 0, T::make(0)), B_NAME_NOT_FOUND);
    EXPECT_EQ(T::replaceFirst(message, kMissing, T::make(0)), B_NAME_NOT_FOUND);
    EXPECT_FALSE(message.HasData(kMissing, T::kType));
}

TYPED_TEST(BMessageFieldTest, LookupErrorsNameTheirCause) {
    using T = TypeParam;
    BMessage message;
    ASSERT_EQ(T::add(message, kName, T::make(1)), B_OK);
    addFieldOfOtherType<T>(message, "other");

    // Seed 4 differs from the stored seed 1 in every trait, for bool as false against true. The
    // same variable goes through all the failing lookups, so a write by any one of them shows in
    // the comparison after the loop.
    typename T::Value found = T::make(4);
    struct Case {
        const char* name;
        int32 index;
        status_t expected;
    };
    // Each row has one cause of failure. "other" exists and has a value at index 0, so only its
    // type can be wrong. For kName the name and type are right, and index 1 is one past its single
    // value. Has must answer false in all of these cases, the NULL name included.
    const Case cases[] = {
        {kMissing, 0, B_NAME_NOT_FOUND}, {"other", 0, B_BAD_TYPE}, {kName, 1, B_BAD_INDEX},
        {kName, -1, B_BAD_INDEX},        {NULL, 0, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name == NULL ? "NULL" : c.name);
        EXPECT_EQ(T::find(message, c.name, c.index, &found), c.expected);
        EXPECT_FALSE(T::has(message, c.name, c.index));
    }
    EXPECT_EQ(found, T::make(4)) << "a failed Find leaves the value alone";
    EXPECT_EQ(T::findFirst(message, kMissing, &found), B_NAME_NOT_FOUND);
    EXPECT_EQ(T::findFirst(message, "other", &found), B_BAD_TYPE);
}

// The first value added under a name fixes the type of that field. A later add or replace with
// another type is refused and leaves the field as it was, with its one value, and no second field
// of the same name appears.
TYPED_TEST(BMessageFieldTest, AddToNameOfAnotherTypeIsRefused) {
    using T = TypeParam;
    BMessage message;
    addFieldOfOtherType<T>(message, kName);
    EXPECT_EQ(T::add(message, kName, T::make(1)), B_BAD_TYPE);
    EXPECT_EQ(T::replace(message, kName, 0, T::make(1)), B_BAD_TYPE);
    EXPECT_EQ(T::add(message, NULL, T::make(1)), B_BAD_VALUE);
    EXPECT_EQ(message.CountNames(), 1);
    int32 count = 0;
    ASSERT_EQ(message.GetInfo(kName, NULL, &count), B_OK);
    EXPECT_EQ(count, 1);
}

TYPED_TEST(BMessageFieldTest, HasReportsEachExistingIndexOnly) {
    using T = TypeParam;
    BMessage message;
    EXPECT_FALSE(T::has(message, kName, 0));
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(T::add(message, kName, T::make(i)), B_OK);
    // The sweep covers one index below the range, the three valid ones, the first past the end and
    // one beyond that.
    for (int32 index = -1; index <= 4; index++)
        EXPECT_EQ(T::has(message, kName, index), index >= 0 && index < 3) << index;
    EXPECT_TRUE(message.HasData(kName, T::kType, 2));
}

// A message with fields of several types, in a known order.
BMessage mixedMessage() {
    BMessage message('mixd');
    message.AddInt32("a", 1);
    message.AddString("b", "two");
    message.AddInt32("c", 3);
    // A second value under "c" gives the message five names but six values. The tests that use
    // this message rely on both numbers: CountNames returns 5 and "c" has two values.
    message.AddInt32("c", 4);
    message.AddBool("d", true);
    message.AddInt32("e", 5);
    return message;
}

// The index passed to GetInfo counts only the names that match the requested type, and it counts
// names, not values. For B_INT32_TYPE, index 1 is therefore "c", although "b" is the second field
// of the message, and index 2 is "e", not the second value of "c".
TEST(BMessageTest, GetInfoWalksFieldsOfOneTypeInInsertionOrder) {
    BMessage message = mixedMessage();
    struct Case {
        type_code type;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {B_ANY_TYPE, {"a", "b", "c", "d", "e"}},
        {B_INT32_TYPE, {"a", "c", "e"}},
        {B_STRING_TYPE, {"b"}},
        {B_DOUBLE_TYPE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(message.CountNames(c.type), static_cast<int32>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); i++) {
            const char* name = NULL;
            type_code type = 0;
            ASSERT_EQ(message.GetInfo(c.type, static_cast<int32>(i), &name, &type), B_OK);
            EXPECT_STREQ(name, c.names[i].c_str());
            // With B_ANY_TYPE the reported type is that of the field found, which varies from name
            // to name, so it is compared only when one type was asked for.
            if (c.type != B_ANY_TYPE) {
                EXPECT_EQ(type, c.type);
            }
        }
        // The number of matching names is the first index past the end. For B_DOUBLE_TYPE, which
        // matches no field, this is index 0, so the empty result is checked here too.
        const char* name = NULL;
        EXPECT_EQ(message.GetInfo(c.type, static_cast<int32>(c.names.size()), &name, NULL),
                  B_BAD_INDEX);
        EXPECT_EQ(message.GetInfo(c.type, -1, &name, NULL), B_BAD_INDEX);
    }

    const char* name = NULL;
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(message.GetInfo(B_INT32_TYPE, 1, &name, &type, &count), B_OK);
    EXPECT_STREQ(name, "c");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(message.GetInfo(kMissing, &type, &count), B_NAME_NOT_FOUND);
    // The cast gives NULL the type of a field name, which selects the lookup by name.
    EXPECT_EQ(message.GetInfo(static_cast<const char*>(NULL), &type, &count), B_BAD_VALUE);
}

TEST(BMessageTest, RemoveDataShiftsLaterValuesAndDropsEmptiedName) {
    BMessage message;
    for (int32 i = 0; i < 4; i++)
        message.AddInt32("n", i * 10);
    message.AddString("after", "x");

    // The values are 0, 10, 20, 30. Without index 1 the later ones move down by one, leaving 0,
    // 20, 30, and index 3 is out of range. Code that removes values while walking the indexes
    // upwards must allow for this shift.
    ASSERT_EQ(message.RemoveData("n", 1), B_OK);
    int32 value = 0;
    const int32 expected[] = {0, 20, 30};
    for (int32 i = 0; i < 3; i++) {
        ASSERT_EQ(message.FindInt32("n", i, &value), B_OK);
        EXPECT_EQ(value, expected[i]);
    }
    EXPECT_EQ(message.FindInt32("n", 3, &value), B_BAD_INDEX);

    // Three values are left at this point. The order of the calls matters because indexes shift:
    // after the first call two remain, index 1 takes the latter of them, and index 0 is then the
    // last. Removing that last value also removes the name, so later lookups report
    // B_NAME_NOT_FOUND and not B_BAD_INDEX.
    ASSERT_EQ(message.RemoveData("n"), B_OK);
    ASSERT_EQ(message.RemoveData("n", 1), B_OK);
    ASSERT_EQ(message.RemoveData("n", 0), B_OK);
    EXPECT_FALSE(message.HasInt32("n"));
    EXPECT_EQ(message.GetInfo("n", NULL), B_NAME_NOT_FOUND);
    EXPECT_EQ(message.CountNames(), 1);

    // The emptied name is free for another type.
    EXPECT_EQ(message.AddString("n", "now a string"), B_OK);
}

TEST(BMessageTest, RemoveErrorsNameTheirCauseAndChangeNothing) {
    struct Case {
        const char* name;
        int32 index;
        status_t removeData;
        status_t removeName;
    };
    // RemoveName takes no index, so the two rows with a bad index fail for RemoveData but succeed
    // for RemoveName. Those are the rows in which the count of names drops from 5 to 4.
    const Case cases[] = {
        {NULL, 0, B_BAD_VALUE, B_BAD_VALUE},
        {kMissing, 0, B_NAME_NOT_FOUND, B_NAME_NOT_FOUND},
        {"c", 2, B_BAD_INDEX, B_OK},
        {"c", -1, B_BAD_INDEX, B_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name == NULL ? "NULL" : c.name);
        // RemoveName succeeds in some rows, so each row starts with a fresh message. RemoveData is
        // tried first, and the checks between the two calls show that its failure left all five
        // names and both values of "c" in place.
        BMessage message = mixedMessage();
        EXPECT_EQ(message.RemoveData(c.name, c.index), c.removeData);
        EXPECT_EQ(message.CountNames(), 5);
        int32 count = 0;
        EXPECT_EQ(message.GetInfo("c", NULL, &count), B_OK);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(message.RemoveName(c.name), c.removeName);
        EXPECT_EQ(message.CountNames(), c.removeName == B_OK ? 4 : 5);
    }
}

TEST(BMessageTest, RemoveNameKeepsTheOrderOfTheOthersAndMakeEmptyKeepsWhat) {
    BMessage message = mixedMessage();
    ASSERT_EQ(message.RemoveName("b"), B_OK);
    const char* const expected[] = {"a", "c", "d", "e"};
    for (int32 i = 0; i < 4; i++) {
        const char* name = NULL;
        ASSERT_EQ(message.GetInfo(B_ANY_TYPE, i, &name, NULL), B_OK);
        EXPECT_STREQ(name, expected[i]);
    }

    EXPECT_FALSE(message.IsEmpty());
    // MakeEmpty drops the fields but not the what code, and the message can be filled again
    // afterwards.
    message.MakeEmpty();
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_EQ(message.CountNames(), 0);
    EXPECT_EQ(message.what, 'mixd');
    EXPECT_EQ(message.AddInt32("a", 1), B_OK);
}

TEST(BMessageTest, CopiesAreIndependent) {
    BMessage original = mixedMessage();
    BMessage nested('nest');
    nested.AddString("deep", "inside");
    original.AddMessage("nested", &nested);

    BMessage constructed(original);
    BMessage assigned('else');
    // This field is in the target before the assignment. It must be gone afterwards, because
    // assignment replaces the fields and does not merge them.
    assigned.AddFloat("gone", 1);
    assigned = original;

    // The original is changed after both copies were made, in four ways: the what code, a replaced
    // value, an appended value and a removed name. Storage shared with a copy would let at least
    // one of these show through in the loop below.
    original.what = 'chgd';
    original.ReplaceString("b", "changed");
    original.AddInt32("a", 2);
    original.RemoveName("nested");

    for (const BMessage* copy : {&constructed, &assigned}) {
        EXPECT_EQ(copy->what, 'mixd');
        EXPECT_FALSE(copy->HasFloat("gone"));
        const char* text = NULL;
        ASSERT_EQ(copy->FindString("b", &text), B_OK);
        EXPECT_STREQ(text, "two");
        const char* originalText = NULL;
        original.FindString("b", &originalText);
        // Equal text would not prove separate storage, so the addresses are compared as well. Each
        // message keeps its own characters.
        EXPECT_NE(text, originalText);
        EXPECT_FALSE(copy->HasInt32("a", 1));
        BMessage found;
        ASSERT_EQ(copy->FindMessage("nested", &found), B_OK);
        ASSERT_EQ(found.FindString("deep", &text), B_OK);
        EXPECT_STREQ(text, "inside");
    }

    BMessage self = mixedMessage();
    BMessage& alias = self;
    // Assigning through a reference is still assignment to itself. An operator that cleared its
    // target before reading the source would lose all five fields here.
    self = alias;
    EXPECT_EQ(self.CountNames(), 5);
}

TEST(BMessageTest, NestedMessagesAreCopiedInTwoLevelsDeep) {
    BMessage inner('innr');
    inner.AddString("name", "inner");
    BMessage middle('midl');
    middle.AddInt32("level", 2);
    ASSERT_EQ(middle.AddMessage("child", &inner), B_OK);
    BMessage outer('outr');
    ASSERT_EQ(outer.AddMessage("child", &middle), B_OK);

    // Changing the originals afterwards does not reach the copies inside outer.
    inner.ReplaceString("name", "changed");
    middle.MakeEmpty();

    BMessage foundMiddle, foundInner;
    ASSERT_EQ(outer.FindMessage("child", &foundMiddle), B_OK);
    EXPECT_EQ(foundMiddle.what, 'midl');
    int32 level = 0;
    ASSERT_EQ(foundMiddle.FindInt32("level", &level), B_OK);
    EXPECT_EQ(level, 2);
    ASSERT_EQ(foundMiddle.FindMessage("child", 0, &foundInner), B_OK);
    EXPECT_EQ(foundInner.what, 'innr');
    const char* name = NULL;
    ASSERT_EQ(foundInner.FindString("name", &name), B_OK);
    EXPECT_STREQ(name, "inner");

    // A NULL message is refused both as the value to add and as the place to store a result. The
    // field "child" exists, so the failed Find can only be due to the NULL pointer.
    EXPECT_EQ(outer.AddMessage("child", NULL), B_BAD_VALUE);
    EXPECT_EQ(outer.FindMessage("child", NULL), B_BAD_VALUE);

    // A message can hold a copy of itself.
    ASSERT_EQ(outer.AddMessage("self", &outer), B_OK);
    BMessage foundSelf;
    ASSERT_EQ(outer.FindMessage("self", &foundSelf), B_OK);
    // The stored copy shows outer as it was before the add, with "child" alone. A count of 2 would
    // mean that the copy already contained itself.
    EXPECT_EQ(foundSelf.CountNames(), 1);
}

TEST(BMessageTest, NestingIsLimitedToMaxDepthLevels) {
    // chain holds kMaxNestingDepth levels, itself included.
    BMessage chain('lvl1');
    // Each round wraps the chain in one more message, so after the round for a given depth the
    // chain has that many levels. With a limit of 3, the rounds for 2 and 3 would wrap the first
    // message twice. Adding must succeed up to and including the limit.
    for (int32 depth = 2; depth <= BMessage::kMaxNestingDepth; depth++) {
        BMessage outer('lvlN');
        ASSERT_EQ(outer.AddMessage("inner", &chain), B_OK) << depth;
        chain = outer;
    }
    BMessage tooDeep;
    EXPECT_EQ(tooDeep.AddMessage("inner", &chain), B_BAD_VALUE);
    // Wrapping the full chain once more would exceed the limit by one level. Replace needs an
    // existing value to act on, so an empty message is stored under "inner" first. Without it the
    // error would come from the missing name and not from the depth.
    tooDeep.AddMessage("inner", &tooDeep);
    EXPECT_EQ(tooDeep.ReplaceMessage("inner", &chain), B_BAD_VALUE);

    // A message of the greatest depth that Add accepts must also pass through Flatten and
    // Unflatten. If the reader counted levels differently from Add, a message that was legal to
    // build could not be read back.
    std::string flat;
    ASSERT_EQ(chain.Flatten(&flat), B_OK);
    BMessage read;
    EXPECT_EQ(read.Unflatten(flat.data(), static_cast<ssize_t>(flat.size())), B_OK);
}

TEST(BMessageTest, FoundStringStaysValidWhileItsFieldIsUnchanged) {
    BMessage message;
    message.AddString("kept", "a string long enough to live on the heap, not inline");
    const char* kept = NULL;
    ASSERT_EQ(message.FindString("kept", &kept), B_OK);
    // The pointer from FindString must survive changes to other fields. The loop adds 100 new
    // names, f0 to f99, and grows "other" to 100 values, which forces containers to grow, and
    // removing "first" shifts the fields after it. "kept" itself is never touched, and that is the
    // condition for its pointer to stay valid.
    message.AddString("first", "");
    for (int32 i = 0; i < 100; i++) {
        message.AddInt32(("f" + std::to_string(i)).c_str(), i);
        message.AddString("other", "x");
    }
    message.RemoveName("first");
    EXPECT_STREQ(kept, "a string long enough to live on the heap, not inline");
}

TEST(BMessageTest, RawDataKeepsItsTypeCodeAndSize) {
    const type_code custom = 'Kz01';
    const unsigned char bytes[] = {0, 1, 2, 0xff, 0x80};
    const unsigned char others[] = {9, 8, 7, 6, 5};
    BMessage message;
    ASSERT_EQ(message.AddData("raw", custom, bytes, sizeof(bytes)), B_OK);
    ASSERT_EQ(message.AddData("raw", custom, others, sizeof(others)), B_OK);
    // The first AddData fixed the size of values in this field at 5 bytes, so 2 bytes are refused
    // although the type code matches.
    EXPECT_EQ(message.AddData("raw", custom, bytes, 2), B_BAD_VALUE) << "fixed size";
    EXPECT_EQ(message.AddData("raw", 'othr', bytes, sizeof(bytes)), B_BAD_TYPE);

    const void* data = NULL;
    ssize_t size = 0;
    ASSERT_EQ(message.FindData("raw", custom, 1, &data, &size), B_OK);
    ASSERT_EQ(size, static_cast<ssize_t>(sizeof(bytes)));
    EXPECT_EQ(memcmp(data, others, sizeof(others)), 0);
    // B_RAW_TYPE is an ordinary type in a lookup and does not match the custom code. B_ANY_TYPE
    // matches a field of any type, and without an index the first value is returned.
    EXPECT_EQ(message.FindData("raw", B_RAW_TYPE, &data, &size), B_BAD_TYPE);
    ASSERT_EQ(message.FindData("raw", B_ANY_TYPE, &data, &size), B_OK);
    EXPECT_EQ(memcmp(data, bytes, sizeof(bytes)), 0);
    EXPECT_EQ(message.FindData("raw", custom, 2, &data, &size), B_BAD_INDEX);

    // Replace follows the same size rule as Add: 5 bytes are accepted for index 1, 3 bytes are
    // not. The second value then holds the same bytes as the first.
    ASSERT_EQ(message.ReplaceData("raw", custom, 1, bytes, sizeof(bytes)), B_OK);
    EXPECT_EQ(message.ReplaceData("raw", custom, bytes, 3), B_BAD_VALUE);
    ASSERT_EQ(message.FindData("raw", custom, 1, &data, &size), B_OK);
    EXPECT_EQ(memcmp(data, bytes, sizeof(bytes)), 0);

    // A variable-size field takes values of any size, none included.
    ASSERT_EQ(message.AddData("var", custom, bytes, 3, false), B_OK);
    // The choice of a variable size was made with the false argument when the field was created.
    // It holds for this later add, which does not repeat it, and a NULL pointer is allowed here
    // because the size is 0.
    ASSERT_EQ(message.AddData("var", custom, NULL, 0), B_OK);
    ASSERT_EQ(message.FindData("var", custom, 1, &data, &size), B_OK);
    EXPECT_EQ(size, 0);
}

TEST(BMessageTest, AddDataRefusesValuesTheirTypeCannotHold) {
    // The literal has 23 characters and the array 32, so the language fills the last nine bytes
    // with zeros. Most rows use only a prefix of it, set by their size.
    const char bytes[32] = "no terminating NUL here";
    const char unterminated[3] = {'a', 'b', 'c'};
    const char badBool = 2;
    // The first 16 bytes are enough for a ref without a name. The last two are the characters of a
    // name that lacks its NUL. One array therefore serves three rows: 10 bytes are too short, 16
    // are accepted and 18 are refused.
    const char ref[18] = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 'x', 'y'};
    struct Case {
        const char* label;
        type_code type;
        const void* data;
        ssize_t size;
        status_t expected;
    };
    // The size and content of raw bytes are checked against their type when they are added, so the
    // typed Find methods do not meet a malformed value later. B_ANY_TYPE is useful for lookups
    // only and is refused as the type of a stored value. The last three rows show the nearest
    // accepted forms, among them "ok", whose 3 bytes include the NUL.
    const Case cases[] = {
        {"int32 of 3 bytes", B_INT32_TYPE, bytes, 3, B_BAD_VALUE},
        {"int64 of 4 bytes", B_INT64_TYPE, bytes, 4, B_BAD_VALUE},
        {"rect of 8 bytes", B_RECT_TYPE, bytes, 8, B_BAD_VALUE},
        {"bool of 2 bytes", B_BOOL_TYPE, bytes, 2, B_BAD_VALUE},
        {"bool other than 0 or 1", B_BOOL_TYPE, &badBool, 1, B_BAD_VALUE},
        {"string without NUL", B_STRING_TYPE, unterminated, 3, B_BAD_VALUE},
        {"empty string value", B_STRING_TYPE, bytes, 0, B_BAD_VALUE},
        {"ref shorter than its numbers", B_REF_TYPE, ref, 10, B_BAD_VALUE},
        {"ref name without NUL", B_REF_TYPE, ref, 18, B_BAD_VALUE},
        {"message of garbage", B_MESSAGE_TYPE, bytes, sizeof(bytes), B_BAD_VALUE},
        {"negative size", B_RAW_TYPE, bytes, -1, B_BAD_VALUE},
        {"NULL data with a size", B_RAW_TYPE, NULL, 4, B_BAD_VALUE},
        {"any type", B_ANY_TYPE, bytes, 4, B_BAD_TYPE},
        {"int32 of 4 bytes", B_INT32_TYPE, bytes, 4, B_OK},
        {"ref with NULL name", B_REF_TYPE, ref, 16, B_OK},
        {"string with its NUL", B_STRING_TYPE, "ok", 3, B_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BMessage message;
        EXPECT_EQ(message.AddData("f", c.type, c.data, c.size), c.expected);
        // A refused value must not leave an empty field behind, so the message is empty exactly
        // when the add failed.
        EXPECT_EQ(message.IsEmpty(), c.expected != B_OK);
    }
    BMessage message;
    EXPECT_EQ(message.AddData(NULL, B_RAW_TYPE, bytes, 4), B_BAD_VALUE);
}

TEST(BMessageTest, TypedAndRawAccessReachTheSameField) {
    BMessage message;
    int32 number = -123456;
    // The access is crossed in both directions: this value goes in as raw bytes and comes out
    // through FindInt32, while the next goes in through AddInt32 and comes out through FindData.
    // The typed add also has to work on a field created with variable size.
    ASSERT_EQ(message.AddData("n", B_INT32_TYPE, &number, sizeof(number), false), B_OK);
    ASSERT_EQ(message.AddInt32("n", 7), B_OK);
    int32 found = 0;
    ASSERT_EQ(message.FindInt32("n", 0, &found), B_OK);
    EXPECT_EQ(found, number);
    const void* data = NULL;
    ssize_t size = 0;
    ASSERT_EQ(message.FindData("n", B_INT32_TYPE, 1, &data, &size), B_OK);
    ASSERT_EQ(size, 4);
    // memcpy reads the number from the void pointer without assuming anything about its alignment.
    memcpy(&found, data, sizeof(found));
    EXPECT_EQ(found, 7);

    message.AddString("s", "text");
    ASSERT_EQ(message.FindData("s", B_STRING_TYPE, &data, &size), B_OK);
    EXPECT_EQ(size, 5) << "a string is stored with its NUL";
}

TEST(BMessageTest, NullArgumentsAreRefused) {
    BMessage message;
    entry_ref ref = RefField::make(2);
    message.AddString("s", "x");
    message.AddRef("r", &ref);
    EXPECT_EQ(message.AddString("s", NULL), B_BAD_VALUE);
    EXPECT_EQ(message.ReplaceString("s", NULL), B_BAD_VALUE);
    EXPECT_EQ(message.FindString("s", static_cast<const char**>(NULL)), B_BAD_VALUE);
    EXPECT_EQ(message.AddRef("r", NULL), B_BAD_VALUE);
    EXPECT_EQ(message.FindRef("r", NULL), B_BAD_VALUE);
    EXPECT_EQ(message.AddNodeRef("n", NULL), B_BAD_VALUE);
    // The field "s" holds a string, so its type is wrong for this call as well. The expected
    // B_BAD_VALUE shows that a NULL result pointer is reported ahead of the type mismatch.
    EXPECT_EQ(message.FindInt32("s", static_cast<int32*>(NULL)), B_BAD_VALUE);
    EXPECT_EQ(message.FindData("s", B_STRING_TYPE, NULL, NULL), B_BAD_VALUE);
    // Only "s" and "r" exist. The refused AddNodeRef did not create a field "n".
    EXPECT_EQ(message.CountNames(), 2);
}

TEST(BMessageTest, IsSystemOnlyForUnderscoreAndThreeCapitals) {
    struct Case {
        uint32 what;
        bool system;
    };
    // A system code is an underscore followed by three characters from A to Z. '_AAA' and '_ZZZ'
    // are the ends of that range, and '@' and '[' are the ASCII neighbours just outside it.
    // 0x5f000000 has the underscore in its top byte and zeros for the rest, so the first character
    // alone is not enough.
    const Case cases[] = {
        {'_QRQ', true},  {'_PUL', true},  {B_READY_TO_RUN, true}, {'_AAA', true},
        {'_ZZZ', true},  {'Vorn', false}, {'fTHR', false},        {0, false},
        {'_qrq', false}, {'QUPD', false}, {'_AB1', false},        {'_AB@', false},
        {'_AB[', false}, {'QRQ_', false}, {'__AB', false},        {0x5f000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BMessage(c.what).IsSystem(), c.system);
    }
}

TEST(BMessageTest, DropPointIsSetOnlyByTheDrop) {
    BMessage message('drag');
    // The offset starts with a value other than the default to show that DropPoint writes to it
    // even when nothing was dropped. This differs from the Find methods, which leave their result
    // alone on failure.
    BPoint offset(5, 5);
    EXPECT_FALSE(message.WasDropped());
    EXPECT_EQ(message.DropPoint(), BPoint());
    EXPECT_EQ(message.DropPoint(&offset), BPoint());
    EXPECT_EQ(offset, BPoint());

    // The first point is where the drop happened and the second is the offset that DropPoint
    // returns through its pointer. Both are recorded by this call, and a copy of the message
    // carries the drop along.
    message.setDropPoint(BPoint(120.5f, 44), BPoint(3, 4));
    EXPECT_TRUE(message.WasDropped());
    EXPECT_EQ(message.DropPoint(&offset), BPoint(120.5f, 44));
    EXPECT_EQ(offset, BPoint(3, 4));

    BMessage copy(message);
    EXPECT_TRUE(copy.WasDropped());
    EXPECT_EQ(copy.DropPoint(), BPoint(120.5f, 44));
    EXPECT_FALSE(BMessage().WasDropped());
}

TEST(BMessageTest, PrintToStreamWritesEveryFieldToStandardErrorOnly) {
    BMessage nested('innr');
    nested.AddString("inside", "deep");
    BMessage message('Vorn');
    message.AddInt32("count", 42);
    message.AddString("title", "say \"hi\"\n");
    message.AddBool("flag", true);
    message.AddRect("frame", BRect(1, 2, 3, 4));
    // The size of 2 leaves out the NUL that ends the literal. The value has no known type, so the
    // output gives its byte count and the bytes in hexadecimal.
    message.AddData("raw", 'Kz01', "\x01\xab", 2);
    message.AddMessage("child", &nested);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    message.PrintToStream();
    // Both captures end before the first check. GoogleTest reports failures on standard output,
    // and a report written during a capture would be swallowed.
    std::string error = ::testing::internal::GetCapturedStderr();
    std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(output, "");
    // Each expected text is searched for separately, so the layout between fields may change
    // without breaking the test. In the title, the quotes come out with a backslash and the
    // newline as \x0a, which keeps a value on one line. The backslashes are doubled here only for
    // the C++ literal.
    for (const char* expected :
         {"'Vorn'", "count 'LONG'[0] = 42", "title 'CSTR'[0] = \"say \\\"hi\\\"\\x0a\"",
          "flag 'BOOL'[0] = true", "(1, 2, 3, 4)", "raw 'Kz01'[0] = 2 bytes: 01 ab", "'innr'",
          "inside 'CSTR'[0] = \"deep\""}) {
        EXPECT_NE(error.find(expected), std::string::npos) << expected << " in\n" << error;
    }
}

TEST(ValueTypesTest, PointArithmeticAndEquality) {
    BPoint a(1, 2), b(3.5f, -1);
    // These coordinates are whole numbers and halves, which float holds exactly, so comparing
    // results for exact equality is sound.
    EXPECT_EQ(a + b, BPoint(4.5f, 1));
    EXPECT_EQ(a - b, BPoint(-2.5f, 3));
    EXPECT_NE(a, b);
    a.Set(3.5f, -1);
    EXPECT_EQ(a, b);
}

TEST(ValueTypesTest, RectSizesCornersAndValidity) {
    EXPECT_FALSE(BRect().IsValid());
    BRect onePixel(5, 5, 5, 5);
    EXPECT_TRUE(onePixel.IsValid());
    // Width is right minus left, 5 - 5 = 0, although the rectangle is valid. Both edges belong to
    // it, so the pixels covered across are Width plus one.
    EXPECT_EQ(onePixel.Width(), 0);
    BRect rect(BPoint(10, 20), BPoint(110, 70));
    EXPECT_EQ(rect.Width(), 100);
    EXPECT_EQ(rect.Height(), 50);
    EXPECT_EQ(rect.LeftTop(), BPoint(10, 20));
    EXPECT_EQ(rect.RightBottom(), BPoint(110, 70));
    // A right edge of -1 lies left of the left edge 0, which makes the rectangle invalid. Equality
    // still compares the coordinates, so two invalid rectangles can differ, as this one does from
    // the default.
    rect.Set(0, 0, -1, 0);
    EXPECT_FALSE(rect.IsValid());
    EXPECT_EQ(rect, BRect(0, 0, -1, 0));
    EXPECT_NE(rect, BRect());
}

TEST(ValueTypesTest, EntryRefCopiesOwnTheirName) {
    entry_ref original(1, 2, "name");
    entry_ref copy(original);
    entry_ref assigned;
    EXPECT_EQ(assigned.name, nullptr);
    assigned = original;
    // The rename comes after both copies were made. A copy that shared the name pointer would now
    // read "renamed" or point to released memory. The copies match each other in content, yet
    // their name pointers differ.
    ASSERT_EQ(original.set_name("renamed"), B_OK);
    EXPECT_STREQ(copy.name, "name");
    EXPECT_STREQ(assigned.name, "name");
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy, assigned);
    EXPECT_NE(copy.name, assigned.name);

    entry_ref& alias = assigned;
    assigned = alias;
    EXPECT_STREQ(assigned.name, "name");
    // The argument points to the very string that is being replaced. The new name has to be copied
    // before the old one is released, or the copy would read freed memory.
    ASSERT_EQ(assigned.set_name(assigned.name), B_OK);
    EXPECT_STREQ(assigned.name, "name");
    ASSERT_EQ(assigned.set_name(NULL), B_OK);
    EXPECT_NE(assigned, copy);
    EXPECT_EQ(assigned, entry_ref(1, 2, NULL));
    // An empty name and a missing one are different values, so the comparison has to treat NULL
    // apart from "" and must not pass it to a string function.
    EXPECT_NE(entry_ref(1, 2, ""), entry_ref(1, 2, NULL));
    EXPECT_NE(entry_ref(1, 3, "name"), copy);
}

TEST(ValueTypesTest, NodeRefOrdersByDeviceThenNode) {
    // The device decides first: (1, 9) comes before (2, 0) although its node number is larger. The
    // node counts only when the devices are equal.
    EXPECT_TRUE(node_ref(1, 9) < node_ref(2, 0));
    EXPECT_TRUE(node_ref(1, 1) < node_ref(1, 2));
    // Equal refs are not less than each other. Ordered containers such as std::map need this
    // strict order to recognise equal keys.
    EXPECT_FALSE(node_ref(1, 2) < node_ref(1, 2));
    EXPECT_EQ(node_ref(1, 2), node_ref(1, 2));
    EXPECT_NE(node_ref(1, 2), node_ref(2, 1));
}

} // namespace
