// Tests of the flattened message form: round trips of every field type, the byte layout,
// and that hostile bytes are refused without crashing, huge allocations or deep recursion.
#include "BMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

// The largest single allocation, so a test can prove a hostile length was not allocated.
// Every form of new and delete is replaced, so each pair stays matched for the sanitizers.
static std::atomic<size_t> largestAllocation{0};

// Raises the recorded maximum without a lock. A failed exchange reloads seen, so the loop ends
// once this size is stored or another thread has stored one at least as large: with 100 recorded,
// a request for 300 stores 300 and one for 50 stores nothing. Zero bytes become one, because
// malloc(0) may return NULL and operator new must not.
static void* allocate(size_t size) {
    size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    return malloc(size == 0 ? 1 : size);
}

void* operator new(size_t size) {
    void* memory = allocate(size);
    if (memory == NULL)
        throw std::bad_alloc();
    return memory;
}
void* operator new[](size_t size) {
    return operator new(size);
}
// A failed malloc is returned as NULL here, as callers of the nothrow form expect, and nothing is
// thrown out of a noexcept function.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
// Not inlined: the compiler would see free() meet a pointer from new and warn.
[[gnu::noinline]] static void release(void* memory) {
    free(memory);
}

void operator delete(void* memory) noexcept {
    release(memory);
}
void operator delete[](void* memory) noexcept {
    release(memory);
}
// The size goes unused, since free() needs only the pointer.
void operator delete(void* memory, size_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, size_t) noexcept {
    release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}

namespace {

// Writes the flattened form by hand, following the layout documented in BMessage.cpp.
class FlatWriter {
public:
    // Like the other writers it returns the object itself, so that a message can be written as one
    // chain of calls.
    FlatWriter& u8(uint8 value) {
        bytes.push_back(static_cast<char>(value));
        return *this;
    }
    // Writes the lowest byte first whatever the byte order of the machine: 0x01020304 becomes 04
    // 03 02 01.
    FlatWriter& u32(uint32 value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>(value >> shift));
        return *this;
    }
    // Copies the bit pattern instead of converting the number, so 1.0f goes through u32() as
    // 0x3f800000 and not as 1.
    FlatWriter& f32(float value) {
        uint32 bits;
        memcpy(&bits, &value, sizeof(bits));
        return u32(bits);
    }
    // Adds no length, and takes a std::string so that zero bytes inside the data are kept.
    FlatWriter& raw(const std::string& data) {
        bytes += data;
        return *this;
    }
    // Writes 20 bytes: the magic, then version, what code, flags and field count. The flags are 0,
    // meaning no drop point; with one, flag 1 is set and four floats stand before the count, which
    // tests have to write by hand.
    FlatWriter& header(uint32 what, uint32 fieldCount) {
        return raw("KMsg").u32(1).u32(what).u32(0).u32(fieldCount);
    }
    // Writes type, flags, name length, name and value count, which makes 14 bytes for a name of
    // one letter. Flag 1 marks values of a fixed size. The count is taken as given, so a test can
    // announce more values than it writes.
    FlatWriter& field(type_code type, uint8 flags, const std::string& name, uint32 count) {
        return u32(type).u8(flags).u32(static_cast<uint32>(name.size())).raw(name).u32(count);
    }
    // Each value has its own length in front, even in a field of fixed size, which is why
    // int32Value() writes a 4 first.
    FlatWriter& value(const std::string& data) {
        return u32(static_cast<uint32>(data.size())).raw(data);
    }
    FlatWriter& int32Value(int32 number) { return u32(4).u32(static_cast<uint32>(number)); }

    std::string bytes;
};

std::string flatten(const BMessage& message) {
    std::string bytes;
    EXPECT_EQ(message.Flatten(&bytes), B_OK);
    return bytes;
}

status_t unflatten(BMessage& message, const std::string& bytes) {
    return message.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
}

// Keeps the closing NUL, which belongs to a string's stored value: "hi" gives 3 bytes.
std::string cString(const char* text) {
    return std::string(text, strlen(text) + 1);
}

