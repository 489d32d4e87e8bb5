// Windows, headless: lifecycle, geometry messages, coalesced drawing passes in the window
// thread while other threads draw under the lock, transactions, quitting and snapshots.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "BMessage.h"
#include "BView.h"
#include "BWindow.h"
#include "OS.h"
#include "WindowTestSupport.h"

namespace {

using window_test::quit;
using window_test::waitUntil;

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};
// Posted by handledSoFar to find how far the window thread has got. DispatchMessage records it
// like the geometry messages, and handledSoFar leaves it out of its result.
constexpr uint32 kMarker = 'mark';

// Alpha is left out of the comparison; tests that depend on opacity check it on its own.
bool sameRGB(rgb_color a, rgb_color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Runs work in another thread; a hang is reported and ends the run instead of blocking it.
void finishesWithin(std::chrono::seconds limit, const std::function<void()>& work) {
    std::packaged_task<void()> task(work);
    // The future has to be taken before the task moves into the thread, because a moved-from task
    // no longer has a result to wait for.
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        fprintf(stderr, "deadlock: work did not finish in time\n");
        // Returning is not possible here: the stuck thread still uses references into the caller's
        // stack, and destroying an unjoined std::thread would end the process anyway.
        std::abort();
    }
    runner.join();
}

// Fills itself with its colour in Draw and records its drawing and resizing.
class RecordingView : public BView {
public:
    RecordingView(BRect frame, const char* name, uint32 mode, uint32 flags, rgb_color fill)
        : BView(frame, name, mode, flags), fill(fill) {}

    // The whole bounds are filled whatever the update area is, so pixel checks don't depend on it;
    // the area is only recorded. The mutex is taken after the drawing calls, so it is not held
    // while BView code runs.
    void Draw(BRect update) override {
        SetHighColor(fill);
        FillRect(Bounds());
        // Never waits for the window thread, which is this thread here.
        Sync();
        std::lock_guard<std::mutex> guard(mutex);
        lastUpdate = update;
        draws++;
    }
    // The size is stored as a point, x for width and y for height. Both are distances between edge
    // pixels, so a view 30 pixels wide reports 29.
    void FrameResized(float width, float height) override {
        std::lock_guard<std::mutex> guard(mutex);
        resizedTo.push_back(BPoint(width, height));
    }

    // The getters return copies made under the mutex, because tests call them from their own
    // thread while the window thread may be recording.
    int32 drawCount() {
        std::lock_guard<std::mutex> guard(mutex);
        return draws;
    }
    std::vector<BPoint> resizes() {
        std::lock_guard<std::mutex> guard(mutex);
        return resizedTo;
    }
    BRect update() {
        std::lock_guard<std::mutex> guard(mutex);
        return lastUpdate;
    }

private:
    rgb_color fill;
    // Guards draws, lastUpdate and resizedTo. The fill colour needs no guard, as it is set in the
    // constructor and only read afterwards.
    std::mutex mutex;
    int32 draws = 0;
    BRect lastUpdate;
    std::vector<BPoint> resizedTo;
};

// One handled message. The fields from where on keep their starting values when the message has no
// such entry, so check what before reading them.
struct Received {
    uint32 what;
    BPoint where;
    int32 width;
    int32 height;
};

// Lives outside the window because a closed window can no longer be asked anything. Other tests
// delete windows too, so compare it with a value read beforehand, not with a fixed number.
std::atomic<int32> windowsDeleted{0};

// Records the geometry messages it handles, in order, and answers QuitRequested as told.
class RecordingWindow : public BWindow {
public:
    RecordingWindow(BRect frame, const char* title = "recording",
                    window_type type = B_TITLED_WINDOW, uint32 flags = 0)
        : BWindow(frame, title, type, flags) {}
    ~RecordingWindow() override { windowsDeleted++; }

