// The router's rule file "Orvane_settings": attribute indices, logging, how new messages are
// split among targets, redirect rules, and the expiry, attribute and folder rules, decoded one
// line at a time into the configuration records of the application's engines (Processor,
// Redirector, Remover and Manipulator, each a record of its engine with nothing added).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Logger.h"
#include "SupportDefs.h"
#include "mManipulator.h"
#include "mProcessor.h"
#include "mRedirector.h"
#include "mRemover.h"
#include "sSettings.h"

// Grammar (keywords and option names in any case; a line with fewer tokens than its keyword
// needs, or with an unknown first token, changes nothing):
//   Index NAME                      an attribute index to create
//   LogFile PATH                    the log file (a later one replaces it)
//   LogLevel LEVEL                  one more active log level
//   Redirect TARGET [ReplyTo ADDR]  a redirect rule; the following lines up to a line without
//                                   tokens each add their first token, whatever it is, as an
//                                   address
//   Target NAME OPTION...           a processor target: Default, TargetPattern P, Newsgroups P,
//                                   Source P (one newsgroup rule per line); a repeated name
//                                   gathers into one target, moved to the end of the list
//   Expire TARGET OPTION...         an expiry rule: Query Q, Status S, Folder F, Age A
//   SetAttribute NAME Value V Query Q
//   Folder NAME Query Q
// A rejected line (decodeSettingsLine false, reported by the reader as "Parse error in line
// %Ld.") makes no rule, and a Target line with a bad option drops that target altogether.
//
// Loops and queries, which the rules must not be able to break:
// - a Target or Redirect naming "Orvane" (any case) is rejected: the router's own target would
//   send copies round for ever (a rejected Redirect still opens its block, for nothing);
// - every value put into a query (target names, Status and Folder values) is quoted with
//   mRuleEngine::quotedQueryValue, so it matches itself only;
// - a user query (Query of Expire, SetAttribute, Folder) must be one whole predicate on its own,
//   and so must the query built from it; otherwise the line is rejected;
// - an Age is digits as strtoull reads them with base 0 ("0x10", octal "010") and at most one
//   of "h", "m", "s", "d" (none: days); anything else, or a value past INT64_MAX seconds, is
//   rejected, so a typo never becomes "expire now";
// - there are at most 65,535 redirect rules and 65,535 manipulator rules (their counts are
//   16-bit); a rule past that is rejected.
//
// Sharing: once read, the object only changes through the lazily made processor and remover
// configurations, which are made under a lock, so any thread holding a use may call any getter.
// Everything returned belongs to the object.
class Settings : public sSettings, public Logger::LogSettings {
public:
    // Empty; reads nothing itself.
    Settings();
    ~Settings() override;

    void cleanUp() override;
    // Accepts the settings as they are.
    bool validateSettings() override;
    bool decodeSettingsLine(const char** tokens) override;

    const char* GetLogFile() const override;
    const char* GetActiveLogLevel(uint32 index) const override;
    // NULL past the end.
    const char* GetIndex(uint32 index) const;
    // Made empty on the first call when the file had no Target line.
    const mProcessor::Configuration* GetProcessorConfiguration() const;
    // Made on the first call.
    const mRemover::Configuration* GetRemoverConfiguration() const;
    const mRedirector::Configuration* GetRedirectorConfiguration(uint32 index) const;
    uint16 GetRedirectorConfigurationCount() const;
    const mManipulator::Configuration* GetManipulatorConfiguration(uint32 index) const;
    uint16 GetManipulatorConfigurationCount() const;

private:
    typedef std::vector<const char*> Tokens;
    struct Keyword;
    static const Keyword kKeywords[];

    bool decodeIndex(const Tokens& line);
    bool decodeLogFile(const Tokens& line);
    bool decodeLogLevel(const Tokens& line);
    bool decodeRedirect(const Tokens& line);
    bool decodeTarget(const Tokens& line);
    bool decodeExpire(const Tokens& line);
    bool decodeSetAttribute(const Tokens& line);
    bool decodeFolder(const Tokens& line);
    // The options of a Target line into target; false for a bad one.
    bool decodeTargetOptions(const Tokens& line, mProcessor::Configuration::Target* target);
    // Appends the rule unless there are as many as a 16-bit count holds.
    bool addManipulator(std::unique_ptr<mManipulator::Configuration> rule);

    mProcessor::Configuration* processorConfiguration() const;

    std::vector<std::unique_ptr<mManipulator::Configuration>> manipulators;
    std::vector<std::unique_ptr<mRedirector::Configuration>> redirectors;
    std::vector<std::string> indices;
    std::vector<std::string> logLevels;
    std::optional<std::string> logFile;
    bool inRedirectBlock;
    mRedirector::Configuration* currentRedirect; // of the open block; NULL for a rejected one

    mutable std::mutex lazyLock; // guards the two configurations below
    mutable std::unique_ptr<mProcessor::Configuration> processor;
    mutable std::unique_ptr<mRemover::Configuration> remover;
};
