// The headless alert: it writes itself to standard error only and ends at once.
#include <gtest/gtest.h>

#include <string>

#include "BAlert.h"
#include "Errors.h"

namespace {

// Runs alerts with both output streams captured and compares the exact text they print. Each test
// passes captured() a lambda that calls Go; the printed text comes back as an Output, while Go's
// result leaves through a variable the lambda holds by reference. The expected layout is a
// bracketed title with the alert type in parentheses, then the text on its own line, then a line
// of bracketed button labels. No test touches an alert after its Go.
struct Output {
    std::string out;
    std::string err;
};

template <typename Action> Output captured(Action action) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action();
    Output output;
    output.err = testing::internal::GetCapturedStderr();
    output.out = testing::internal::GetCapturedStdout();
    return output;
}

TEST(BAlertTest, GoWritesTitleTextAndButtonsToStandardErrorOnly) {
    // Starts at a value other than the expected 0, so the check passes only if Go really delivered
    // a result.
    int32 result = -1;
    Output output = captured([&result] {
        BAlert* alert = new BAlert("Mail", "The server did not answer.", "Retry", "Cancel", nullptr,
                                   B_WIDTH_AS_USUAL, B_WARNING_ALERT);
        result = alert->Go();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "[Mail] (warning)\nThe server did not answer.\n[Retry] [Cancel]\n");
}

TEST(BAlertTest, AsynchronousGoAcceptsNullAndReturnsAtOnce) {
    status_t status = B_ERROR;
    Output output = captured([&status] {
        BAlert* alert = new BAlert("News", "Done", "OK");
        status = alert->Go(nullptr);
    });
    EXPECT_EQ(status, B_OK);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "[News] (info)\nDone\n[OK]\n");
}

TEST(BAlertTest, NullTextsAndMissingButtonsAreLeftEmpty) {
    // A null label closes up instead of printing empty brackets: A, null, C counts 2 and prints
    // "[A] [C]". With nothing given, the text and button lines are still printed, both empty.
    struct Case {
        const char* title;
        const char* text;
        const char* buttons[3];
        int32 count;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, {nullptr, nullptr, nullptr}, 0, "[] (stop)\n\n\n"},
        {"T", "x", {"A", nullptr, "C"}, 2, "[T] (stop)\nx\n[A] [C]\n"},
        {"T", "x", {"A", "B", "C"}, 3, "[T] (stop)\nx\n[A] [B] [C]\n"},
    };
    for (const Case& testCase : cases) {
        BAlert* alert =
            new BAlert(testCase.title, testCase.text, testCase.buttons[0], testCase.buttons[1],
                       testCase.buttons[2], B_WIDTH_FROM_WIDEST, B_STOP_ALERT);
        EXPECT_EQ(alert->CountButtons(), testCase.count);
        Output output = captured([alert] { alert->Go(); });
        EXPECT_EQ(output.err, testCase.expected);
    }
}

} // namespace