// Two levels of nesting below the top one.
BMessage nestedTwoDeep() {
    BMessage inner('innr');
    inner.AddDouble("pi", 3.14159);
    inner.AddString("leaf", "at the bottom");
    BMessage middle('midl');
    middle.AddMessage("inner", &inner);
    middle.AddInt16("level", 2);
    return middle;
}

// manyValues sets the length of the "many" field: large for the round trip, 3 where a test goes
// through the message byte by byte and would take too long otherwise.
BMessage everyTypeMessage(int32 manyValues) {
    BMessage message('evry');
    message.setDropPoint(BPoint(640.5f, -3), BPoint(7, 8));
    message.AddBool("bool", true);
    message.AddBool("bool", false);
    message.AddInt8("int8", -128);
    message.AddInt16("int16", 32767);
    message.AddInt32("int32", std::numeric_limits<int32>::min());
    message.AddInt64("int64", std::numeric_limits<int64>::max());
    // Negative zero equals zero under ==, and the NaN below equals nothing, not even itself, so
    // only a comparison of bytes can tell whether these values survived.
    message.AddFloat("float", -0.0f);
    message.AddFloat("float", std::numeric_limits<float>::infinity());
    message.AddDouble("double", std::nan(""));
    message.AddDouble("double", 1e-310);
    message.AddPointer("pointer", reinterpret_cast<void*>(uintptr_t(0xdeadbeefcafe)));
    message.AddPointer("pointer", NULL);
    message.AddPoint("point", BPoint(1.25f, -2));
    message.AddRect("rect", BRect(0, 0, 639, 479));
    message.AddString("string", "");
    message.AddString("string", "gr\xc3\xbc\xc3\x9f dich");
    message.AddString("string", std::string(300, 'x').c_str());
    // A missing name and an empty one are different refs and must still differ after the round
    // trip.
    entry_ref noName(5, 6, NULL), emptyName(7, 8, ""), named(9, 10, "Inbox");
    message.AddRef("ref", &noName);
    message.AddRef("ref", &emptyName);
    message.AddRef("ref", &named);
    node_ref node(11, 12345678901234);
    message.AddNodeRef("node", &node);
    // The value begins with a zero byte, so it survives only if its length is taken from the size
    // and not from a terminator.
    message.AddData("custom", 'Kz01', "\x00\x01\x02\x03", 4);
    message.AddData("custom", 'Kz01', "\xff\xfe\xfd\xfc", 4);
    // The last argument false says that sizes may differ, which lets this field hold values of 0,
    // 2 and 0 bytes.
    message.AddData("empty raw", B_RAW_TYPE, NULL, 0, false);
    message.AddData("empty raw", B_RAW_TYPE, "ab", 2, false);
    message.AddData("empty raw", B_RAW_TYPE, "", 0, false);
    // Gives each index a different number, so a value read back at the wrong place shows.
    for (int32 i = 0; i < manyValues; i++)
        message.AddInt32("many", i * 7919);
    BMessage nested = nestedTwoDeep();
    message.AddMessage("nested", &nested);
    message.AddMessage("nested", &nested);
    message.AddString("", "an empty name is a name too");
    return message;
}

// Proves two messages alike field by field, value by value, in the same order.
void expectSameContent(const BMessage& expected, const BMessage& actual) {
    EXPECT_EQ(actual.what, expected.what);
    BPoint expectedOffset, actualOffset;
    EXPECT_EQ(actual.WasDropped(), expected.WasDropped());
    EXPECT_EQ(actual.DropPoint(&actualOffset), expected.DropPoint(&expectedOffset));
    EXPECT_EQ(actualOffset, expectedOffset);
    ASSERT_EQ(actual.CountNames(), expected.CountNames());
    // Fields are fetched by index in both messages, so the same fields in another order fail at
    // the name check.
    for (int32 f = 0; f < expected.CountNames(); f++) {
        const char *expectedName, *actualName;
        type_code expectedType, actualType;
        int32 expectedCount, actualCount;
        ASSERT_EQ(expected.GetInfo(B_ANY_TYPE, f, &expectedName, &expectedType, &expectedCount),
                  B_OK);
        ASSERT_EQ(actual.GetInfo(B_ANY_TYPE, f, &actualName, &actualType, &actualCount), B_OK);
        SCOPED_TRACE(expectedName);
        EXPECT_STREQ(actualName, expectedName);
        EXPECT_EQ(actualType, expectedType);
        ASSERT_EQ(actualCount, expectedCount);
        for (int32 v = 0; v < expectedCount; v++) {
            const void *expectedData, *actualData;
            ssize_t expectedSize, actualSize;
            ASSERT_EQ(
                expected.FindData(expectedName, expectedType, v, &expectedData, &expectedSize),
                B_OK);
            ASSERT_EQ(actual.FindData(actualName, actualType, v, &actualData, &actualSize), B_OK);
            // Stops on a difference, because memcmp() below reads expectedSize bytes from both
            // values.
            ASSERT_EQ(actualSize, expectedSize) << v;
            EXPECT_EQ(memcmp(actualData, expectedData, static_cast<size_t>(expectedSize)), 0) << v;
        }
    }
}