    // Recording comes before the base class handles the message, and the guard's block ends first,
    // so the mutex is not held during BWindow's handling. A marker is therefore counted once all
    // messages dispatched before it are done.
    void DispatchMessage(BMessage* message, BHandler* handler) override {
        if (message->what == B_WINDOW_MOVED || message->what == B_WINDOW_RESIZED ||
            message->what == kMarker) {
            Received entry{message->what, BPoint(), -1, -1};
            message->FindPoint("where", &entry.where);
            message->FindInt32("width", &entry.width);
            message->FindInt32("height", &entry.height);
            std::lock_guard<std::mutex> guard(mutex);
            received.push_back(entry);
        }
        BWindow::DispatchMessage(message, handler);
    }
    bool QuitRequested() override { return agreesToQuit.load(); }

    // Everything this window handled up to a marker posted now.
    std::vector<Received> handledSoFar() {
        // Old markers stay in the list, so the target is one more than are there now: a second
        // call finds 1 and waits for 2. Counting after posting could include the new marker and
        // then wait for one that never comes.
        size_t markers = countMarkers() + 1;
        PostMessage(kMarker);
        // The mutex is free while waiting, otherwise DispatchMessage could not add the marker. On
        // a timeout the test is marked as failed, but the call still returns what was recorded.
        EXPECT_TRUE(waitUntil([&] { return countMarkers() >= markers; }));
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<Received> result;
        // The list is never cleared, so each call returns the geometry messages since
        // construction, not just those since the previous call.
        for (const Received& entry : received)
            if (entry.what != kMarker)
                result.push_back(entry);
        return result;
    }

    // Atomic because the test thread changes it while the window thread may be reading it in
    // QuitRequested.
    std::atomic<bool> agreesToQuit{true};

private:
    size_t countMarkers() {
        std::lock_guard<std::mutex> guard(mutex);
        size_t count = 0;
        for (const Received& entry : received)
            count += entry.what == kMarker;
        return count;
    }

    std::mutex mutex;
    std::vector<Received> received;
};

} // namespace

TEST(BWindowLifecycle, ConstructionLeavesItHiddenAndLockedByItsCreator) {
    // The edges round separately: 10.4 to 10, 20.6 to 21, 29.4 to 29 and 30.6 to 31. That gives
    // bounds of 29 - 10 = 19 by 31 - 21 = 10, a surface of 20 by 11 pixels whose last pixel is
    // (19, 10).
    BWindow* window = new BWindow(BRect(10.4f, 20.6f, 29.4f, 30.6f), "new", B_TITLED_WINDOW, 0);
    EXPECT_TRUE(window->IsHidden());
    EXPECT_TRUE(window->IsLocked());
    EXPECT_EQ(window->CountLocks(), 1);
    EXPECT_EQ(window->Thread(), B_ERROR);
    // Whole pixels in screen coordinates; the surface is one pixel larger than the frame.
    EXPECT_EQ(window->Frame(), BRect(10, 21, 29, 31));
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 19, 10));
    EXPECT_TRUE(sameRGB(window->pixelAt(19, 10), kWhite));
    EXPECT_EQ(window->pixelAt(19, 10).alpha, 255);
    EXPECT_EQ(window->pixelAt(20, 10).alpha, 0); // outside the surface
    // A window that was never shown is ended directly by its creator, which still holds the lock
    // from construction. Windows that were shown go through the quit helper instead.
    window->Quit();
}

