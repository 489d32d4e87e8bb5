// Objects built from description files: calls in file order, definitions used by name,
// arguments left out, ownership of the objects of valid and invalid calls, and the limits
// that make every request end.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "BuilderTestSupport.h"
#include "ProbeClasses.h"

using builder_testing::import;

namespace {

// Hands the new object to the caller. An object of another class than T is deleted here, so a
// failed cast gives null without leaking and without upsetting the count of live parts.
template <class T> std::unique_ptr<T> build(fBuilder& builder, const char* name) {
    fClassInfo* object = builder.createInstance(name);
    T* typed = dynamic_cast<T*>(object);
    if (typed == nullptr)
        delete object;
    return std::unique_ptr<T>(typed);
}

class fBuilderInstanceTest : public testing::Test {
protected:
    // Runs after the test's local objects are destroyed but while the builder still exists. A
    // count of 0 thus shows that the builder holds on to no part it made, and a negative one would
    // betray a double deletion.
    void TearDown() override { EXPECT_EQ(fProbePart::live, 0) << "parts leaked or lost"; }

    fBuilder builder;
};

TEST_F(fBuilderInstanceTest, CallsApplyInFileOrder) {
    ASSERT_TRUE(import(builder, "#define P ProbeDerived ( Value 5, Value 7 8, Code 'fBUT',"
                                "  Pair 2.5 -1, Flag false, Flag TRUE, Text \"a b\", Answer )"));
    auto probe = build<fProbeDerived>(builder, "P");
    ASSERT_NE(probe, nullptr);
    // The two-number form stores 7 * 1000 + 8 and, coming later in the file, replaces the 5 of the
    // first call.
    EXPECT_EQ(probe->value, 7008);
    // The quoted four-character code is packed with its first character highest: f, B, U, T are
    // 0x66, 0x42, 0x55, 0x54.
    EXPECT_EQ(probe->code, 0x66425554ul);
    EXPECT_EQ(probe->first, 2.5);
    EXPECT_EQ(probe->second, -1);
    // The second Flag call wins, and TRUE is accepted in capitals.
    EXPECT_TRUE(probe->flag);
    EXPECT_EQ(probe->text, "a b");
    // One operation for each of the eight calls, so the repeated Value and Flag calls are carried
    // out as well, not merged into the last one.
    EXPECT_EQ(probe->operations, 8);
    EXPECT_EQ(builder.createInstance("p"), nullptr);
    EXPECT_EQ(builder.createInstance(static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(fBuilderInstanceTest, EveryRequestBuildsANewTree) {
    ASSERT_TRUE(import(builder, "#define P ProbeDerived ( Part ProbePart ( Label x ) )"));
    auto first = build<fProbeDerived>(builder, "P");
    auto second = build<fProbeDerived>(builder, "P");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->part, nullptr);
    ASSERT_NE(second->part, nullptr);
    // Each request makes its own part, so either tree can be destroyed without touching the other.
    EXPECT_NE(first->part.get(), second->part.get());
    EXPECT_EQ(first->part->label, "x");
    EXPECT_EQ(fProbePart::live, 2);
}

TEST_F(fBuilderInstanceTest, AWordNamingADefinitionArrivesAsANewObject) {
    // Used before it is defined; as a text argument the call is invalid and its object goes.
    ASSERT_TRUE(import(builder, "#define P ProbeDerived ( Text Q, Part Q, Text Q2 )"
                                "#define Q ProbePart ( Label q )"));
    auto probe = build<fProbeDerived>(builder, "P");
    ASSERT_NE(probe, nullptr);
    // Q names a definition, so Text Q receives an object and is dropped. Q2 names none and stays
    // plain text.
    EXPECT_EQ(probe->text, "Q2");
    ASSERT_NE(probe->part, nullptr);
    EXPECT_EQ(probe->part->label, "q");
    // Q was built twice, once for each call that names it. The object of the invalid Text call is
    // already gone, and the one that Part took remains.
    EXPECT_EQ(fProbePart::live, 1);
}

TEST_F(fBuilderInstanceTest, ObjectsOfInvalidCallsAreDeletedAndValidOnesKept) {
    ASSERT_TRUE(import(builder, "#define P ProbeDerived ("
                                "  Keep ProbePart ( ),"    // any object: kept
                                "  Part ProbeDerived ( )," // another class: deleted
                                "  Value ProbePart ( ) 5," // an object for a number
                                "  Pair 1 ProbePart ( Label x ),"
                                "  Part ProbePart ( Part ProbePart ( ) ) )"));
    auto probe = build<fProbeDerived>(builder, "P");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->kept.size(), 1u);
    // Neither Value nor Pair was carried out: an object stands where each expects a number, so the
    // fields keep their 0 and the objects are deleted.
    EXPECT_EQ(probe->value, 0);
    EXPECT_EQ(probe->first, 0);
    ASSERT_NE(probe->part, nullptr);
    EXPECT_EQ(probe->part->parts.size(), 1u);
    // The kept part, the part accepted by the last call and the one nested in it. The parts made
    // for Value and Pair no longer count.
    EXPECT_EQ(fProbePart::live, 3);
}

TEST_F(fBuilderInstanceTest, AnArgumentWhoseObjectCannotBeMadeIsLeftOut) {
    ASSERT_TRUE(import(builder, "#define P ProbeDerived ( Value Missing ( ) 5,"
                                "  Value 1 Unknown 2, Keep Missing2 ( ) )"
                                "#define Unknown NoSuchClass ( )"));
    auto probe = build<fProbeDerived>(builder, "P");
    ASSERT_NE(probe, nullptr);
    // "Value 5" reaches the base's form, "Value 1 2" the derived one; "Keep" with nothing
    // left matches no method.
    EXPECT_EQ(probe->value, 1002);
    // Only the two Value calls ran; the second stored 1 * 1000 + 2.
    EXPECT_EQ(probe->operations, 2);
    EXPECT_TRUE(probe->kept.empty());
    // The definition exists, but its class is unknown, so a direct request gives null just as its
    // use as an argument gives nothing.
    EXPECT_EQ(builder.createInstance("Unknown"), nullptr);
}

// The number of parts from part down its chain of first parts, part included.
int chainLength(const fProbePart* part) {
    // A null part has length 0, so a failed cast in a caller shows up as a wrong length instead of
    // a crash.
    int length = 0;
    for (; part != nullptr; part = part->parts.empty() ? nullptr : part->parts.front().get())
        length++;
    return length;
}

// Definitions D1 .. Dcount, each a part holding the next, through extra nested parts each.
std::string definitionChain(int count, int nestedPerDefinition) {
    // With a count of 2 and one extra part each, D1 becomes "ProbePart ( Part ProbePart ( Part
    // D2))" and D2 the same without the reference, a chain of four parts.
    std::string text;
    for (int index = 1; index <= count; index++) {
        text += "#define D" + std::to_string(index) + " ProbePart (";
        for (int level = 0; level < nestedPerDefinition; level++)
            text += " Part ProbePart (";
        if (index < count)
            text += " Part D" + std::to_string(index + 1);
        // One closer for each extra part and one for the definition's own body.
        text += std::string(nestedPerDefinition + 1, ')') + "\n";
    }
    return text;
}

TEST_F(fBuilderInstanceTest, ObjectsNestUpToTheLimitThroughDefinitionsAndNestedObjects) {
    struct Case {
        int definitions;
        int nestedPerDefinition;
        int length;
    };
    // Parts reached by name and parts written in place count towards the same limit. With one
    // extra part, each definition adds two levels, so half of kMaxNesting definitions just fill
    // it. Longer chains are cut at the limit, and the request still returns its first object.
    const Case cases[] = {
        {fBuilder::kMaxNesting, 0, fBuilder::kMaxNesting},
        {fBuilder::kMaxNesting + 1, 0, fBuilder::kMaxNesting},
        {fBuilder::kMaxNesting / 2, 1, fBuilder::kMaxNesting},
        {fBuilder::kMaxNesting / 2 + 1, 1, fBuilder::kMaxNesting},
        {200, 0, fBuilder::kMaxNesting},
    };
    for (const Case& testCase : cases) {
        fBuilder chain;
        ASSERT_TRUE(
            import(chain, definitionChain(testCase.definitions, testCase.nestedPerDefinition)));
        std::unique_ptr<fClassInfo> first(chain.createInstance("D1"));
        EXPECT_EQ(chainLength(dynamic_cast<fProbePart*>(first.get())), testCase.length)
            << testCase.definitions << " definitions";
    }
}

TEST_F(fBuilderInstanceTest, ADefinitionUsingItselfGetsNoObjectThereAndOneLine) {
    ASSERT_TRUE(import(builder, "#define Self ProbePart ( Label self, Part Self )"
                                "#define A ProbePart ( Part B )"
                                "#define B ProbePart ( Part A, Label b )"));
    struct Case {
        const char* request;
        int length;
        const char* label;
        const char* line;
    };
    // The length counts the parts made before the definition comes round again: Self cannot hold
    // itself, while A holds a B whose Part A is left out. The label belongs to the requested
    // object, so A has none, and B gets its own after the refused Part call.
    const Case cases[] = {
        {"Self", 1, "self", "fBuilder: definition Self refers to itself\n"},
        {"A", 2, "", "fBuilder: definition A refers to itself\n"},
        {"B", 2, "b", "fBuilder: definition B refers to itself\n"},
    };
    for (const Case& testCase : cases) {
        testing::internal::CaptureStderr();
        std::unique_ptr<fClassInfo> object(builder.createInstance(testCase.request));
        // The comparison is with the entire captured output, so a second report of the same loop
        // would fail it.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), testCase.line);
        auto* part = dynamic_cast<fProbePart*>(object.get());
        ASSERT_NE(part, nullptr) << testCase.request;
        EXPECT_EQ(chainLength(part), testCase.length) << testCase.request;
        EXPECT_EQ(part->label, testCase.label) << testCase.request;
    }
}

TEST_F(fBuilderInstanceTest, ARequestEndsAfterItsShareOfObjects) {
    // Each level doubles: 2^21 - 1 parts unbounded.
    std::string text;
    // D0 to D19 each hold the next definition twice, and none refers back to an earlier one. The
    // nesting is just 21 deep, so it is the number of objects that has to end the request.
    for (int index = 0; index < 20; index++)
        text += "#define D" + std::to_string(index) + " ProbePart ( Part D" +
                std::to_string(index + 1) + ", Part D" + std::to_string(index + 1) + " )\n";
    text += "#define D20 ProbePart ( )";
    ASSERT_TRUE(import(builder, text));
    // The second round shows that the count starts afresh for each request. The first tree is
    // destroyed at the end of its round, so the live count covers one tree.
    for (int request = 0; request < 2; request++) {
        testing::internal::CaptureStderr();
        std::unique_ptr<fClassInfo> tree(builder.createInstance("D0"));
        // The line appears once, although many more objects are refused after the limit is
        // reached.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "fBuilder: more than 10000 objects in one request\n");
        ASSERT_NE(tree, nullptr);
        // The parts made up to the limit are kept in the tree, which is returned incomplete rather
        // than thrown away.
        EXPECT_EQ(static_cast<size_t>(fProbePart::live), fBuilder::kMaxObjectsPerRequest);
    }
}

} // namespace