TEST(BMessageFlattenTest, RoundTripKeepsEveryFieldType) {
    BMessage original = everyTypeMessage(1000);
    std::string bytes = flatten(original);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), original.FlattenedSize());

    // Starts out with a code and a field of its own, to show that reading replaces the content and
    // does not add to it.
    BMessage read('old!');
    read.AddString("stale", "replaced by Unflatten");
    ASSERT_EQ(unflatten(read, bytes), B_OK);
    expectSameContent(original, read);
    EXPECT_FALSE(read.HasString("stale"));
    // Writing the copy again must give the same bytes, which also covers details that the
    // comparison by field does not look at.
    EXPECT_EQ(flatten(read), bytes);

    // The typed views of what came back.
    void* pointer = NULL;
    ASSERT_EQ(read.FindPointer("pointer", &pointer), B_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), uintptr_t(0xdeadbeefcafe));
    double notANumber = 0;
    ASSERT_EQ(read.FindDouble("double", &notANumber), B_OK);
    EXPECT_TRUE(std::isnan(notANumber));
    const char* text = NULL;
    ASSERT_EQ(read.FindString("string", 0, &text), B_OK);
    EXPECT_STREQ(text, "");
    entry_ref ref;
    ASSERT_EQ(read.FindRef("ref", 0, &ref), B_OK);
    EXPECT_EQ(ref, entry_ref(5, 6, NULL));
    ASSERT_EQ(read.FindRef("ref", 1, &ref), B_OK);
    EXPECT_EQ(ref, entry_ref(7, 8, ""));
    ASSERT_EQ(read.FindRef("ref", 2, &ref), B_OK);
    EXPECT_EQ(ref, entry_ref(9, 10, "Inbox"));
    node_ref node;
    ASSERT_EQ(read.FindNodeRef("node", &node), B_OK);
    EXPECT_EQ(node, node_ref(11, 12345678901234));
    int32 many = 0;
    ASSERT_EQ(read.FindInt32("many", 999, &many), B_OK);
    EXPECT_EQ(many, 999 * 7919);

    BMessage middle, inner;
    // Takes the second of the two nested values, so its position in the field is tested along with
    // its content.
    ASSERT_EQ(read.FindMessage("nested", 1, &middle), B_OK);
    ASSERT_EQ(middle.FindMessage("inner", &inner), B_OK);
    EXPECT_EQ(inner.what, 'innr');
    ASSERT_EQ(inner.FindString("leaf", &text), B_OK);
    EXPECT_STREQ(text, "at the bottom");

    BMessage empty;
    // Reads an empty message over a full one: the fields, the what code and the drop point must
    // all go.
    ASSERT_EQ(unflatten(read, flatten(empty)), B_OK);
    EXPECT_TRUE(read.IsEmpty());
    EXPECT_EQ(read.what, 0u);
    EXPECT_FALSE(read.WasDropped());
}