TEST(BWindowLifecycle, FirstShowStartsTheThreadReleasesTheLockAndDrawsEveryView) {
    BWindow* window = new BWindow(BRect(0, 0, 39, 19), "show", B_TITLED_WINDOW, 0);
    // The parent covers the left half of the window and the silent view the right half, so one
    // pixel from each area tells who drew there.
    auto* parent =
        new RecordingView(BRect(0, 0, 19, 19), "parent", B_FOLLOW_NONE, B_WILL_DRAW, kRed);
    auto* child = new RecordingView(BRect(5, 5, 9, 9), "child", B_FOLLOW_NONE, B_WILL_DRAW, kBlue);
    auto* silent = new RecordingView(BRect(20, 0, 39, 19), "silent", B_FOLLOW_NONE, 0, kRed);
    parent->AddChild(child);
    window->AddChild(parent);
    window->AddChild(silent);
    EXPECT_EQ(parent->Window(), window);
    snooze(20000);
    EXPECT_EQ(parent->drawCount(), 0); // hidden, and the thread does not run yet

    window->Show();
    EXPECT_FALSE(window->IsHidden());
    EXPECT_FALSE(window->IsLocked());
    EXPECT_GE(window->Thread(), 0);
    ASSERT_TRUE(waitUntil([&] { return window->countDrawingPasses() >= 1; }));
    // Only a lower bound is checked, since more than one pass may have run by now.
    EXPECT_GE(parent->drawCount(), 1);
    EXPECT_GE(child->drawCount(), 1);
    EXPECT_EQ(silent->drawCount(), 0); // without B_WILL_DRAW
    EXPECT_EQ(parent->update(), BRect(0, 0, 19, 19));
    // Update areas arrive in the view's own coordinates: the child's frame from (5, 5) to (9, 9)
    // becomes (0, 0) to (4, 4).
    EXPECT_EQ(child->update(), BRect(0, 0, 4, 4));
    EXPECT_TRUE(sameRGB(window->pixelAt(0, 0), kRed));
    // This pixel lies in both parent and child, so blue shows that the child draws after its
    // parent. The next one lies in the silent view and keeps the white background.
    EXPECT_TRUE(sameRGB(window->pixelAt(7, 7), kBlue));
    EXPECT_TRUE(sameRGB(window->pixelAt(30, 10), kWhite));
    quit(window);
}

TEST(BWindowLifecycle, HideAndShowNest) {
    BWindow* window = new BWindow(BRect(0, 0, 9, 9), "nest", B_TITLED_WINDOW, 0);
    auto* view =
        new RecordingView(BRect(0, 0, 9, 9), "view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW, kRed);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(waitUntil([&] { return view->drawCount() >= 1; }));
    window->Hide();
    // Two calls to Hide need two calls to Show: after the first Show one Hide is still open, and
    // only the second makes the window visible.
    window->Hide();
    EXPECT_TRUE(window->IsHidden());
    window->Show();
    EXPECT_TRUE(window->IsHidden());
    // Read while the window is still hidden, so that the first draw cannot satisfy the wait below.
    int32 drawsWhileHidden = view->drawCount();
    window->Show();
    EXPECT_FALSE(window->IsHidden());
    // Becoming visible again draws everything.
    EXPECT_TRUE(waitUntil([&] { return view->drawCount() > drawsWhileHidden; }));
    quit(window);
}

// A shown 20 × 10 window with views of every kind of following, resized to 30 × 15 (from a
// size with fractions) outside the window thread; the tests look once the window thread
// handled what the resize posted.
class BWindowResizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = new RecordingWindow(BRect(0, 0, 19, 9));
        // Drawn into directly, not by passes, so its pixels show what the resize kept.
        follower = new RecordingView(BRect(0, 0, 19, 9), "follower", B_FOLLOW_ALL_SIDES,
                                     B_FRAME_EVENTS, kRed);
        // Follows the window too, but asked for no frame events.
        silent = new RecordingView(BRect(15, 5, 19, 9), "silent", B_FOLLOW_ALL_SIDES, 0, kRed);
        // Follows left and right only: 10 more pixels of window width take its width from 4 to 14,
        // while its height stays 4.
        framed = new RecordingView(BRect(0, 0, 4, 4), "framed", B_FOLLOW_LEFT_RIGHT, B_FRAME_EVENTS,
                                   kRed);
        fixed = new RecordingView(BRect(5, 5, 8, 8), "fixed", B_FOLLOW_NONE, 0, kRed);
        window->AddChild(follower);
        window->AddChild(framed);
        window->AddChild(fixed);
        window->AddChild(silent);
        // The patch lies inside both the old and the new size, so the resize must preserve it. It
        // is drawn before Show, while this thread still holds the lock from construction.
        follower->SetHighColor(kBlue);
        follower->FillRect(BRect(10, 0, 12, 2));
        window->Show();
        // Rounds to 29 by 14, a growth of 10 and 5 over the first size.
        window->ResizeTo(29.2f, 14.4f);
        // Has to be read before handledSoFar, which waits for the window thread; only then does it
        // show that the bounds change within the call itself.
        boundsAtOnce = window->Bounds();
        handled = window->handledSoFar();
    }
    void TearDown() override { quit(window); }

    RecordingWindow* window = NULL;
    RecordingView* follower = NULL;
    RecordingView* silent = NULL;
    RecordingView* framed = NULL;
    RecordingView* fixed = NULL;
    BRect boundsAtOnce;
    std::vector<Received> handled;
};

