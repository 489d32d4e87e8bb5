// Tests of parsedate: exact values, agreement with Python's email.utils on real-world dates,
// the intended differences, local time and concurrent use.
#include "parsedate.h"

#include "PythonOracle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets TZ for one test and restores the previous value.
class ScopedTimeZone {
public:
    // The old value is copied before setenv(), which may invalidate the pointer getenv() returned.
    // TZ belongs to the whole process, so no other thread may be using the environment or local
    // time while an instance is created or destroyed.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ"))
            fPrevious = previous;
        setenv("TZ", zone, 1);
        // The C library keeps its own copy of the zone rules, and localtime_r() need not reread TZ
        // by itself.
        tzset();
    }
    // Restores the variable first and then calls tzset(), so that later tests convert with the old
    // zone again.
    ~ScopedTimeZone() {
        if (fPrevious)
            setenv("TZ", fPrevious->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set, which differs from TZ set to an empty string: the first is undone
    // by unsetenv(), the second by setenv().
    std::optional<std::string> fPrevious;
};

// Runs each of its tests with TZ set to UTC, so a date without a zone has one fixed answer on any
// machine. The member is built before the test body and restores TZ after it.
class ParseDateTest : public testing::Test {
protected:
    ScopedTimeZone fUtc{"UTC"};
};

// 2030-06-15 12:00:00 UTC, for the forms that take the year from now.
const time_t fixedNow = 1907755200;

// expected is in seconds since 1970 UTC, negative for earlier dates; -1 stands for rejected text.
struct ExactCase {
    const char* text;
    time_t expected;
};

// Midnight UTC on 21 Dec 2026 is 1797811200. 10:00:00 +0100 is 09:00 UTC, which adds 32400 and
// gives 1797843600; -0530 makes it 15:30 UTC, which adds 55800 and gives 1797867000.
TEST_F(ParseDateTest, GivesExactSecondsForKeyForms) {
    // The weekday is not checked against the date: 21 Dec 2026 is a Monday, yet the rows with
    // "Tue" are accepted. Second 60 counts on into the next minute, so 23:59:60 on 31 Dec 1999
    // equals midnight of 1 Jan 2000. Years 26 and 126 both mean 2026.
    const ExactCase cases[] = {
        {"Thu, 01 Jan 1970 00:00:00 +0000", 0},
        {"Tue, 19 Jan 2038 03:14:07 +0000", 2147483647},
        {"Sat, 1 Jan 2000 00:00:00 +0000", 946684800},
        {"Tue, 29 Feb 2028 12:00:00 +0000", 1835438400},
        {"Mon, 1 Jan 1900 00:00:00 +0000", -2208988800},
        {"Fri, 31 Dec 1999 23:59:60 +0000", 946684800},
        {"Tue, 21 Dec 2026 10:00:00 +0100", 1797843600},
        {"21 Dec 2026 10:00:00 -0530", 1797867000},
        {"21 Dec 2026 10:00:00 +01:00", 1797843600},
        {"21 Dec 2026 10:00:00 EST", 1797865200},
        {"Dec 21 2026 10:00:00 PDT", 1797872400},
        {"21-Dec-26 10:00 GMT", 1797847200},
        {"21 Dec 126 10:00:00 +0000", 1797847200},
        {"21 Dec 2026", 1797811200},
        {"Tue, 21 Dec 2026\r\n\t10:00:00 +0100", 1797843600},
        {"Tue, 21 Dec 2026 10:00:00 +0100 (CET (nested) comment)", 1797843600},
        {"Tue, 21 Dec 2026 10:00:00 +0100 (unclosed comment", 1797843600},
        {"(leading comment) 21 Dec 2026 10:00:00 +0000", 1797847200},
        {"Tue, 21 Dec 2026 10:00:00 +0100 (a \\) quoted paren)", 1797843600},
    };
    // Every row names its year, so the -1 passed as now does not affect the answers.
    for (const ExactCase& c : cases)
        EXPECT_EQ(parsedate(c.text, -1), c.expected) << c.text;
}

// Text that holds nothing but blanks or a comment is treated like no text at all, with -1 as the
// answer.
TEST_F(ParseDateTest, RejectsNullAndEmptyText) {
    EXPECT_EQ(parsedate(nullptr, -1), -1);
    EXPECT_EQ(parsedate("", -1), -1);
    EXPECT_EQ(parsedate(" \t\r\n", -1), -1);
    EXPECT_EQ(parsedate("(only a comment)", -1), -1);
}

// Real-world forms on which we and Python's email.utils must give the same answer; Python's
// None is our -1.
const char* const pythonAgreedDates[] = {
    "Tue, 21 Dec 2026 10:00:00 +0000",
    "Tue, 21 Dec 2026 10:00:00 +0100",
    "Mon, 1 Jun 2026 23:59:59 -0530",
    "21 Dec 2026 10:00:00 +0100",
    "Tue, 21 Dec 2026 10:00 +0100",
    "Tue, 21 Dec 26 10:00:00 +0100",
    "Sun, 21 Dec 69 10:00:00 GMT",
    "Wed, 21 Dec 68 10:00:00 GMT",
    "Tue, 21 Dec 99 10:00:00 GMT",
    "Thu, 21 Dec 00 10:00:00 GMT",
    "tue, 21 dec 2026 10:00:00 +0100",
    "TUE, 21 DEC 2026 10:00:00 +0100",
    "Tue, 21 Dec 2026 10:00:00 +0100 (CET)",
    "Tue, 21 Dec 2026 10:00:00 -0800 (PST)",
    "Tue, 21 Dec 2026 10:00:00 +0000 (Coordinated Universal Time)",
    "Tue, 21 Dec 2026 10:00:00 GMT",
    "Tue, 21 Dec 2026 10:00:00 gmt",
    "Tue, 21 Dec 2026 10:00:00 UT",
    "Tue, 21 Dec 2026 10:00:00 UTC",
    "Tue, 21 Dec 2026 10:00:00 Z",
    "Tue, 21 Dec 2026 10:00:00 EST",
    "Tue, 21 Dec 2026 10:00:00 EDT",
    "Tue, 21 Dec 2026 10:00:00 CST",
    "Tue, 21 Dec 2026 10:00:00 CDT",
    "Tue, 21 Dec 2026 10:00:00 MST",
    "Tue, 21 Dec 2026 10:00:00 MDT",
    "Tue, 21 Dec 2026 10:00:00 PST",
    "Tue, 21 Dec 2026 10:00:00 PDT",
    "Tue, 21 Dec 2026 10:00:00 -0000",
    "Tue, 21 Dec 2026 10:00:00 A",
    "Tue,  21   Dec  2026   10:00:00   +0100",
    "\tTue, 21 Dec 2026 10:00:00 +0100  ",
    "Tue,21 Dec 2026 10:00:00 +0100",
    "Tue 21 Dec 2026 10:00:00 +0100",
    "21-Dec-2026 10:00:00 +0100",
    "Tuesday, 21-Dec-26 10:00:00 GMT",
    "Dec 21 2026 10:00:00 +0100",
    "Dec 21, 2026 10:00:00 +0100",
    "Tue, 21 Dec 2026, 10:00:00 +0100",
    "Tue Dec 21 10:00:00 2026",
    "Tue, 21 Dec 2026 10:00:00",
    "Tue, 21 December 2026 10:00:00 +0100",
    "Sat, 21 february 2026 10:00:00 +0100",
    "Tues, 21 Dec 2026 10:00:00 +0000",
    "Tue, 21 Dec 2026 10:00:00 CET",
    "Tue, 21 Dec 2026 10:00:00 +0100 CET",
    "Tue, 21 Dec 2026 10:00:00 EST -0500",
    "Tue, 21 Dec 2026 10:00:00+0100",
    "Tue, 21 Dec 2026 10:00:00-0500",
    "Tue, 21 Dec 2026 10.00.00 +0100",
    "Tue, 29 Feb 2028 12:00:00 +0000",
    "Sat, 1 Jan 2000 00:00:00 +0000",
    "Thu, 01 Jan 1970 00:00:00 +0000",
    "Tue, 19 Jan 2038 03:14:07 +0000",
    "Tue, 19 Jan 2038 03:14:08 +0000",
    "Fri, 13 Mar 2026 04:05:06 +1245",
    "Mon, 2 Feb 2026 9:05:07 +0000",
    "Fri, 31 Dec 1999 23:59:60 +0000",
    "Mon, 1 Jan 1900 00:00:00 +0000",
    "Tue, 21 Dec 2026 10:00:00 foo",
    "",
    "garbage",
    "   ",
    "21 Foo 2026 10:00:00 +0000",
    "Tue, 21 Dec 2026 10:00:xx +0000",
    "Tue, 21 Dec 2026 1000 +0000",
    "21 13 2026 10:00:00 +0000",
    "21 Dec 20260 10:00:00 +0000",
    "Tue, 21 Dec 2026 10:00:00.123 +0000",
    "2026-12-21 10:00:00",
    "12/21/2026 10:00:00",
    "Dec 21 2026 foo",
};

// Prints one line for each input line, also when Python raises an exception, so that answers and
// dates stay in step. Latin-1 maps every byte to a character, so decoding cannot fail. The [:-1]
// drops only the empty piece behind the last newline; an empty date in the middle keeps its line.
const char* const pythonOracleScript = R"(
import sys, email.utils
for line in sys.stdin.buffer.read().decode('latin-1').split('\n')[:-1]:
    try:
        parsed = email.utils.parsedate_tz(line)
        print('None' if parsed is None else email.utils.mktime_tz(parsed))
    except Exception:
        print('None')
)";

