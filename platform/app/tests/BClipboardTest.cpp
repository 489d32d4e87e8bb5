// Tests of the clipboards: committed data is shared by name, uncommitted changes are not, and
// the data is only reachable under the lock.
#include "BClipboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "BMessage.h"
#include "OS.h"

namespace {

// The text a clipboard holds, or "(none)".
std::string textOf(BClipboard* clipboard) {
    // A failed lock gets its own text, so a test can tell it from a clipboard that holds nothing.
    if (!clipboard->Lock())
        return "(not locked)";
    const void* data = NULL;
    ssize_t size = 0;
    std::string text = "(none)";
    // The data has a length but no terminator, so the string is built from both. It is copied
    // before Unlock, while the clipboard's message may still be read.
    if (clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
        text.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    clipboard->Unlock();
    return text;
}

void putText(BClipboard* clipboard, const char* text, bool commit) {
    ASSERT_TRUE(clipboard->Lock());
    // Without Clear the new text would become a second value under the same name, and FindData
    // would still return the first.
    ASSERT_EQ(B_OK, clipboard->Clear());
    ASSERT_EQ(B_OK, clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text,
                                               static_cast<ssize_t>(strlen(text))));
    if (commit) {
        ASSERT_EQ(B_OK, clipboard->Commit());
    }
    clipboard->Unlock();
}

TEST(BClipboardTest, SystemClipboardSharesCommittedTextByName) {
    ASSERT_NE(nullptr, be_clipboard);
    EXPECT_STREQ("system", be_clipboard->Name());
    putText(be_clipboard, "copied text", true);

    BClipboard other("system");
    EXPECT_EQ("copied text", textOf(&other));
    // Writing through the second object and reading through the global one shows that sharing
    // works in both directions.
    putText(&other, "replaced", true);
    EXPECT_EQ("replaced", textOf(be_clipboard));

    BClipboard separate("scratch");
    EXPECT_EQ("(none)", textOf(&separate));
}

TEST(BClipboardTest, UncommittedChangesStayWithTheirClipboard) {
    BClipboard first("uncommitted");
    BClipboard second("uncommitted");
    putText(&first, "kept", true);
    putText(&first, "dropped", false);
    EXPECT_EQ("kept", textOf(&second));
    // The next Lock reloads the shared data, throwing the uncommitted change away.
    EXPECT_EQ("kept", textOf(&first));

    // Committing a cleared clipboard publishes the emptiness: the other object goes from "kept" to
    // "(none)".
    ASSERT_TRUE(first.Lock());
    ASSERT_EQ(B_OK, first.Clear());
    ASSERT_EQ(B_OK, first.Commit());
    first.Unlock();
    EXPECT_EQ("(none)", textOf(&second));
}

TEST(BClipboardTest, DataNeedsTheLock) {
    BClipboard clipboard("locking");
    EXPECT_FALSE(clipboard.IsLocked());
    EXPECT_EQ(NULL, clipboard.Data());
    EXPECT_EQ(B_NOT_ALLOWED, clipboard.Clear());
    EXPECT_EQ(B_NOT_ALLOWED, clipboard.Commit());
    // An Unlock without a Lock changes nothing.
    clipboard.Unlock();

    // The lock nests, so two Locks need two Unlocks; after the first Unlock the data is still
    // reachable.
    ASSERT_TRUE(clipboard.Lock());
    ASSERT_TRUE(clipboard.Lock());
    EXPECT_NE(nullptr, clipboard.Data());
    clipboard.Unlock();
    EXPECT_TRUE(clipboard.IsLocked());
    clipboard.Unlock();
    EXPECT_FALSE(clipboard.IsLocked());
    EXPECT_EQ(NULL, clipboard.Data());
}

TEST(BClipboardTest, LockExcludesOtherThreadsOfTheSameName) {
    BClipboard mine("shared lock");
    ASSERT_TRUE(mine.Lock());
    std::atomic<bool> locked{false};
    std::thread other([&] {
        BClipboard theirs("shared lock");
        if (theirs.Lock()) {
            locked = true;
            // This thread holds the lock through its own object, and that does not open the data
            // of another object of the same name.
            EXPECT_EQ(NULL, mine.Data());
            theirs.Unlock();
        }
    });
    // Gives the other thread 50 ms to take the lock wrongly.
    snooze(50000);
    EXPECT_FALSE(locked.load());
    // Must come before the join, or each thread would wait for the other without end.
    mine.Unlock();
    other.join();
    EXPECT_TRUE(locked.load());
}

} // namespace