TEST_F(BWindowResizeTest, BoundsChangeAtOnceAndTheWholeSizeIsPosted) {
    EXPECT_EQ(boundsAtOnce, BRect(0, 0, 29, 14)); // without the window thread
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].what, uint32(B_WINDOW_RESIZED));
    EXPECT_EQ(handled[0].width, 29);
    EXPECT_EQ(handled[0].height, 14);
}

TEST_F(BWindowResizeTest, ViewsFollowAndThoseAskingForFrameEventsHearOfIt) {
    // The count is asserted first, because indexing an empty list would be undefined.
    ASSERT_EQ(follower->resizes().size(), 1u);
    EXPECT_EQ(follower->resizes()[0], BPoint(29, 14));
    ASSERT_EQ(framed->resizes().size(), 1u);
    EXPECT_EQ(framed->resizes()[0], BPoint(14, 4));
    EXPECT_TRUE(fixed->resizes().empty());
    EXPECT_TRUE(silent->resizes().empty());
    // Left and top stay in place while right and bottom move with the window, 19 + 10 = 29 and 9 +
    // 5 = 14. The view follows even though it is not told.
    EXPECT_EQ(silent->Frame(), BRect(15, 5, 29, 14));
    EXPECT_EQ(framed->Frame(), BRect(0, 0, 14, 4));
    EXPECT_EQ(fixed->Frame(), BRect(5, 5, 8, 8));
}

TEST_F(BWindowResizeTest, PixelsKeepTheTopLeftAndNewOnesAreOpaqueWhite) {
    EXPECT_TRUE(sameRGB(window->pixelAt(11, 1), kBlue)); // kept
    EXPECT_EQ(window->pixelAt(29, 14).alpha, 255);       // new pixels exist, opaque
    EXPECT_TRUE(sameRGB(window->pixelAt(29, 14), kWhite));
    // The new surface is 30 by 15 pixels, so its last pixel is (29, 14); an alpha of 0 is what a
    // position outside it reads as.
    EXPECT_EQ(window->pixelAt(30, 15).alpha, 0);
}

TEST_F(BWindowResizeTest, TheSameSizeAgainChangesNothingAndPostsNothing) {
    ASSERT_EQ(handled.size(), 1u);
    window->ResizeBy(0, 0);
    // Still the one message from SetUp, as handledSoFar returns the whole record again.
    EXPECT_EQ(window->handledSoFar().size(), 1u);
}