// All dates go to a single Python run and the answers are matched by position. Python takes a
// missing zone as UTC and parsedate takes it as local time, so rows without a zone agree only
// because the fixture sets TZ to UTC.
TEST_F(ParseDateTest, AgreesWithPythonEmailUtilsOnRealWorldDates) {
    std::string input;
    // The newline separates the dates, so a row of the table must not contain one. The folded date
    // with "\r\n" is therefore checked in the exact cases instead.
    for (const char* text : pythonAgreedDates)
        input += std::string(text) + "\n";
    bool ok = false;
    std::string output = testing_support::runPython(pythonOracleScript, input, ok);
    ASSERT_TRUE(ok) << "Python could not run";

    std::istringstream answers(output);
    std::string answer;
    for (const char* text : pythonAgreedDates) {
        // Stops at the first missing answer, as the later rows would have nothing to compare with.
        ASSERT_TRUE(std::getline(answers, answer)) << "no answer for " << text;
        time_t expected = answer == "None" ? -1 : time_t(std::stoll(answer));
        EXPECT_EQ(parsedate(text, fixedNow), expected) << '"' << text << '"';
    }
}

// reason is printed when a row fails and tells how Python's answer differs or which rule applies.
struct DeviationCase {
    const char* text;
    time_t expected;
    const char* reason;
};

