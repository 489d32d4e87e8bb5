// Settings: the rule file's lines decoded into the engines' records.
#include "Settings.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <strings.h>
#include <utility>

#include "BQuery.h"
#include "Manipulator.h"
#include "Processor.h"
#include "Redirector.h"
#include "Remover.h"
#include "qQuery.h"

namespace {

// The router's own target: no rule may send messages back to it.
const char* const kRouterTarget = "Orvane";
// Counts of rules are 16-bit.
const size_t kMostRules = 65535;

const uint64 kSecondsPerDay = 86400;
const uint64 kSecondsPerHour = 3600;
const uint64 kSecondsPerMinute = 60;

typedef mProcessor::Configuration::Target Target;

bool same(const char* token, const char* keyword) {
    return strcasecmp(token, keyword) == 0;
}

bool isRouterTarget(const char* name) {
    return same(name, kRouterTarget);
}

bool isWholePredicate(const std::string& query) {
    return BQuery::CheckPredicate(query.c_str()) == B_OK;
}

// Takes over a new[] array and frees it after copying; NULL becomes an empty string.
std::string take(char* text) {
    std::unique_ptr<char[]> owned(text);
    return owned != NULL ? std::string(owned.get()) : std::string();
}

// "attribute == "value"", the value quoted.
std::string equalityTest(const char* attribute, const char* value) {
    return take(qQuery::BuildQueryString(attribute, mRuleEngine::quotedQueryValue(value).c_str(),
                                         qQuery::Equal));
}

// "(left) && (right)".
std::string bothOf(const std::string& left, const std::string& right) {
    return take(qQuery::AppendQueryString(left.c_str(), right.c_str(), qQuery::And));
}

// Digits as strtoull reads them with base 0, then at most one unit letter.
bool parseAge(const char* text, uint64* seconds) {
    // The first character must be a digit because strtoull would also accept leading blanks and a
    // sign, and would turn "-1" into a huge number. The cast is needed since isdigit is undefined
    // for negative char values.
    if (!isdigit(static_cast<unsigned char>(text[0])))
        return false;
    // strtoull sets errno only on failure, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    char* end = NULL;
    // The end pointer stops at the unit: "36h" gives 36 and "h", so 36 * 3600 = 129600 seconds.
    // With base 0 a hexadecimal number takes a final "d" as a digit: "0x1d" is 29 without a unit,
    // thus 29 days.
    unsigned long long number = strtoull(text, &end, 0);
    if (errno == ERANGE)
        return false;
    uint64 unit = kSecondsPerDay;
    if (*end != '\0') {
        switch (*end) {
        case 'h':
            unit = kSecondsPerHour;
            break;
        case 'm':
            unit = kSecondsPerMinute;
            break;
        case 's':
            unit = 1;
            break;
        case 'd':
            unit = kSecondsPerDay;
            break;
        default:
            return false;
        }
        if (end[1] != '\0')
            return false;
    }
    // Dividing the limit avoids an overflow in the product itself. For days the largest number
    // accepted is 106751991167300. The result is written only once all checks have passed.
    if (number > static_cast<uint64>(INT64_MAX) / unit)
        return false;
    *seconds = number * unit;
    return true;
}

} // namespace

// One row of the keyword table. The least number of tokens includes the keyword itself, and a
// decoder may index that many tokens without checking.
struct Settings::Keyword {
    const char* name;
    size_t leastTokens;
    bool (Settings::*decode)(const Tokens& line);
};

const Settings::Keyword Settings::kKeywords[] = {
    {"Index", 2, &Settings::decodeIndex},
    {"LogFile", 2, &Settings::decodeLogFile},
    {"LogLevel", 2, &Settings::decodeLogLevel},
    {"Redirect", 2, &Settings::decodeRedirect},
    {"Target", 3, &Settings::decodeTarget},
    {"Expire", 3, &Settings::decodeExpire},
    {"SetAttribute", 3, &Settings::decodeSetAttribute},
    {"Folder", 4, &Settings::decodeFolder},
};

Settings::Settings() : inRedirectBlock(false), currentRedirect(NULL) {}

Settings::~Settings() {
    cleanUp();
}

// Frees every record, so pointers obtained from the getters end here. The lock covers only the two
// lazily made records; the lists are cleared without it, so no other thread may be using the
// object.
void Settings::cleanUp() {
    logFile.reset();
    inRedirectBlock = false;
    currentRedirect = NULL;
    {
        std::lock_guard<std::mutex> lock(lazyLock);
        processor.reset();
        remover.reset();
    }
    manipulators.clear();
    redirectors.clear();
    indices.clear();
    logLevels.clear();
}

bool Settings::validateSettings() {
    return true;
}

