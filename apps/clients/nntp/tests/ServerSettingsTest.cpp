// The state file's grammar and its written form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BFile.h"
#include "FileSizeLimit.h"
#include "ScratchFolder.h"
#include "ServerSettings.h"
#include "StandardErrorCapture.h"
#include "TestFiles.h"

namespace {

// Checks how ServerSettings reads state lines into group records, looks them up, changes them and
// writes them back. Tests put literal text in a scratch file through writeText, which reports a
// failed open or close, and judge the parser by GetLastArticle and by what it prints on standard
// error. Written output is compared byte for byte.
bool writeText(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    fputs(text.c_str(), file);
    return fclose(file) == 0;
}

// The group name alone makes the record, with 0 as its number, so a bad pair after it prints a
// parse error but keeps the record. A number too large is cut to 2147483647 without an error, and
// lines without a group are passed over silently.
TEST(ServerSettingsTest, LinesMakeRecordsAndBadPairsAreParseErrors) {
    const struct {
        const char* line;
        bool hasRecord;
        uint64 lastArticle;
        bool parseError;
    } cases[] = {
        {"Group misc.test LastArticle 12", true, 12, false},
        {"group misc.test lastarticle 12", true, 12, false},
        {"Group misc.test", true, 0, false},
        {"Group misc.test LastArticle 12 Colour blue", true, 12, true},
        {"Group misc.test LastArticle", true, 0, true},
        {"Group misc.test LastArticle -4", true, 0, true},
        {"Group misc.test LastArticle 4x", true, 0, true},
        {"Group misc.test LastArticle 99999999999", true, 2147483647, false},
        {"Group", false, 0, false},
        {"Other misc.test LastArticle 3", false, 0, false},
    };
    testing_support::ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string path = folder.path("state");
        ASSERT_TRUE(writeText(path, std::string(c.line) + "\n"));
        ServerSettings settings;
        testing_support::StreamCapture errors;
        settings.readSettings(path.c_str());
        errors.restore();
        std::string printed = errors.text();
        // No case expects 77, so a lookup that succeeds without setting the number is noticed.
        uint64 number = 77;
        EXPECT_EQ(settings.GetLastArticle("misc.test", &number), c.hasRecord);
        if (c.hasRecord) {
            EXPECT_EQ(number, c.lastArticle);
        }
        EXPECT_EQ(printed.find("Parse error in line 1.") != std::string::npos, c.parseError);
    }
}

// Keywords ignore case, but "a" and "A" are two groups. With a name recorded twice, both lookup
// and change use the first: 1 becomes 5 while the later 3 stays. Unknown names are added at the
// end.
TEST(ServerSettingsTest, NamesAreExactAndTheFirstRecordCounts) {
    testing_support::ScratchFolder folder;
    std::string path = folder.path("state");
    ASSERT_TRUE(writeText(path, "Group a LastArticle 1\nGroup A LastArticle 2\n"
                                "Group a LastArticle 3\n"));
    ServerSettings settings;
    ASSERT_TRUE(settings.readSettings(path.c_str()));
    uint64 number = 0;
    ASSERT_TRUE(settings.GetLastArticle("a", &number));
    EXPECT_EQ(number, 1u);
    ASSERT_TRUE(settings.GetLastArticle("A", &number));
    EXPECT_EQ(number, 2u);
    settings.SetLastArticle("a", 5);
    settings.SetLastArticle("new.group", 9);
    BFile file(path.c_str(), B_READ_WRITE);
    ASSERT_TRUE(settings.writeSettings(&file));
    EXPECT_EQ(testing_support::readFile(path),
              "Group a LastArticle 5\nGroup A LastArticle 2\nGroup a LastArticle 3\n"
              "Group new.group LastArticle 9\n");
}

TEST(ServerSettingsTest, FailingWriteIsReported) {
    testing_support::ScratchFolder folder;
    std::string path = folder.path("state");
    ServerSettings settings;
    // The 100 lines take about 3 KB, such as 31 bytes for "Group group.0 LastArticle 1000", so the
    // limit of 512 bytes is hit well before the end.
    for (int i = 0; i < 100; i++)
        settings.SetLastArticle(("group." + std::to_string(i)).c_str(), 1000 + i);
    BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
    testing_support::FileSizeLimit limit(512);
    ASSERT_TRUE(limit.wasApplied());
    EXPECT_FALSE(settings.writeSettings(&file));
}

} // namespace