TEST(BMessageFlattenTest, FlattenNeedsRoomForFlattenedSize) {
    BMessage message = everyTypeMessage(3);
    ssize_t size = message.FlattenedSize();
    // Eight bytes more than needed, so that a call with too much room can be tried as well.
    std::vector<char> buffer(static_cast<size_t>(size) + 8);
    EXPECT_EQ(message.Flatten(buffer.data(), size - 1), B_BAD_VALUE);
    EXPECT_EQ(message.Flatten(NULL, size), B_BAD_VALUE);
    // The cast selects the form that writes to a std::string.
    EXPECT_EQ(message.Flatten(static_cast<std::string*>(NULL)), B_BAD_VALUE);
    // Room to spare is accepted, and the message fills the first size bytes just as the string
    // form writes them.
    ASSERT_EQ(message.Flatten(buffer.data(), size + 8), B_OK);
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(size)), flatten(message));
}

TEST(BMessageFlattenTest, LayoutIsLittleEndianAsDocumented) {
    BMessage message('Vorn');
    message.AddInt32("n", 1);
    message.AddInt32("n", -2);
    message.AddString("s", "hi");
    message.AddData("r", 'Kz01', "xyz", 3, false);
    FlatWriter expected;
    // Fields follow in the order they were added. The int32 field carries flag 1, the string and
    // the data added with false carry 0.
    expected.header('Vorn', 3)
        .field(B_INT32_TYPE, 1, "n", 2)
        .int32Value(1)
        .int32Value(-2)
        .field(B_STRING_TYPE, 0, "s", 1)
        .value(cString("hi"))
        .field('Kz01', 0, "r", 1)
        .value("xyz");
    EXPECT_EQ(flatten(message), expected.bytes);
    // A check that does not lean on FlatWriter: the magic, version 1 and the code, whose letters
    // appear reversed because the low byte comes first. The length 12 is given because the text
    // contains zero bytes.
    EXPECT_EQ(expected.bytes.substr(0, 12), std::string("KMsg\x01\0\0\0nroV", 12));

    message.setDropPoint(BPoint(1, 2), BPoint(3, 4));
    // Removes the fields but keeps the what code and the drop point, so the expected bytes hold
    // both and a field count of 0.
    message.MakeEmpty();
    FlatWriter dropped;
    // The four floats are x and y of the drop point, then x and y of the offset.
    dropped.raw("KMsg").u32(1).u32('Vorn').u32(1).f32(1).f32(2).f32(3).f32(4).u32(0);
    EXPECT_EQ(flatten(message), dropped.bytes);
}