bool Settings::decodeSettingsLine(const char** tokens) {
    Tokens line;
    // Only the pointers are gathered, up to the closing NULL; the text still belongs to the
    // caller.
    for (const char** token = tokens; *token != NULL; token++)
        line.push_back(*token);
    // This comes before the keyword search, so inside a block a line starting with "Target" is an
    // address too. Only a line without tokens closes the block; with a rejected rule the addresses
    // are dropped.
    if (inRedirectBlock) {
        if (line.empty()) {
            inRedirectBlock = false;
            currentRedirect = NULL;
        } else if (currentRedirect != NULL) {
            currentRedirect->addresses.push_back(line[0]);
        }
        return true;
    }
    if (line.size() < 2)
        return true;
    for (const Keyword& keyword : kKeywords) {
        // A known keyword with too few tokens is passed over as accepted: "Folder News Query" has
        // three of four tokens and makes no rule.
        if (same(line[0], keyword.name))
            return line.size() < keyword.leastTokens || (this->*keyword.decode)(line);
    }
    return true;
}

bool Settings::decodeIndex(const Tokens& line) {
    indices.push_back(line[1]);
    return true;
}

bool Settings::decodeLogFile(const Tokens& line) {
    logFile = line[1];
    return true;
}

bool Settings::decodeLogLevel(const Tokens& line) {
    logLevels.push_back(line[1]);
    return true;
}

bool Settings::decodeRedirect(const Tokens& line) {
    // The block opens whatever becomes of the rule, so its addresses never read as rules.
    inRedirectBlock = true;
    // Stays NULL if the rule is rejected just below, which tells decodeSettingsLine to swallow the
    // address lines.
    currentRedirect = NULL;
    if (isRouterTarget(line[1]) || redirectors.size() >= kMostRules)
        return false;
    redirectors.push_back(std::make_unique<Redirector::Configuration>(line[1]));
    currentRedirect = redirectors.back().get();
    for (size_t i = 2; i < line.size(); i += 2) {
        if (!same(line[i], "ReplyTo") || i + 1 >= line.size())
            return false;
        currentRedirect->replyTo = line[i + 1];
    }
    return true;
}

bool Settings::decodeTarget(const Tokens& line) {
    if (isRouterTarget(line[1]))
        return false;
    mProcessor::Configuration* configuration = processorConfiguration();
    std::unique_ptr<Target> target;
    auto& targets = configuration->targets;
    for (auto found = targets.begin(); found != targets.end(); ++found) {
        if (same((*found)->name.c_str(), line[1])) {
            target = std::move(*found);
            // Erasing invalidates the iterator, so the loop must stop right after it. The target
            // was moved out before, so only an empty slot goes.
            targets.erase(found);
            break;
        }
    }
    if (!target)
        target = std::make_unique<Target>(line[1]);
    // A bad option drops the target, also what earlier lines gave it.
    if (!decodeTargetOptions(line, target.get()))
        return false;
    if (target->isDefault)
        configuration->defaultTarget = std::move(target);
    else
        targets.push_back(std::move(target));
    return true;
}

bool Settings::decodeTargetOptions(const Tokens& line, Target* target) {
    // Shared by all Newsgroups and Source options of this line. "Newsgroups a Source b" on one
    // line makes one rule with both; on two lines it makes two rules.
    Target::Newsgroup* lineRule = NULL;
    size_t i = 2;
    while (i < line.size()) {
        const char* option = line[i];
        if (same(option, "Default")) {
            // Default takes no value, so it advances by one token while the other options advance
            // by two. Nothing here clears the flag again.
            target->isDefault = true;
            i++;
            continue;
        }
        if (i + 1 >= line.size())
            return false;
        const char* value = line[i + 1];
        i += 2;
        if (same(option, "TargetPattern")) {
            target->patterns.push_back(value);
            continue;
        }
        if (!same(option, "Newsgroups") && !same(option, "Source"))
            return false;
        if (lineRule == NULL) {
            target->newsgroups.push_back(std::make_unique<Target::Newsgroup>());
            lineRule = target->newsgroups.back().get();
        }
        if (same(option, "Newsgroups"))
            lineRule->newsgroups = value;
        else
            lineRule->source = value;
    }
    return true;
}