TEST(BWindowGeometry, SizeLimitsBringTheSizeWithinThemAndPostTheLimitedSize) {
    auto* window = new RecordingWindow(BRect(0, 0, 19, 9));
    window->Show();
    // The order is minimum and maximum width, then minimum and maximum height. The current 19 by 9
    // breaks two limits at once and becomes 15 by 12.
    window->SetSizeLimits(5, 15, 12, 40);
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 15, 12));
    window->ResizeTo(100, 1);
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 15, 12)); // already at both limits: no message
    // Only the width is out of range: 2 is raised to 5, while 30 lies between 12 and 40 and is
    // kept.
    window->ResizeTo(2, 30);
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 5, 30));
    std::vector<Received> handled = window->handledSoFar();
    // One message comes from setting the limits and one from the last resize.
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].width, 15);
    EXPECT_EQ(handled[0].height, 12);
    EXPECT_EQ(handled[1].width, 5);
    EXPECT_EQ(handled[1].height, 30);
    float minWidth, maxWidth, minHeight, maxHeight;
    window->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
    EXPECT_EQ(minWidth, 5);
    EXPECT_EQ(maxWidth, 15);
    EXPECT_EQ(minHeight, 12);
    EXPECT_EQ(maxHeight, 40);
    quit(window);
}

TEST(BWindowGeometry, MovesPostWhereAndConvertExactlyBetweenWindowAndScreen) {
    auto* window = new RecordingWindow(BRect(10, 10, 49, 29));
    window->Show();
    window->MoveTo(BPoint(100.4f, 50.6f));
    // Starts from the rounded position (100, 51), giving 100 - 30 = 70 and 51 + 5 = 56. The size
    // of 39 by 19 is unchanged, so the frame ends at (109, 75).
    window->MoveBy(-30, 5);
    window->MoveTo(70, 56); // where it is: nothing to post
    EXPECT_EQ(window->Frame(), BRect(70, 56, 109, 75));
    std::vector<Received> handled = window->handledSoFar();
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].what, uint32(B_WINDOW_MOVED));
    EXPECT_EQ(handled[0].where, BPoint(100, 51));
    EXPECT_EQ(handled[1].where, BPoint(70, 56));

    // Two of the points lie outside the window: conversion only shifts by the window's position
    // and does not clip.
    const BPoint points[] = {BPoint(0, 0), BPoint(39, 19), BPoint(-5, 7), BPoint(1000, 3)};
    for (BPoint point : points) {
        BPoint onScreen = window->ConvertToScreen(point);
        EXPECT_EQ(onScreen, BPoint(point.x + 70, point.y + 56));
        EXPECT_EQ(window->ConvertFromScreen(onScreen), point);
    }
    EXPECT_EQ(window->ConvertToScreen(window->Bounds()), window->Frame());
    quit(window);
}

