// Description files: which inputs import, the parse trees they leave, and the limit on
// nesting.
#include <string>

#include <gtest/gtest.h>

#include "BuilderTestSupport.h"

using builder_testing::dump;
using builder_testing::import;

namespace {

// One input with the result of importing it and the definitions left behind. The trees are
// compared for failing inputs too, since a failed import can still leave definitions.
struct GrammarCase {
    const char* label;
    std::string text;
    bool imports;
    std::string trees; // every definition afterwards, as dump gives them
};

// Where the input ends decides the result. Before the opener, an unfinished definition is dropped
// and the import succeeds; after it, the import fails but the definition stays with the calls
// completed so far. So "( M 1, N 2" leaves M 1, ended by its comma, and loses N 2. A failure
// inside a nested object discards the whole outer call that holds it.
const GrammarCase grammarCases[] = {
    {"nothing", "", true, ""},
    {"comments and stray words", "// a comment\nstray words ( ) , \"#definex\"\n", true, ""},
    {"one definition", "#define Main Window ( Title \"Main window\", Weights 2 )", true,
     "Main: Window( Title Main window, Weights 2)\n"},
    {"the keyword in any case", "#DEFINE A X ( M 1 ) #Define B Y { }", true,
     "A: X( M 1)\nB: Y( )\n"},
    {"a quoted keyword", "\"#define\" A X ( )", true, "A: X( )\n"},
    {"the keyword glued to a word", "#defineA X ( )", true, ""},
    {"a wrong opener", "#define A X M 1 )", false, ""},
    {"a closer as opener", "#define A X ) M 1 )", false, ""},
    {"the end after the name", "#define A", true, ""},
    {"the end after the class", "#define A X", true, ""},
    {"the end after the opener", "#define A X (", false, "A: X( )\n"},
    {"the end inside a call", "#define A X ( M 1, N 2", false, "A: X( M 1)\n"},
    {"an opener closed by a brace", "#define A X ( M 1 }", true, "A: X( M 1)\n"},
    {"a brace closed by a parenthesis", "#define A X { M 1 )", true, "A: X( M 1)\n"},
    {"calls without arguments", "#define A X ( M, N )", true, "A: X( M, N)\n"},
    {"empty calls", "#define A X ( , , M 1 ,, )", true, "A: X( M 1)\n"},
    {"a quoted separator", "#define A X ( M \",\" N )", true, "A: X( M, N)\n"},
    {"an opener as method name", "#define A X ( ( 1 )", true, "A: X( ( 1)\n"},
    {"a nested object", "#define A X ( M B ( N 1 ) c, O )", true, "A: X( M B( N 1) c, O)\n"},
    {"two nested objects", "#define A X ( M B ( ) C { N } )", true, "A: X( M B( ) C( N))\n"},
    {"an opener after the method name", "#define A X ( M ( N 1 ) )", false, "A: X( )\n"},
    {"an opener after a nested object", "#define A X ( P 1, M B ( ) ( ) )", false, "A: X( P 1)\n"},
    {"failing inside a nested object", "#define A X ( P 1, M B ( N ( ) ) )", false, "A: X( P 1)\n"},
    {"definitions before a failure stay", "#define A X ( M 1 ) #define B Y Z #define C W ( )",
     false, "A: X( M 1)\n"},
    {"a word glued to a comment", "#define A X ( M a// )", true, "A: X( M a//)\n"},
    {"quoted escapes in arguments", R"(#define A X ( M "a\"" "\z" ))", true, "A: X( M a\" z)\n"},
};

TEST(fBuilderGrammarTest, InputsImportOrFailAsTheGrammarSays) {
    for (const GrammarCase& testCase : grammarCases) {
        // A new builder for each case, because imports add to the definitions already there.
        fBuilder builder;
        EXPECT_EQ(import(builder, testCase.text), testCase.imports) << testCase.label;
        EXPECT_EQ(dump(builder), testCase.trees) << testCase.label;
    }
}

