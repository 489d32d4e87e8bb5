// Tests of the MAIL and RCPT path rules.
#include "MailPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds each argument to the parser together with the keyword it should carry, then checks two
// things: whether it was taken, and what the output string holds afterwards.
TEST(MailPathTest, TakesThePathBetweenTheOnlyBrackets) {
    struct PathCase {
        const char* argument;
        bool allowEmpty;
        const char* path; // NULL: refused
    };
    // These two pin the length limit from both sides: a path of 256 characters is taken whole, one
    // of 257 is refused rather than cut short.
    const std::string longest(256, 'a');
    const std::string tooLong(257, 'a');
    const std::string atLongest = "To:<" + longest + ">";
    const std::string overLongest = "To:<" + tooLong + ">";
    const PathCase cases[] = {
        {"To:<u@example.com>", false, "u@example.com"},
        {"to:<u@example.com>", false, "u@example.com"},
        {"TO: <u@example.com>", false, "u@example.com"},
        {"To:Someone <u@example.com>", false, "u@example.com"},
        {"To:<u@example.com> NOTIFY=NEVER ORCPT=x", false, "u@example.com"},
        {"To:<u@example.com>x", false, nullptr},
        {"To:<>", false, nullptr},
        {"From:<>", true, ""},
        {"From:<> SIZE=12", true, ""},
        {"To:u@example.com", false, nullptr},
        {"To:<u@example.com", false, nullptr},
        {"To:u@example.com>", false, nullptr},
        {"To:>u@example.com<", false, nullptr},
        {"To:<v@evil.org(@example.com>", false, nullptr},
        {"To:<v@evil.org,x@example.com>", false, nullptr},
        {"To:<v@evil.org>@example.com>", false, nullptr},
        {"To:<<v@evil.org>", false, nullptr},
        {"To:<\"a b\"@example.com>", false, nullptr},
        {"To:<a\\b@example.com>", false, nullptr},
        {"To:<a b@example.com>", false, nullptr},
        {"To:<a\tb@example.com>", false, nullptr},
        {"To:<a\x7f@example.com>", false, nullptr},
        {"To:<a)@example.com>", false, nullptr},
        {"To<u@example.com>", false, nullptr},
        {"To", false, nullptr},
        {atLongest.c_str(), false, longest.c_str()},
        {overLongest.c_str(), false, nullptr},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.argument);
        // Filled beforehand so that a refusal which still writes to the output shows up: a refused
        // argument must leave "untouched" in place.
        std::string path = "untouched";
        // The match is case-sensitive, so a MAIL argument in the table has to begin with "From";
        // "from:<>" would be parsed against "To:" and refused.
        const char* keyword = std::string(c.argument).rfind("From", 0) == 0 ? "From:" : "To:";
        const bool parsed = MailPath::parse(c.argument, keyword, c.allowEmpty, &path);
        EXPECT_EQ(parsed, c.path != nullptr);
        EXPECT_EQ(path, c.path != nullptr ? c.path : "untouched");
    }
    std::string path;
    // A null argument is refused even though empty paths are allowed here.
    EXPECT_FALSE(MailPath::parse(nullptr, "To:", true, &path));
}

} // namespace