TEST(BWindowDrawing, SecondThreadDrawingUnderTheLockNeitherDeadlocksNorLosesAPass) {
    BWindow* window = new BWindow(BRect(0, 0, 59, 39), "busy", B_TITLED_WINDOW, 0);
    auto* view =
        new RecordingView(BRect(0, 0, 59, 39), "view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW, kRed);
    window->AddChild(view);
    window->Show();
    constexpr int kRounds = 200;
    finishesWithin(std::chrono::seconds(60), [&] {
        std::thread drawer([&] {
            for (int i = 0; i < kRounds; i++) {
                // A failing ASSERT inside a lambda leaves only that lambda, not the test.
                ASSERT_TRUE(window->Lock());
                // The transaction opens and closes under one hold of the lock, so the two counts
                // must both equal the number of rounds at the end.
                window->BeginViewTransaction();
                view->SetHighColor(kBlue);
                // The remainder keeps the column between 0 and 59, inside the view, over all 200
                // rounds.
                view->FillRect(BRect(i % 60, 0, i % 60, 39));
                view->Invalidate(BRect(0, 0, 9, 9));
                window->EndViewTransaction();
                view->Sync();
                window->Unlock();
            }
        });
        for (int i = 0; i < kRounds; i++) {
            ASSERT_TRUE(window->Lock());
            view->Invalidate(BRect(i % 60, 20, i % 60, 39));
            window->Unlock();
        }
        // The drawer uses this lambda's surroundings by reference and must end before the lambda
        // does; a std::thread destroyed unjoined would end the process.
        drawer.join();
    });
    // Every Invalidate is followed by a pass: the last one too.
    ASSERT_TRUE(window->Lock());
    view->Invalidate(BRect(50, 30, 59, 39));
    // Read before the lock is released, so the pass caused by this Invalidate is not yet in the
    // number.
    int32 passes = window->countDrawingPasses();
    window->Unlock();
    EXPECT_TRUE(waitUntil([&] { return window->countDrawingPasses() > passes; }));
    // Earlier areas not drawn yet may share that pass.
    EXPECT_TRUE(view->update().Contains(BRect(50, 30, 59, 39)));
    EXPECT_EQ(window->countBeginTransactions(), kRounds);
    EXPECT_EQ(window->countEndTransactions(), kRounds);
    // Not an exact count, because RecordingView syncs in Draw as well.
    EXPECT_GE(window->countSyncs(), kRounds);
    quit(window);
}

TEST(BWindowDrawing, InvalidatesBeforeAPassCoalesceIntoOneDraw) {
    BWindow* window = new BWindow(BRect(0, 0, 29, 29), "coalesce", B_TITLED_WINDOW, 0);
    auto* view =
        new RecordingView(BRect(0, 0, 29, 29), "view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW, kRed);
    window->AddChild(view);
    window->Show();
    // The first pass must be over before counting, or its draw would be mixed up with the one
    // under test.
    ASSERT_TRUE(waitUntil([&] { return window->countDrawingPasses() >= 1; }));
    // Holding the lock keeps the window thread from drawing between the three calls, so they must
    // all end up in the same pass.
    ASSERT_TRUE(window->Lock());
    int32 draws = view->drawCount();
    view->Invalidate(BRect(1, 1, 2, 2));
    view->Invalidate(BRect(20, 10, 25, 12));
    view->Invalidate(BRect(5, 25, 6, 26));
    window->Unlock();
    ASSERT_TRUE(waitUntil([&] { return view->drawCount() > draws; }));
    // Leaves 50 ms for a second draw to show up, which the exact count below would then catch.
    snooze(50000);
    EXPECT_EQ(view->drawCount(), draws + 1);
    // The smallest rectangle around all three areas: left and top 1 from the first, right 25 from
    // the second, bottom 26 from the third.
    EXPECT_EQ(view->update(), BRect(1, 1, 25, 26));
    quit(window);
}

TEST(BWindowDrawing, TransactionsSyncAndFlushNeverWaitForABlockedWindowThread) {
    BWindow* window = new BWindow(BRect(0, 0, 19, 19), "blocked", B_TITLED_WINDOW, 0);
    auto* view =
        new RecordingView(BRect(0, 0, 19, 19), "view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW, kRed);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(waitUntil([&] { return window->countDrawingPasses() >= 1; }));
    finishesWithin(std::chrono::seconds(60), [&] {
        ASSERT_TRUE(window->Lock());
        // The window thread now waits for the lock to draw this.
        view->Invalidate();
        // Gives the window thread 20 ms to reach the lock, so the calls below really run while it
        // is blocked.
        snooze(20000);
        window->BeginViewTransaction();
        // Nested on purpose: the inner begin and end are counted too, hence 2 of each below.
        window->BeginViewTransaction();
        view->SetHighColor(kBlue);
        view->FillRect(BRect(0, 0, 3, 3));
        window->EndViewTransaction();
        window->EndViewTransaction();
        window->Sync();
        window->Flush();
        view->Flush();
        // Checked before unlocking, because the waiting pass will fill the whole view red again.
        EXPECT_TRUE(sameRGB(window->pixelAt(2, 2), kBlue));
        window->Unlock();
    });
    EXPECT_EQ(window->countBeginTransactions(), 2);
    EXPECT_EQ(window->countEndTransactions(), 2);
    EXPECT_GE(window->countSyncs(), 1);
    // One flush through the window and one through the view, which counts for its window.
    EXPECT_EQ(window->countFlushes(), 2);
    quit(window);
}

TEST(BWindowLifecycle, QuitRequestedMessageClosesTheWindowWhenItAgrees) {
    auto* window = new RecordingWindow(BRect(0, 0, 9, 9));
    window->Show();
    window->agreesToQuit = false;
    int32 deletedBefore = windowsDeleted.load();
    ASSERT_EQ(window->PostMessage(B_QUIT_REQUESTED), B_OK);
    // Called only to wait: its marker is queued behind the quit request, so the refusal has been
    // dealt with once it returns.
    window->handledSoFar(); // handled after the request
    EXPECT_EQ(windowsDeleted.load(), deletedBefore);
    window->agreesToQuit = true;
    ASSERT_EQ(window->PostMessage(B_QUIT_REQUESTED), B_OK);
    // The window may be gone as soon as the request is posted, so only the global counter is used
    // from here on, and quit is not called.
    EXPECT_TRUE(waitUntil([&] { return windowsDeleted.load() == deletedBefore + 1; }));
}

TEST(BWindowAttributes, ConstructorKeepsTypeFlagsAndTitleOnTheCurrentWorkspace) {
    BWindow* window = new BWindow(BRect(0, 0, 9, 9), "menu", B_BORDERED_WINDOW, B_AVOID_FOCUS);
    EXPECT_EQ(window->Type(), B_BORDERED_WINDOW);
    EXPECT_EQ(window->Look(), B_BORDERED_WINDOW_LOOK);
    EXPECT_EQ(window->Feel(), B_NORMAL_WINDOW_FEEL);
    EXPECT_EQ(window->Flags(), uint32(B_AVOID_FOCUS));
    EXPECT_STREQ(window->Title(), "menu");
    // Workspaces are a mask with one bit each, so the current one appears as 1 shifted by its
    // index.
    EXPECT_EQ(window->Workspaces(), uint32(1) << current_workspace());
    window->Quit();
}

TEST(BWindowAttributes, WorkspacesAreNeverZero) {
    BWindow* window = new BWindow(BRect(0, 0, 9, 9), "menu", B_BORDERED_WINDOW, B_AVOID_FOCUS);
    struct {
        uint32 given;
        uint32 kept;
    } const workspaceCases[] = {
        {B_CURRENT_WORKSPACE, uint32(1) << current_workspace()},
        {0x4, 0x4},
        {B_ALL_WORKSPACES, B_ALL_WORKSPACES},
    };
    for (const auto& workspaceCase : workspaceCases) {
        window->SetWorkspaces(workspaceCase.given);
        EXPECT_EQ(window->Workspaces(), workspaceCase.kept) << workspaceCase.given;
    }
    window->Quit();
}

TEST(BWindowAttributes, SettersKeepWhatTheyAreGiven) {
    BWindow* window = new BWindow(BRect(0, 0, 9, 9), "menu", B_BORDERED_WINDOW, B_AVOID_FOCUS);
    window->SetTitle("renamed");
    EXPECT_STREQ(window->Title(), "renamed");
    // A null title is accepted and reads back as an empty string, not as null.
    window->SetTitle(NULL);
    EXPECT_STREQ(window->Title(), "");
    EXPECT_EQ(window->SetType(B_DOCUMENT_WINDOW), B_OK);
    EXPECT_EQ(window->Type(), B_DOCUMENT_WINDOW);
    EXPECT_EQ(window->SetLook(B_NO_BORDER_WINDOW_LOOK), B_OK);
    EXPECT_EQ(window->Look(), B_NO_BORDER_WINDOW_LOOK);
    EXPECT_EQ(window->SetFeel(B_FLOATING_APP_WINDOW_FEEL), B_OK);
    EXPECT_EQ(window->Feel(), B_FLOATING_APP_WINDOW_FEEL);
    EXPECT_EQ(window->SetFlags(B_NOT_RESIZABLE | B_NOT_ZOOMABLE), B_OK);
    EXPECT_EQ(window->Flags(), uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
    window->Quit();
}

TEST(BWindowAttributes, AnyNumberIsATypeLookOrFeel) {
    BWindow* window = new BWindow(BRect(0, 0, 9, 9), "menu", B_BORDERED_WINDOW, B_AVOID_FOCUS);
    // -1 for "no type", and whatever a description file holds.
    window->SetType(static_cast<window_type>(-1));
    EXPECT_EQ(static_cast<int32>(window->Type()), -1);
    window->SetLook(static_cast<window_look>(12345));
    EXPECT_EQ(static_cast<int32>(window->Look()), 12345);
    window->SetFeel(static_cast<window_feel>(-7));
    EXPECT_EQ(static_cast<int32>(window->Feel()), -7);
    window->Quit();
}

namespace {

// The other fields mean something only when valid is true.
struct PNGHeader {
    bool valid = false;
    uint32 width = 0, height = 0;
    int colourType = -1;
};

PNGHeader readPNGHeader(const std::string& path) {
    PNGHeader header;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == NULL)
        return header;
    // Just enough bytes to reach the colour type: 8 of signature, 4 of chunk length, 4 of chunk
    // name at 12, width at 16, height at 20, bit depth at 24 and colour type at 25. A shorter file
    // is reported as not valid.
    unsigned char bytes[26];
    size_t got = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (got != sizeof bytes || memcmp(bytes, signature, 8) != 0 || memcmp(bytes + 12, "IHDR", 4))
        return header;
    // PNG stores numbers with the highest byte first, so 0, 0, 0, 25 reads as 25. Widening to
    // uint32 before shifting keeps a high first byte out of a signed int's sign bit.
    auto big = [&](int at) {
        return uint32(bytes[at]) << 24 | uint32(bytes[at + 1]) << 16 | uint32(bytes[at + 2]) << 8 |
               bytes[at + 3];
    };
    header.valid = true;
    header.width = big(16);
    header.height = big(20);
    header.colourType = bytes[25];
    return header;
}

} // namespace

TEST(BWindowSnapshots, EveryPassWritesAnOpaquePNGIntoTheSnapshotDirectory) {
    // Must be a writable array, since mkdtemp puts the chosen name in place of the X characters.
    char directory[] = "/tmp/kessaly-window-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    // Set only while the window is constructed, so the test relies on the directory being picked
    // up there. Unsetting it keeps windows of later tests from writing snapshots.
    setenv("KESSALY_SNAPSHOT_DIR", directory, 1);
    BWindow* window = new BWindow(BRect(0, 0, 24, 14), "snap shot", B_TITLED_WINDOW, 0);
    unsetenv("KESSALY_SNAPSHOT_DIR");
    auto* view =
        new RecordingView(BRect(0, 0, 24, 14), "view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW, kRed);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(waitUntil([&] { return window->countDrawingPasses() >= 1; }));

    std::string snapshot;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".png")
            snapshot = entry.path().string();
    ASSERT_FALSE(snapshot.empty());
    // The space in the title appears as an underscore in the file name.
    EXPECT_NE(snapshot.find("snap_shot"), std::string::npos);
    PNGHeader header = readPNGHeader(snapshot);
    ASSERT_TRUE(header.valid);
    // One more than the frame's extent in each direction: 24 gives 25 pixels and 14 gives 15.
    EXPECT_EQ(header.width, 25u);
    EXPECT_EQ(header.height, 15u);
    EXPECT_EQ(header.colourType, 2); // RGB: the surface is opaque

    // Written only after the search above, so it cannot be mistaken for the snapshot of a pass.
    std::string explicitPath = std::string(directory) + "/explicit.png";
    ASSERT_EQ(window->writeToPNG(explicitPath.c_str()), B_OK);
    EXPECT_TRUE(readPNGHeader(explicitPath).valid);
    quit(window);
    // Comes after quit, so the directory is not removed while the window may still be drawing and
    // writing into it.
    std::filesystem::remove_all(directory);
}