TEST(fBuilderGrammarTest, ImportsAppendAndTheFirstDefinitionOfANameIsFound) {
    fBuilder builder;
    ASSERT_TRUE(import(builder, "#define A X ( M 1 ) #define A Y ( )"));
    // This import fails at the unclosed body, yet B and the second A are added. The second A is
    // empty because its call O 3 was not ended by a comma or a closer.
    ASSERT_FALSE(import(builder, "#define B Z ( N 2 ) #define A W ( O 3"));
    EXPECT_EQ(dump(builder), "A: X( M 1)\nA: Y( )\nB: Z( N 2)\nA: W( )\n");
    ASSERT_NE(builder.findArgument("A"), nullptr);
    // Two definitions are called A at this point, of classes X, Y and W in turn counting the
    // failed import's; the search goes by file order and stops at X.
    EXPECT_STREQ(builder.findArgument("A")->getName(), "X");
    // Names are matched by exact case, unlike the #define keyword.
    EXPECT_EQ(builder.findArgument("a"), nullptr);
    EXPECT_EQ(builder.findArgument(nullptr), nullptr);
    // The dump above shows four definitions, at indexes 0 to 3, so 4 is the first index past the
    // end.
    EXPECT_EQ(builder.getDefinitionName(4), nullptr);
    EXPECT_EQ(builder.getDefinition(4), nullptr);
}

TEST(fBuilderGrammarTest, APlainWordNamingADefinitionPrintsThatDefinition) {
    fBuilder builder;
    ASSERT_TRUE(import(builder, "#define A X ( M B ) #define B Y ( N 1 )"
                                "#define C Z ( P C, Q D ) #define D W ( R C )"));
    // C and D name each other. Printing C expands D inside it, but the C found within D stays a
    // plain word because C is already being printed; this is what ends the output.
    EXPECT_EQ(dump(builder), "A: X( M Y( N 1))\nB: Y( N 1)\n"
                             "C: Z( P C, Q W( R C))\nD: W( R Z( P C, Q D))\n");
}

// Bodies nested depth deep: a definition whose call holds a nested object, which holds
// another, and so on.
std::string nestedBodies(int depth) {
    // The definition's own body counts as level one: depth 1 gives an empty body, and depth 3
    // gives "#define Deep X ( M X ( M X ( ) ) )".
    std::string text = "#define Deep X (";
    for (int level = 1; level < depth; level++)
        text += " M X (";
    for (int level = 0; level < depth; level++)
        text += " )";
    return text;
}

TEST(fBuilderGrammarTest, BodiesNestUpToTheLimit) {
    fBuilder deepest;
    // kMaxNesting itself is still allowed; one level more makes the import fail.
    EXPECT_TRUE(import(deepest, nestedBodies(fBuilder::kMaxNesting)));
    fBuilder tooDeep;
    EXPECT_FALSE(import(tooDeep, nestedBodies(fBuilder::kMaxNesting + 1)));
    fBuilder farTooDeep;
    // A depth far beyond the limit must be refused at the limit too, not followed down until the
    // stack runs out.
    EXPECT_FALSE(import(farTooDeep, nestedBodies(100000)));
    // The failure unwinds every level, so the builder reads on normally.
    EXPECT_TRUE(import(tooDeep, "#define After X ( )"));
    EXPECT_NE(tooDeep.findArgument("After"), nullptr);
}

TEST(fBuilderGrammarTest, AFileThatCannotBeOpenedDoesNotImport) {
    fBuilder builder;
    EXPECT_FALSE(builder.importGUIDescription("/nonexistent/folder/file_gui"));
    // A null argument fits both overloads, so the casts choose the path and the stream version in
    // turn.
    EXPECT_FALSE(builder.importGUIDescription(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(builder.importGUIDescription(static_cast<BDataIO*>(nullptr)));
    EXPECT_EQ(builder.getDefinitionCount(), 0u);
}

} // namespace