// The query starts as the target test and each option wraps it once more. "Expire News Status Read
// Age 2d" ends with the status test joined by && to the target test, and an age of 172800 seconds.
bool Settings::decodeExpire(const Tokens& line) {
    auto rule = std::make_unique<Manipulator::Configuration>();
    rule->attribute = "Kessaly:status";
    rule->value = "Expired";
    rule->query = equalityTest("Kessaly:target", line[1]);
    for (size_t i = 2; i < line.size(); i += 2) {
        if (i + 1 >= line.size())
            return false;
        const char* option = line[i];
        const char* value = line[i + 1];
        if (same(option, "Query")) {
            // The user's text is checked before it is wrapped. Something like "a==1) || (b==1" is
            // no predicate alone, but the parentheses added by bothOf would complete it and let it
            // match outside the target.
            if (!isWholePredicate(value))
                return false;
            rule->query = bothOf(value, rule->query);
        } else if (same(option, "Status")) {
            rule->query = bothOf(equalityTest("Kessaly:status", value), rule->query);
        } else if (same(option, "Folder")) {
            rule->query = bothOf(equalityTest("Kessaly:folder", value), rule->query);
        } else if (!same(option, "Age") || !parseAge(value, &rule->age)) {
            return false;
        }
    }
    return isWholePredicate(rule->query) && addManipulator(std::move(rule));
}

bool Settings::decodeSetAttribute(const Tokens& line) {
    // The optional tells a Value that was never given from one given as an empty string. A
    // repeated option replaces the earlier one.
    std::optional<std::string> value;
    std::optional<std::string> query;
    for (size_t i = 2; i < line.size(); i += 2) {
        if (i + 1 >= line.size())
            return false;
        if (same(line[i], "Value"))
            value = line[i + 1];
        else if (same(line[i], "Query") && isWholePredicate(line[i + 1]))
            query = line[i + 1];
        else
            return false;
    }
    // Without both there is no rule, and nothing wrong with the line.
    if (!value || !query)
        return true;
    auto rule = std::make_unique<Manipulator::Configuration>();
    rule->attribute = line[1];
    rule->value = *value;
    rule->query = *query;
    return addManipulator(std::move(rule));
}

// A third token other than Query makes no rule but counts as accepted. Tokens after the fourth are
// not looked at.
bool Settings::decodeFolder(const Tokens& line) {
    if (!same(line[2], "Query"))
        return true;
    if (!isWholePredicate(line[3]))
        return false;
    auto rule = std::make_unique<Manipulator::Configuration>();
    rule->attribute = "Kessaly:folder";
    rule->value = line[1];
    rule->query = line[3];
    return addManipulator(std::move(rule));
}

// Takes ownership in either case: a rule past the limit is destroyed with the parameter. Expire,
// SetAttribute and Folder rules share this list in file order, which is the order of their
// indices.
bool Settings::addManipulator(std::unique_ptr<mManipulator::Configuration> rule) {
    if (manipulators.size() >= kMostRules)
        return false;
    manipulators.push_back(std::move(rule));
    return true;
}

mProcessor::Configuration* Settings::processorConfiguration() const {
    // The lock makes sure that two threads asking at once get the same record. It covers the
    // making only; decodeTarget changes the record without it while the file is read.
    std::lock_guard<std::mutex> lock(lazyLock);
    if (!processor)
        processor = std::make_unique<Processor::Configuration>();
    return processor.get();
}

// NULL means that no LogFile line was read. Otherwise the pointer leads into the stored string and
// lasts until that is replaced or cleaned up.
const char* Settings::GetLogFile() const {
    return logFile ? logFile->c_str() : NULL;
}

// NULL past the last level lets a caller count up from 0 without asking for the number of levels.
const char* Settings::GetActiveLogLevel(uint32 index) const {
    return index < logLevels.size() ? logLevels[index].c_str() : NULL;
}

const char* Settings::GetIndex(uint32 index) const {
    return index < indices.size() ? indices[index].c_str() : NULL;
}

const mProcessor::Configuration* Settings::GetProcessorConfiguration() const {
    return processorConfiguration();
}

// No keyword of the rule file fills this record, so it holds what its constructor gives it.
const mRemover::Configuration* Settings::GetRemoverConfiguration() const {
    std::lock_guard<std::mutex> lock(lazyLock);
    if (!remover)
        remover = std::make_unique<Remover::Configuration>();
    return remover.get();
}

const mRedirector::Configuration* Settings::GetRedirectorConfiguration(uint32 index) const {
    return index < redirectors.size() ? redirectors[index].get() : NULL;
}

uint16 Settings::GetRedirectorConfigurationCount() const {
    // The cast loses nothing because decodeRedirect stops at 65535 rules; one more would make the
    // count 0.
    return static_cast<uint16>(redirectors.size());
}

const mManipulator::Configuration* Settings::GetManipulatorConfiguration(uint32 index) const {
    return index < manipulators.size() ? manipulators[index].get() : NULL;
}

uint16 Settings::GetManipulatorConfigurationCount() const {
    // Exact for the same reason, with the limit kept by addManipulator.
    return static_cast<uint16>(manipulators.size());
}
