// The calling convention of script methods, on a base and a derived class with a table each,
// and the class information every class answers.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "BList.h"
#include "ProbeClasses.h"
#include "fArgument.h"
#include "fReturnValue.h"

namespace {

// The arguments of one call, owned.
class Arguments {
public:
    // The arguments are stored in the order written, which is the order a method reads them in.
    Arguments(std::initializer_list<const char*> texts) {
        for (const char* text : texts)
            add(std::make_unique<fArgument>(text));
    }
    void add(std::unique_ptr<fArgument> argument) {
        // The bare pointer is taken before the move on the next line, which leaves argument null.
        // The object stays at its address when the vector grows, so the pointer in the list stays
        // good.
        list.AddItem(argument.get());
        owned.push_back(std::move(argument));
    }
    // Gives a test access to an argument after the call, to see whether it was converted.
    fArgument& operator[](size_t index) { return *owned[index]; }
    const BList& get() const { return list; }

private:
    // Refers to the arguments without owning them. The vector below deletes them, so the list must
    // not be used after this object is gone.
    BList list;
    std::vector<std::unique_ptr<fArgument>> owned;
};

// Both classes have a method called Value, and the number of arguments decides between them. A
// one-argument call on the derived class still finds the base's form.
TEST(fScriptMethodTest, AMethodMatchesByNameAndExactArgumentCount) {
    struct Case {
        const char* method;
        std::initializer_list<const char*> arguments;
        bool valid;
        long value; // what the probe holds afterwards
    };
    const Case cases[] = {
        {"Value", {"5"}, true, 5},            // the base's one-argument form
        {"Value", {"1", "2"}, true, 1002},    // the derived two-argument form
        {"Value", {"1", "2", "3"}, false, 0}, // no form with three
        {"Value", {}, false, 0},              //
        {"value", {"5"}, false, 0},           // names are case-sensitive
        {"Unknown", {"5"}, false, 0},         //
        {"Answer", {}, true, 0},              // found in the base
    };
    for (const Case& testCase : cases) {
        // A new probe for each case lets the counter be compared with exactly 1 or 0 and the value
        // with 0 after a refused call.
        fProbeDerived probe;
        Arguments arguments(testCase.arguments);
        fReturnValue result = probe.doMethod(testCase.method, arguments.get());
        EXPECT_EQ(result.getValid(), testCase.valid) << testCase.method;
        EXPECT_EQ(probe.value, testCase.value) << testCase.method;
        // A refused call must not run the operation at all, which an unchanged value alone would
        // not prove.
        EXPECT_EQ(probe.operations, testCase.valid ? 1 : 0) << testCase.method;
    }
}

// The name must be tested for null before it is compared with the names in the tables.
TEST(fScriptMethodTest, ANullNameIsInvalid) {
    fProbeDerived probe;
    Arguments none({});
    EXPECT_FALSE(probe.doMethod(nullptr, none.get()).getValid());
    EXPECT_EQ(probe.operations, 0);
}

// An argument's validity reflects its last conversion. The second one is first read as a text,
// which succeeds. It would turn invalid if Pair went on to read "x" as a number after failing on
// "abc", so its staying valid proves that the call stopped at the first.
TEST(fScriptMethodTest, TheFirstInvalidArgumentEndsTheCall) {
    fProbeDerived probe;
    Arguments arguments({"abc", "x"});
    // Converted as a text, the second argument is valid; as a number it would not be.
    ASSERT_NE(static_cast<const char*>(arguments[1]), nullptr);
    ASSERT_TRUE(arguments[1].isValid());

    EXPECT_FALSE(probe.doMethod("Pair", arguments.get()).getValid());
    EXPECT_FALSE(arguments[0].isValid());
    EXPECT_TRUE(arguments[1].isValid()) << "the second argument was converted";
    EXPECT_EQ(probe.operations, 0);
    EXPECT_EQ(probe.first, 0);
    EXPECT_EQ(probe.second, 0);

    // Both texts are numbers, so the same method runs and stores them in their order.
    Arguments good({"2.5", "-1"});
    EXPECT_TRUE(probe.doMethod("Pair", good.get()).getValid());
    EXPECT_EQ(probe.first, 2.5);
    EXPECT_EQ(probe.second, -1);
}

TEST(fScriptMethodTest, TheResultIsValidBeforeTheOperationRunsAndCarriesItsValue) {
    fProbeDerived probe;
    // The word is accepted in capitals, so reading a truth value ignores case here, unlike the
    // matching of method names.
    Arguments flag({"TRUE"});
    EXPECT_TRUE(probe.doMethod("Flag", flag.get()).getValid());
    // Recorded by the probe inside the operation: the result was already marked valid when the
    // operation began, so an operation can still change that mark.
    EXPECT_TRUE(probe.resultValidInOperation);
    EXPECT_TRUE(probe.flag);

    Arguments none({});
    fReturnValue answer = probe.doMethod("Answer", none.get());
    EXPECT_TRUE(answer.getValid());
    EXPECT_EQ(static_cast<long>(answer), 42);
}

TEST(fScriptMethodTest, ObjectArgumentsMustBeOfTheNamedClass) {
    fProbeDerived probe;
    auto* part = new fProbePart;
    // This is an object of the same family and not null, so it is the class check that has to
    // refuse it.
    fProbeDerived wrongClass;
    struct Case {
        const char* label;
        fArgument* argument;
        bool valid;
    };
    // The cast makes the null an object argument and not a null text. The last one is a text that
    // spells the class name, which does not make it an object.
    fArgument ofPart(part), ofWrongClass(&wrongClass), ofNull(static_cast<fClassInfo*>(nullptr)),
        ofText("fProbePart");
    const Case cases[] = {
        {"another class", &ofWrongClass, false},
        {"null", &ofNull, false},
        {"a text", &ofText, false},
        {"the class", &ofPart, true},
    };
    for (const Case& testCase : cases) {
        BList arguments;
        arguments.AddItem(testCase.argument);
        EXPECT_EQ(probe.doMethod("Part", arguments).getValid(), testCase.valid) << testCase.label;
    }
    // The accepted argument comes last in the table, and the probe must now hold that very object.
    EXPECT_EQ(probe.part.get(), part);

    // A parameter open to any object takes null too.
    BList arguments;
    // The same null argument that Part refused above is accepted by Keep.
    arguments.AddItem(&ofNull);
    EXPECT_TRUE(probe.doMethod("Keep", arguments).getValid());
}

// isOfClass compares with the object's own class alone, while isOfType also accepts its bases up
// to fClassInfo. Both are case-sensitive or null-proof as the lines below require, answering false
// for null.
TEST(fScriptMethodTest, ClassInformationClimbsTheChain) {
    fProbeDerived probe;
    EXPECT_STREQ(probe.getClassName(), "fProbeDerived");
    EXPECT_STREQ(probe.getBaseClassName(), "fProbeBase");
    EXPECT_TRUE(probe.isOfClass("fProbeDerived"));
    EXPECT_FALSE(probe.isOfClass("fProbeBase"));
    EXPECT_FALSE(probe.isOfClass("fprobederived"));
    EXPECT_FALSE(probe.isOfClass(nullptr));
    for (const char* type : {"fProbeDerived", "fProbeBase", "fClassInfo"})
        EXPECT_TRUE(probe.isOfType(type)) << type;
    EXPECT_FALSE(probe.isOfType("fProbePart"));
    EXPECT_FALSE(probe.isOfType(nullptr));

    // The new object belongs to the caller, so it goes into a unique_ptr. It has the derived class
    // although it is held through the root type.
    std::unique_ptr<fClassInfo> clone(probe.createInstance());
    EXPECT_STREQ(clone->getClassName(), "fProbeDerived");

    fProbeBase base;
    EXPECT_STREQ(base.getBaseClassName(), "fClassInfo");
    // Naming the class in the call bypasses the virtual override and asks the root itself. It has
    // no base, so the chain ends with null.
    EXPECT_EQ(static_cast<const fClassInfo&>(base).fClassInfo::getBaseClassName(), nullptr);
    EXPECT_STREQ(base.fClassInfo::getClassName(), "fClassInfo");
}

TEST(fScriptMethodTest, ReturnValuesReadTheStoredBytes) {
    EXPECT_FALSE(fReturnValue().getValid());
    // A value that was not set still reads as zero, not as leftover memory.
    EXPECT_EQ(static_cast<long>(fReturnValue()), 0);

    fReturnValue value(-2);
    EXPECT_TRUE(value.getValid());
    EXPECT_EQ(static_cast<int>(value), -2);
    value = 2.5;
    EXPECT_EQ(static_cast<double>(value), 2.5);
    // Eight different bytes, so each narrower read below shows which part of the storage it takes:
    // the lowest byte is 0x88 and the lowest two are 0x7788.
    value = 0x1122334455667788ull;
    EXPECT_EQ(static_cast<unsigned long long>(value), 0x1122334455667788ull);
    // The low bytes come first on this machine.
    EXPECT_EQ(static_cast<unsigned char>(value), 0x88);
    EXPECT_EQ(static_cast<unsigned short>(value), 0x7788);
    value = true;
    EXPECT_TRUE(static_cast<bool>(value));
    char text[] = "text";
    value = text;
    // The address is compared, so the text is stored as a pointer and must outlive the value.
    EXPECT_EQ(static_cast<char*>(value), text);
    // Clearing the mark does not clear the stored bytes: the pointer can still be read.
    value.setValid(false);
    EXPECT_FALSE(value.getValid());
    EXPECT_EQ(static_cast<char*>(value), text);
}

} // namespace
