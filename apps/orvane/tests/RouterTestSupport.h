// Fixtures of the router program's tests: the program in a process of its own on the test's
// volume, its rule file in the user settings folder, what it printed and logged, and entries
// planted outside the store to make its engines fail.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "BNode.h"
#include "BNodeInfo.h"
#include "EngineTestSupport.h"
#include "ServerProcess.h"
#include "TypeConstants.h"

namespace orvane_testing {

using testing_support::ServerProcess;

// The lines that end each engine's full rescan.
const char* const kRescanEndLines[] = {
    "Processing new messages is done.\n", "Redirecting messages is done.\n",
    "Removing expired messages is done\n", "Setting attribute is done\n"};
const char* const kUpAndRunning = "Orvane is up and running.\n";

// "[date] [" as the logger writes it before the level.
const char* const kLogDate = "\\[(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) "
                             "(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                             "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\\] ";

inline size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

inline size_t rescanEnds(const std::string& output) {
    size_t count = 0;
    for (const char* line : kRescanEndLines)
        count += occurrences(output, line);
    return count;
}

// The folder where the program finds its rule file and a user's description file.
inline std::string userSettingsFolder(const std::string& volumeRoot) {
    return volumeRoot + "/home/config/settings";
}

// Writes the rule file in place, as an editor saves it.
inline void saveRules(const std::string& volumeRoot, const std::string& text) {
    std::filesystem::create_directories(userSettingsFolder(volumeRoot));
    std::ofstream(userSettingsFolder(volumeRoot) + "/Orvane_settings") << text;
}

// The router program on the fixture's volume (KESSALY_ROOT as the test has it).
class RouterProcess : public ServerProcess {
public:
    explicit RouterProcess(const std::string& program = ORVANE_PROGRAM) : ServerProcess(program) {}

    // Until the output holds text at least count times.
    bool waitForOutput(const std::string& text, size_t count = 1) {
        return waitUntil([&] { return occurrences(output(), text) >= count; });
    }
    // Until the program is up and its engines have ended rescans at least that often in all.
    bool waitForRescans(size_t rescans) {
        return waitUntil([&] {
            std::string text = output();
            return occurrences(text, kUpAndRunning) == 1 && rescanEnds(text) >= rescans;
        });
    }
};

// A file outside the store that the router's queries find all the same: a message file by type,
// with the given status and target.
inline bool plantOutsideStore(const std::string& volumeRoot, const std::string& leaf,
                              const char* status, const char* target) {
    std::filesystem::create_directories(volumeRoot + "/elsewhere");
    std::string path = volumeRoot + "/elsewhere/" + leaf;
    if (!makeFile(path, "Subject: planted\r\n\r\nbody\r\n"))
        return false;
    BNode node(path.c_str());
    BNodeInfo info(&node);
    std::string statusValue(status);
    std::string targetValue(target);
    return info.SetType("message/rfc822") == B_OK &&
           node.WriteAttr("Kessaly:status", B_STRING_TYPE, 0, status, statusValue.size() + 1) ==
               static_cast<ssize_t>(statusValue.size() + 1) &&
           node.WriteAttr("Kessaly:target", B_STRING_TYPE, 0, target, targetValue.size() + 1) ==
               static_cast<ssize_t>(targetValue.size() + 1);
}

// The lines of the log that carry the level, each without its date (which must be there).
inline std::vector<std::string> logTextsAt(const std::string& log, const std::string& level) {
    std::vector<std::string> texts;
    std::regex line(std::string(kLogDate) + "\\[" + level + "\\] (.*)");
    for (const std::string& entry : linesOf(log)) {
        std::smatch match;
        if (std::regex_match(entry, match, line))
            texts.push_back(match[1].str());
    }
    return texts;
}

} // namespace orvane_testing
