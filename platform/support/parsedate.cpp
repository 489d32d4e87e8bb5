// Reads the dates found in mail and news headers: RFC 822 / 2822 forms and the sloppy variants
// that mail clients write, without the process locale and without shared state.
#include "parsedate.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

const char* const monthNames[] = {"january",   "february", "march",    "april",
                                  "may",       "june",     "july",     "august",
                                  "september", "october",  "november", "december"};
const char* const dayNames[] = {"monday", "tuesday",  "wednesday", "thursday",
                                "friday", "saturday", "sunday"};

constexpr int minutesPerHour = 60;

struct NamedZone {
    const char* name;
    int minutes;
};

// Military letters other than Z are left out on purpose: RFC 822 gave them the wrong signs, so
// like any other unknown name they count as an unknown zone (UTC, "-0000").
const NamedZone namedZones[] = {
    {"ut", 0},
    {"utc", 0},
    {"gmt", 0},
    {"z", 0},
    {"ast", -4 * minutesPerHour},
    {"adt", -3 * minutesPerHour},
    {"est", -5 * minutesPerHour},
    {"edt", -4 * minutesPerHour},
    {"cst", -6 * minutesPerHour},
    {"cdt", -5 * minutesPerHour},
    {"mst", -7 * minutesPerHour},
    {"mdt", -6 * minutesPerHour},
    {"pst", -8 * minutesPerHour},
    {"pdt", -7 * minutesPerHour},
};

constexpr int monthCount = sizeof monthNames / sizeof monthNames[0];
constexpr int dayCount = sizeof dayNames / sizeof dayNames[0];
constexpr int secondsPerMinute = 60;
constexpr int secondsPerHour = minutesPerHour * secondsPerMinute;
constexpr int64_t secondsPerDay = 24 * secondsPerHour;
// struct tm counts years from this one.
constexpr int tmYearBase = 1900;
// Two-digit years above this are of the 1900s, the others of the 2000s; three digits count from
// 1900.
constexpr int lastTwoDigitYearOf1900s = 68;
constexpr int centuryOf2000s = 2000;

// The longest name an unknown zone may have; longer words are garbage.
const size_t maxUnknownZoneLength = 5;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char toLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool allOf(std::string_view text, bool (*test)(char)) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!test(c))
            return false;
    return true;
}

// A word names an entry when it is at least three letters of it ("Dec", "Sept", "Thurs").
int prefixIndex(std::string_view lowerWord, const char* const* names, int count) {
    if (lowerWord.size() < 3)
        return -1;
    for (int i = 0; i < count; i++) {
        std::string_view name(names[i]);
        if (name.substr(0, lowerWord.size()) == lowerWord)
            return i;
    }
    return -1;
}

// Days since 1970-01-01 in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

// Copies text with every comment, nested ones included, turned into a blank. An unclosed
// comment runs to the end.
std::string withoutComments(const char* text) {
    std::string result;
    int depth = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (depth > 0) {
            if (*p == '\\' && p[1] != '\0')
                p++;
            else if (*p == '(')
                depth++;
            else if (*p == ')')
                depth--;
            continue;
        }
        if (*p == '(') {
            depth = 1;
            result += ' ';
        } else {
            result += *p;
        }
    }
    return result;
}

class DateReader {
public:
    bool readField(std::string_view field);
    time_t result(time_t now) const;

private:
    bool readNumber(std::string_view digits);
    bool readWord(std::string_view word);
    bool readTime(std::string_view field);
    bool readNumericZone(std::string_view field);
    int fullYear(time_t now) const;

    int fDay = -1;
    int fMonth = -1; // 1..12
    int fYear = -1;
    int fYearDigits = 0;
    int fHour = -1;
    int fMinute = 0;
    int fSecond = 0;
    bool fHasZone = false;
    bool fZoneIsNumeric = false;
    int fZoneMinutes = 0;
};

bool DateReader::readField(std::string_view field) {
    if (field.empty())
        return true;
    if (field[0] == '+' || field[0] == '-')
        return readNumericZone(field);
    if (field.find(':') != std::string_view::npos ||
        (isDigit(field[0]) && field.find('.') != std::string_view::npos))
        return readTime(field);
    if (field.find('-') != std::string_view::npos) {
        // "21-Dec-2026": each part is read on its own.
        while (true) {
            size_t dash = field.find('-');
            std::string_view part = field.substr(0, dash);
            if (part.empty() || !readField(part))
                return false;
            if (dash == std::string_view::npos)
                return true;
            field.remove_prefix(dash + 1);
        }
    }
    if (allOf(field, isDigit))
        return readNumber(field);
    if (allOf(field, isAlpha))
        return readWord(field);
    return false;
}

bool DateReader::readNumber(std::string_view digits) {
    if (digits.size() > 4)
        return false;
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    if (digits.size() <= 2 && fDay < 0) {
        fDay = value;
        return true;
    }
    if (fYear >= 0)
        return false;
    fYear = value;
    fYearDigits = int(digits.size());
    return true;
}