// A valid message to start each malformed case from, and the ways of spoiling it.
TEST(BMessageFlattenTest, MalformedInputIsRefusedAndLeavesMessageUnchanged) {
    const std::string goodString = FlatWriter().value(cString("ok")).bytes;
    struct Case {
        const char* label;
        std::string bytes;
    };
    // Builds a message with one field whose count and lengths are right, so what is wrong in a
    // case comes from the type, flags, name or values passed in.
    auto oneField = [](type_code type, uint8 flags, const std::string& name,
                       std::vector<std::string> values) {
        FlatWriter writer;
        writer.header('bad!', 1).field(type, flags, name, static_cast<uint32>(values.size()));
        for (const std::string& value : values)
            writer.value(value);
        return writer.bytes;
    };
    // The fixed part of a ref. Alone it is a valid ref without a name; a name after it must end in
    // NUL.
    const std::string ref16(16, '\1');
    const Case cases[] = {
        {"empty buffer", ""},
        {"wrong magic", FlatWriter().raw("KMsh").u32(1).u32(0).u32(0).u32(0).bytes},
        {"unknown version", FlatWriter().raw("KMsg").u32(2).u32(0).u32(0).u32(0).bytes},
        {"unknown header flag", FlatWriter().raw("KMsg").u32(1).u32(0).u32(2).u32(0).bytes},
        {"more fields than bytes", FlatWriter().header(0, 1).bytes},
        {"trailing byte", FlatWriter().header(0, 0).u8(0).bytes},
        {"any type", oneField(B_ANY_TYPE, 0, "f", {"x"})},
        {"unknown field flag", oneField(B_RAW_TYPE, 2, "f", {"x"})},
        {"int32 not fixed size", oneField(B_INT32_TYPE, 0, "f", {"abcd"})},
        {"string fixed size", oneField(B_STRING_TYPE, 1, "f", {cString("a")})},
        {"NUL in name", oneField(B_RAW_TYPE, 0, std::string("a\0b", 3), {"x"})},
        {"no values", oneField(B_RAW_TYPE, 0, "f", {})},
        {"int32 of 3 bytes", oneField(B_INT32_TYPE, 1, "f", {"abc"})},
        {"double of 4 bytes", oneField(B_DOUBLE_TYPE, 1, "f", {"abcd"})},
        {"bool of 2", oneField(B_BOOL_TYPE, 1, "f", {"\x02"})},
        {"string without NUL", oneField(B_STRING_TYPE, 0, "f", {"abc"})},
        {"string of no bytes", oneField(B_STRING_TYPE, 0, "f", {""})},
        {"ref of 10 bytes", oneField(B_REF_TYPE, 0, "f", {std::string(10, '\1')})},
        {"ref name without NUL", oneField(B_REF_TYPE, 0, "f", {ref16 + "name"})},
        {"fixed raw of two sizes", oneField('Kz01', 1, "f", {"ab", "abc"})},
        {"nested garbage", oneField(B_MESSAGE_TYPE, 0, "f", {"KMsg garbage"})},
        {"nested with trailing byte",
         oneField(B_MESSAGE_TYPE, 0, "f", {FlatWriter().header(0, 0).u8(0).bytes})},
        {"duplicate name", FlatWriter()
                               .header(0, 2)
                               .field(B_STRING_TYPE, 0, "f", 1)
                               .raw(goodString)
                               .field(B_STRING_TYPE, 0, "f", 1)
                               .raw(goodString)
                               .bytes},
    };

    // Full of content, so that a read that fails halfway and leaves something changed is noticed
    // when the message is flattened again.
    BMessage message = everyTypeMessage(3);
    const std::string before = flatten(message);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(unflatten(message, c.bytes), B_BAD_DATA);
        EXPECT_EQ(flatten(message), before);
    }

    // The same builders make messages that are accepted, so the cases fail for their fault.
    const std::string accepted[] = {
        FlatWriter().header(0, 0).bytes,
        oneField(B_STRING_TYPE, 0, "f", {cString("a")}),
        oneField(B_REF_TYPE, 0, "f", {ref16, ref16 + cString("name")}),
        oneField('Kz01', 1, "f", {"ab", "cd"}),
        oneField(B_MESSAGE_TYPE, 0, "f", {FlatWriter().header(0, 0).bytes}),
        oneField(B_BOOL_TYPE, 1, std::string(1000, 'n'), {"\x01", std::string(1, '\0')}),
    };
    for (const std::string& bytes : accepted) {
        BMessage read;
        EXPECT_EQ(unflatten(read, bytes), B_OK);
        // Being accepted is not enough: the message must write the same bytes again.
        EXPECT_EQ(flatten(read), bytes);
    }
}

TEST(BMessageFlattenTest, UnflattenArgumentsAreChecked) {
    BMessage message;
    // Wrong arguments give B_BAD_VALUE, while wrong bytes give B_BAD_DATA. An empty but non-null
    // buffer counts as wrong bytes.
    EXPECT_EQ(message.Unflatten(NULL, 20), B_BAD_VALUE);
    std::string bytes = flatten(BMessage('ok!!'));
    EXPECT_EQ(message.Unflatten(bytes.data(), -1), B_BAD_VALUE);
}

// Mutated or random input must be refused or read back exactly as given: Unflatten accepts
// nothing that Flatten would not write again byte for byte.
// message holds before on entry and on return; true when bytes were accepted.
bool expectRefusedOrCanonical(BMessage& message, const std::string& bytes,
                              const std::string& before) {
    status_t status = unflatten(message, bytes);
    if (status == B_OK) {
        EXPECT_EQ(flatten(message), bytes);
        // Accepting the bytes has replaced the content, so the earlier message is read back in for
        // the caller's next round.
        EXPECT_EQ(unflatten(message, before), B_OK);
        return true;
    }
    EXPECT_EQ(status, B_BAD_DATA);
    EXPECT_EQ(flatten(message), before);
    return false;
}