// Rows without a year take 2030 from fixedNow: "Dec 21 10:00:00" is 1924041600 for midnight plus
// 36000. A zone without a time shifts midnight, so +0100 gives 1797811200 - 3600 = 1797807600.
// Fields out of range are rejected instead of being carried into the next unit.
TEST_F(ParseDateTest, DiffersFromPythonOnlyWhereIntended) {
    const DeviationCase cases[] = {
        {"21 Dec 2026", 1797811200, "a missing time is midnight; Python needs a time"},
        {"Tue, 21 Dec 2026 +0100", 1797807600, "a zone without a time applies to midnight"},
        {"Dec 21 10:00:00", 1924077600, "a missing year is the year of now"},
        {"Tue, 21 Dec", 1924041600, "a missing year is the year of now"},
        {"32 Dec 2026 10:00:00 +0000", -1, "Python rolls a 32nd day over into January"},
        {"0 Dec 2026 10:00:00 +0000", -1, "Python rolls day 0 back into November"},
        {"30 Feb 2026 10:00:00 +0000", -1, "Python rolls February 30 over into March"},
        {"29 Feb 2100 10:00:00 +0000", -1, "2100 is no leap year"},
        {"21 Dec 2026 25:00:00 +0000", -1, "Python rolls hour 25 over into the next day"},
        {"21 Dec 2026 24:00:00 +0000", -1, "Python rolls hour 24 over into the next day"},
        {"21 Dec 2026 10:60:00 +0000", -1, "Python rolls minute 60 over"},
        {"21 Dec 2026 10:00:61 +0000", -1, "only 60 is a leap second"},
        {"21 Dec 2026 10:00:00 +0160", -1, "a zone has at most 59 minutes"},
        {"21 Dec 2026 10:00:00 +100", -1, "a numeric zone has four digits; Python takes one hour"},
        {"21 Dec 2026 10:00:00 +01:00", 1797843600, "Python cannot read +01:00 and takes UTC"},
        {"21 Dec 126 10:00:00 +0000", 1797847200, "RFC 2822 adds 1900; Python keeps year 126"},
        {"21 Sept 2026 10:00:00 +0000", 1789984800, "Python knows no \"Sept\""},
        {"Thursday 21 Dec 2026 10:00:00 +0000", 1797847200, "Python needs a comma here"},
        {"Tue, 21 Dec 2026 10:00:00Z", 1797847200, "Python cannot split a name from the time"},
        {"21 Dec 2026 10:00:00 +0100 +0200", -1, "Python ignores everything after 5 words"},
        {"foo, 21 Dec 2026 10:00:00 +0000", -1, "Python drops any first word with a comma"},
    };
    for (const DeviationCase& c : cases)
        EXPECT_EQ(parsedate(c.text, fixedNow), c.expected) << '"' << c.text << "\": " << c.reason;
}