bool DateReader::readWord(std::string_view word) {
    std::string lower;
    for (char c : word)
        lower += toLower(c);

    int month = prefixIndex(lower, monthNames, monthCount);
    if (month >= 0) {
        if (fMonth >= 0)
            return false;
        fMonth = month + 1;
        return true;
    }
    if (prefixIndex(lower, dayNames, dayCount) >= 0)
        return true;
    // Once the zone is known, a word behind it ("+0100 CET") only describes it.
    if (fHasZone)
        return true;
    for (const NamedZone& zone : namedZones) {
        if (lower == zone.name) {
            fHasZone = true;
            fZoneMinutes = zone.minutes;
            return true;
        }
    }
    // An unknown zone name behind the time means UTC with the local zone unknown.
    if (fHour >= 0 && lower.size() <= maxUnknownZoneLength) {
        fHasZone = true;
        fZoneMinutes = 0;
        return true;
    }
    return false;
}

// Reads one or two digits at position; -1 when there are none or more than two.
int readSmallNumber(std::string_view field, size_t& position) {
    int value = 0;
    size_t start = position;
    while (position < field.size() && isDigit(field[position]) && position - start < 3)
        value = value * 10 + (field[position++] - '0');
    size_t count = position - start;
    return count >= 1 && count <= 2 ? value : -1;
}

// "10:00", "10:00:00", "10.00.00", optionally with a zone attached ("10:00:00+0100").
bool DateReader::readTime(std::string_view field) {
    if (fHour >= 0)
        return false;
    size_t position = 0;
    int hour = readSmallNumber(field, position);
    if (hour < 0 || position >= field.size() || (field[position] != ':' && field[position] != '.'))
        return false;
    char separator = field[position++];
    int minute = readSmallNumber(field, position);
    if (minute < 0)
        return false;
    int second = 0;
    if (position < field.size() && field[position] == separator) {
        position++;
        second = readSmallNumber(field, position);
        if (second < 0)
            return false;
    }
    // 60 is a leap second; it counts as the first second of the next minute.
    if (hour > 23 || minute > 59 || second > 60)
        return false;
    fHour = hour;
    fMinute = minute;
    fSecond = second;

    std::string_view rest = field.substr(position);
    if (rest.empty())
        return true;
    if (rest[0] == '+' || rest[0] == '-')
        return readNumericZone(rest);
    return allOf(rest, isAlpha) && readWord(rest);
}

// "+0100", "-0530" and "+01:00".
bool DateReader::readNumericZone(std::string_view field) {
    if (fZoneIsNumeric)
        return false;
    int sign = field[0] == '-' ? -1 : 1;
    std::string_view digits = field.substr(1);
    std::string packed;
    if (digits.size() == 5 && digits[2] == ':')
        packed = std::string(digits.substr(0, 2)) + std::string(digits.substr(3));
    else
        packed = std::string(digits);
    if (packed.size() != 4 || !allOf(packed, isDigit))
        return false;
    int hours = (packed[0] - '0') * 10 + (packed[1] - '0');
    int minutes = (packed[2] - '0') * 10 + (packed[3] - '0');
    if (minutes >= minutesPerHour)
        return false;
    // A number is more exact than a name written before it ("EST -0500").
    fHasZone = true;
    fZoneIsNumeric = true;
    fZoneMinutes = sign * (hours * minutesPerHour + minutes);
    return true;
}

// The year the fields name in full: the current local year when none was given.
int DateReader::fullYear(time_t now) const {
    if (fYear < 0) {
        if (now == -1)
            now = time(nullptr);
        struct tm local;
        if (localtime_r(&now, &local) == nullptr)
            return -1;
        return local.tm_year + tmYearBase;
    }
    if (fYearDigits <= 2)
        return fYear + (fYear > lastTwoDigitYearOf1900s ? tmYearBase : centuryOf2000s);
    if (fYearDigits == 3)
        return fYear + tmYearBase;
    return fYear;
}

time_t DateReader::result(time_t now) const {
    if (fDay < 0 || fMonth < 0)
        return -1;
    int year = fullYear(now);
    if (year < 0 || fDay < 1 || fDay > daysInMonth(year, fMonth))
        return -1;
    int hour = fHour >= 0 ? fHour : 0;

    // Without a zone the time is local time.
    if (!fHasZone) {
        struct tm local = {};
        local.tm_year = year - tmYearBase;
        local.tm_mon = fMonth - 1;
        local.tm_mday = fDay;
        local.tm_hour = hour;
        local.tm_min = fMinute;
        local.tm_sec = fSecond;
        local.tm_isdst = -1;
        return mktime(&local);
    }
    int64_t seconds = daysFromCivil(year, fMonth, fDay) * secondsPerDay + hour * secondsPerHour +
                      fMinute * secondsPerMinute + fSecond -
                      int64_t(fZoneMinutes) * secondsPerMinute;
    return time_t(seconds);
}

} // namespace

time_t parsedate(const char* text, time_t now) {
    if (text == nullptr)
        return -1;
    std::string cleaned = withoutComments(text);
    DateReader reader;
    size_t position = 0;
    while (position < cleaned.size()) {
        size_t end = position;
        while (end < cleaned.size() && !isSpace(cleaned[end]) && cleaned[end] != ',')
            end++;
        if (!reader.readField(std::string_view(cleaned).substr(position, end - position)))
            return -1;
        position = end + 1;
    }
    return reader.result(now);
}