TEST(BMessageFlattenTest, EveryTruncationIsRefused) {
    BMessage message = everyTypeMessage(3);
    const std::string bytes = flatten(message);
    // Runs from no bytes at all to one byte short of the whole message.
    for (size_t length = 0; length < bytes.size(); length++) {
        BMessage read;
        ASSERT_EQ(read.Unflatten(bytes.data(), static_cast<ssize_t>(length)), B_BAD_DATA) << length;
    }
    BMessage read;
    // The opposite fault: the full message with one byte too many.
    EXPECT_EQ(unflatten(read, bytes + '\0'), B_BAD_DATA);
}

TEST(BMessageFlattenTest, SingleByteMutationsAreRefusedOrReadBackExactly) {
    BMessage message = everyTypeMessage(3);
    const std::string before = flatten(message);
    int accepted = 0;
    for (size_t position = 0; position < before.size(); position++) {
        const uint8 original = static_cast<uint8>(before[position]);
        // Edge values for every byte, then the neighbours of the original: one bit flipped at
        // either end, one more and one less. The casts wrap, so 0 less one is 255.
        const uint8 mutations[] = {0x00,
                                   0x01,
                                   0x7f,
                                   0x80,
                                   0xff,
                                   static_cast<uint8>(original ^ 0x01),
                                   static_cast<uint8>(original ^ 0x80),
                                   static_cast<uint8>(original + 1),
                                   static_cast<uint8>(original - 1)};
        for (uint8 mutation : mutations) {
            // A byte that already has the value gives the unchanged message, which would be
            // accepted and counted without testing anything.
            if (mutation == original)
                continue;
            std::string bytes = before;
            bytes[position] = static_cast<char>(mutation);
            SCOPED_TRACE(testing::Message() << "byte " << position << " = " << int(mutation));
            accepted += expectRefusedOrCanonical(message, bytes, before);
            // Stops at the first failure, as message may no longer hold before, and the mutations
            // after it would then report errors of their own.
            if (HasFailure())
                return;
        }
    }
    // Value bytes and the what code may change freely; that is not a fault.
    EXPECT_GT(accepted, 0);
}

TEST(BMessageFlattenTest, RandomBytesAreRefusedOrReadBackExactly) {
    // A fixed seed makes the generator give the same rounds each time, so a failing round number
    // can be run again.
    std::mt19937 random(20240607);
    BMessage message = everyTypeMessage(3);
    const std::string before = flatten(message);
    const std::string validHeader = FlatWriter().raw("KMsg").u32(1).bytes;
    for (int round = 0; round < 20000; round++) {
        std::string bytes;
        // Most rounds start like a message, so the parser gets past the header.
        if (round % 4 != 0)
            bytes = validHeader;
        size_t length = random() % 200;
        for (size_t i = 0; i < length; i++) {
            // Small numbers are likelier to pass the count and length checks.
            uint32 roll = random();
            // About a third of the bytes get a value from 0 to 3, the rest take bits 8 to 15 of
            // the roll.
            bytes.push_back(static_cast<char>(roll % 3 == 0 ? roll % 4 : roll >> 8));
        }
        SCOPED_TRACE(round);
        expectRefusedOrCanonical(message, bytes, before);
        if (HasFailure())
            return;
    }
}