// Mangled real-world dates: each answer is -1 or a time within the years that can be written.
TEST_F(ParseDateTest, MangledDatesGiveMinusOneOrAPlausibleTime) {
    const time_t earliest = -62167219200 - 86400; // before year 0, with a day for zones
    const time_t latest = 253402300800 + 86400;   // after year 9999
    // The fixed seed makes mt19937 give the same sequence on each run, so a failing text can be
    // reproduced.
    std::mt19937 random(822);
    const size_t rows = sizeof pythonAgreedDates / sizeof pythonAgreedDates[0];
    for (int round = 0; round < 20000; round++) {
        std::string text = pythonAgreedDates[random() % rows];
        // One to four edits, each an insertion, a removal or an overwrite of one byte.
        for (int edits = 1 + random() % 4; edits > 0; edits--) {
            // The range is 1 to 255: a zero byte would end the text early, because parsedate gets
            // it as a C string.
            char byte = char(1 + random() % 255);
            // The modulo needs a size above zero. Position 0 is valid for inserting into an empty
            // string, while the other two edits skip an empty text.
            size_t at = text.empty() ? 0 : random() % text.size();
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, byte);
                break;
            case 1:
                if (!text.empty())
                    text.erase(at, 1);
                break;
            default:
                if (!text.empty())
                    text[at] = byte;
                break;
            }
        }
        time_t result = parsedate(text.c_str(), fixedNow);
        // Only the range is checked, since an edit may well leave a valid but different date.
        if (result != -1) {
            EXPECT_GE(result, earliest) << '"' << text << '"';
            EXPECT_LE(result, latest) << '"' << text << '"';
        }
    }
}

// Compares the short form with the same date and the year written out, so no fixed answer is
// needed. The year is taken in UTC, which matches the local year under this fixture.
TEST_F(ParseDateTest, MissingYearComesFromCurrentTimeWhenNowIsMinusOne) {
    time_t current = time(nullptr);
    struct tm today;
    ASSERT_NE(gmtime_r(&current, &today), nullptr);
    // tm_year counts from 1900. 1 January exists in every year, unlike 29 February.
    std::string text = "1 Jan " + std::to_string(today.tm_year + 1900);
    EXPECT_EQ(parsedate("1 Jan", -1), parsedate(text.c_str(), -1));
}

// Uses plain TEST because it sets a zone of its own. The sign in a POSIX TZ string is reversed:
// CET-1 lies one hour east of UTC. Summer time runs from the last Sunday of March to the last
// Sunday of October, so 10:00 is 09:00 UTC in December and 08:00 UTC in June. A missing year also
// follows the local date: 23:30 UTC on 31 Dec 2026 is 00:30 on 1 Jan 2027 here, so the last check
// expects a date in 2027.
TEST(ParseDateLocalTest, DateWithoutZoneIsLocalTime) {
    ScopedTimeZone central("CET-1CEST,M3.5.0,M10.5.0/3");
    const ExactCase cases[] = {
        {"21 Dec 2026 10:00:00", 1797843600},       // +0100 in winter
        {"21 Jun 2026 10:00:00", 1782028800},       // +0200 in summer
        {"21 Jun 2026 10:00:00 +0000", 1782036000}, // a zone overrides TZ
        {"21 Jun 2026 10:00:00 CET", 1782036000},   // an unknown name is UTC, whatever TZ says
    };
    for (const ExactCase& c : cases)
        EXPECT_EQ(parsedate(c.text, -1), c.expected) << c.text;

    // 2026-12-31 23:30 UTC is already 2027 in this zone.
    EXPECT_EQ(parsedate("Dec 21 10:00:00", 1798759800), 1829379600);
}

// Mixes accepted, rejected and yearless dates, so state shared between calls would show up as a
// wrong answer in another thread. Eight threads make 2000 rounds over four rows, 64000 calls in
// all.
TEST_F(ParseDateTest, GivesSameAnswersFromManyThreadsAtOnce) {
    const ExactCase cases[] = {
        {"Tue, 21 Dec 2026 10:00:00 +0100 (CET)", 1797843600},
        {"Tue Dec 21 10:00:00 2026", 1797847200},
        {"32 Dec 2026 10:00:00 +0000", -1},
        {"Dec 21 10:00:00", 1924077600},
    };
    std::vector<std::thread> threads;
    // One counter for each thread, sized before the threads start and not resized afterwards. Each
    // thread writes only its own element, so no lock is needed.
    std::vector<int> mismatches(8, 0);
    for (size_t t = 0; t < mismatches.size(); t++) {
        // t is copied because the loop changes it; the two references stay valid until the joins
        // below.
        threads.emplace_back([&cases, &mismatches, t] {
            for (int round = 0; round < 2000; round++)
                for (const ExactCase& c : cases)
                    if (parsedate(c.text, fixedNow) != c.expected)
                        mismatches[t]++;
        });
    }
    // The counters may be read only after every thread has ended.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
}

} // namespace