TEST(BMessageFlattenTest, HostileCountsAndLengthsAreRefusedWithoutAllocatingThem) {
    // Has the top bit set, so it turns negative when taken as a signed 32-bit number. The value
    // count case uses one less, 0x7fffffff, which stays positive.
    const uint32 twoGigabytes = 0x80000000u;
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"value length", FlatWriter()
                             .header(0, 1)
                             .field(B_RAW_TYPE, 0, "f", 1)
                             .u32(twoGigabytes)
                             .raw("tiny")
                             .bytes},
        {"name length", FlatWriter()
                            .header(0, 1)
                            .u32(B_RAW_TYPE)
                            .u8(0)
                            .u32(twoGigabytes)
                            .raw(std::string(32, 'f'))
                            .bytes},
        {"value count",
         FlatWriter().header(0, 1).field(B_RAW_TYPE, 0, "f", twoGigabytes - 1).value("x").bytes},
        {"field count", FlatWriter().header(0, 0xffffffffu).field(B_RAW_TYPE, 0, "f", 1).bytes},
        {"nested value count",
         FlatWriter()
             .header(0, 1)
             .field(B_MESSAGE_TYPE, 0, "f", 1)
             .value(FlatWriter().header(0, 1).field(B_RAW_TYPE, 0, "g", 0xffffffffu).bytes)
             .bytes},
    };
    // Far above what these short inputs need and far below the sizes they announce, so the limit
    // separates the two clearly.
    const size_t allowed = 64 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BMessage message;
        // Reset after the input and the message are built, so the maximum covers the reading and
        // not the preparation.
        largestAllocation = 0;
        EXPECT_EQ(unflatten(message, c.bytes), B_BAD_DATA);
        EXPECT_LT(largestAllocation.load(), allowed);
    }

    // The allocation watch sees what the message allocates.
    std::string big(2 * allowed, 'b');
    // Without this check the limit above would also hold if allocations were not recorded at all.
    // The value is 131072 bytes, twice the limit, and big itself is allocated before the reset.
    BMessage message;
    largestAllocation = 0;
    ASSERT_EQ(message.AddData("big", B_RAW_TYPE, big.data(), static_cast<ssize_t>(big.size())),
              B_OK);
    EXPECT_GE(largestAllocation.load(), big.size());
}

// levels messages, each but the last holding the next in its only field.
std::string nestedMessages(size_t levels) {
    // The bytes each outer level puts before the next message: 20 of header, 14 of field and 4 of
    // value length, 38 in all.
    const size_t prefixSize =
        FlatWriter().header(0, 1).field(B_MESSAGE_TYPE, 0, "n", 1).u32(0).bytes.size();
    const std::string innermost = FlatWriter().header('last', 0).bytes;
    std::vector<uint32> sizes(levels);
    sizes[levels - 1] = static_cast<uint32>(innermost.size());
    // Works outwards, since each level must announce the size of everything inside it. Three
    // levels give 20, 58 and 96 bytes from the inside out. The test lowers level before the body
    // uses it, so the unsigned count stops cleanly at 0; levels must be at least 1.
    for (size_t level = levels - 1; level-- > 0;)
        sizes[level] = static_cast<uint32>(prefixSize + sizes[level + 1]);
    FlatWriter writer;
    writer.bytes.reserve(sizes[0]);
    // Writes the prefixes from the outside in, with no recursion and no copying of inner messages,
    // so even 100000 levels need only about 3.8 MB. A single level gets no prefix.
    for (size_t level = 0; level + 1 < levels; level++)
        writer.header(0, 1).field(B_MESSAGE_TYPE, 0, "n", 1).u32(sizes[level + 1]);
    writer.raw(innermost);
    return writer.bytes;
}

TEST(BMessageFlattenTest, NestingBombIsRefused) {
    const size_t limit = BMessage::kMaxNestingDepth;
    struct Case {
        size_t levels;
        status_t expected;
    };
    // The outermost message counts as a level, so limit levels are accepted and one more is
    // refused. The last case is so deep that a reader recursing without a limit could run out of
    // stack.
    const Case cases[] = {
        {1, B_OK}, {2, B_OK}, {limit, B_OK}, {limit + 1, B_BAD_DATA}, {100000, B_BAD_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        BMessage message;
        std::string bytes = nestedMessages(c.levels);
        ASSERT_EQ(unflatten(message, bytes), c.expected);
        if (c.expected == B_OK) {
            EXPECT_EQ(flatten(message), bytes);
        }
    }

    // What is read at the limit can be walked down to its last level.
    BMessage message;
    ASSERT_EQ(unflatten(message, nestedMessages(limit)), B_OK);
    // Takes limit - 1 steps, because the message just read is already the first level.
    for (size_t level = 1; level < limit; level++) {
        // Receives the nested message apart from the one it is read from, which is replaced only
        // after the search is over.
        BMessage inner;
        ASSERT_EQ(message.FindMessage("n", &inner), B_OK) << level;
        message = inner;
    }
    EXPECT_EQ(message.what, 'last');
    EXPECT_TRUE(message.IsEmpty());
}

} // namespace
