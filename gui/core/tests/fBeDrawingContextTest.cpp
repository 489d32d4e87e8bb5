// The platform-bound drawing contexts on shown windows: passes and their locks, transactions
// and syncs, attaching, the state calls read back from the view, the pen of each context, and
// the buffered context's bitmap.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BBitmap.h"
#include "BView.h"
#include "GuiTestSupport.h"
#include "fBeBufferContext.h"
#include "fBeDrawingContext.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::closeWindow;
using gui_testing::ProbeObject;
using gui_testing::showWindowWith;
using gui_testing::syncWindow;
using gui_testing::waitUntil;

// Compares the three colour channels and leaves alpha out, so a pixel read back from the window
// matches whatever alpha the painted colour had.
bool sameColor(rgb_color pixel, fColor color) {
    return pixel.red == color.red && pixel.green == color.green && pixel.blue == color.blue;
}

// The search resumes one character past each hit, so overlapping matches would count separately.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// A window of (60, 40) pixels, resizable, shown.
fWindow* shownWindow() {
    // The maximum of 1000 in each direction leaves room for the resize to 100 by 70 pixels that
    // the last test performs.
    return showWindowWith(new ProbeObject(nullptr, {58, 38}, {58, 38}, {1000, 1000}));
}

using fBeDrawingContextTest = ApplicationTest;

TEST_F(fBeDrawingContextTest, NestedPassesMakeOneTransactionAndOneSync) {
    fWindow* window = shownWindow();
    BWindow* platformWindow = window->getWindow();
    auto* context = dynamic_cast<fBeDrawingContext*>(window->getDrawingContext());
    ASSERT_NE(context, nullptr);
    fRegion region(fRectangle(0, 0, 9, 9));

    ASSERT_TRUE(platformWindow->Lock()); // keeps the window's thread from drawing meanwhile
    // The counters are compared with these starting values because showing the window may already
    // have drawn. The lock taken above keeps them still while the passes run.
    int32 begins = platformWindow->countBeginTransactions();
    int32 ends = platformWindow->countEndTransactions();
    int32 syncs = platformWindow->countSyncs();
    for (int pass = 0; pass < 3; pass++)
        ASSERT_TRUE(context->beginDrawing(region));
    EXPECT_EQ(context->getDepth(), 3);
    // One lock is the test's own and each of the three passes adds another, so nested passes take
    // the window lock again instead of sharing the first one.
    EXPECT_EQ(platformWindow->CountLocks(), 4);
    context->endDrawing();
    context->endDrawing();
    // Two of the three passes have ended and the depth is still 1, so neither the transaction nor
    // the sync may have happened yet. Ending them here would show a half-finished drawing.
    EXPECT_EQ(platformWindow->countEndTransactions(), ends);
    EXPECT_EQ(platformWindow->countSyncs(), syncs);
    context->endDrawing();
    // The whole nest costs one begin, one end and one sync. Only the end that brings the depth
    // back to 0 closes the transaction.
    EXPECT_EQ(platformWindow->countBeginTransactions(), begins + 1);
    EXPECT_EQ(platformWindow->countEndTransactions(), ends + 1);
    EXPECT_EQ(platformWindow->countSyncs(), syncs + 1);
    EXPECT_EQ(context->getDepth(), 0);
    // Every pass has given its lock back, which leaves the one taken by the test. A surplus lock
    // here would block the window's thread after the Unlock below.
    EXPECT_EQ(platformWindow->CountLocks(), 1);
    platformWindow->Unlock();
    closeWindow(window);
}

TEST_F(fBeDrawingContextTest, HiddenOrUnattachedContextsDrawNothingAndHoldNoLock) {
    fWindow* window = shownWindow();
    BWindow* platformWindow = window->getWindow();
    auto* context = dynamic_cast<fBeDrawingContext*>(window->getDrawingContext());
    window->hideWindow();
    fRegion region(fRectangle(0, 0, 9, 9));
    ASSERT_TRUE(platformWindow->Lock());
    // Read after the test's own Lock, so a refused pass that kept its lock would show up as one
    // more. Callers skip endDrawing after a refusal, so nothing else would release it.
    int32 locks = platformWindow->CountLocks();
    EXPECT_FALSE(context->beginDrawing(region));
    EXPECT_EQ(platformWindow->CountLocks(), locks);
    EXPECT_EQ(context->getDepth(), 0);
    platformWindow->Unlock();

    // A context without a window refuses the pass as a hidden one does. The buffered context also
    // has no valid bitmap at this point, since nothing has given it a size.
    fBeDrawingContext unattached;
    EXPECT_FALSE(unattached.beginDrawing(region));
    fBeBufferContext unattachedBuffer;
    EXPECT_FALSE(unattachedBuffer.beginDrawing(region));
    EXPECT_FALSE(unattachedBuffer.getBitmap()->IsValid());
    closeWindow(window);
}

TEST_F(fBeDrawingContextTest, ReattachingMovesTheViewToTheOtherWindow) {
    fWindow* first = shownWindow();
    fWindow* second = shownWindow();
    auto* context = new fBeDrawingContext;
    context->attachToWindow(first);
    // One child is the view of the context the window came with, the other is the view just
    // attached.
    EXPECT_EQ(first->getWindow()->CountChildren(), 2);
    EXPECT_EQ(context->getView()->Window(), first->getWindow());
    context->attachToWindow(second);
    // Attaching elsewhere takes the view out of the first window before it joins the second; a
    // view belongs to one window at a time.
    EXPECT_EQ(first->getWindow()->CountChildren(), 1);
    EXPECT_EQ(second->getWindow()->CountChildren(), 2);
    EXPECT_EQ(context->getView()->Window(), second->getWindow());
    // Sized to cover the window it joined.
    EXPECT_EQ(context->getView()->Frame(), second->getWindow()->Bounds());

    auto* buffer = new fBeBufferContext;
    buffer->attachToWindow(first);
    EXPECT_EQ(buffer->getVisibleView()->Window(), first->getWindow());
    // The off-screen bitmap gets the window's bounds on attaching, so that what is drawn into it
    // can cover the whole window when copied.
    EXPECT_EQ(buffer->getBitmap()->Bounds(), first->getWindow()->Bounds());
    buffer->attachToWindow(second);
    EXPECT_EQ(buffer->getVisibleView()->Window(), second->getWindow());
    EXPECT_EQ(first->getWindow()->CountChildren(), 1);

    // Both contexts are attached to the second window here. Deleting them removes their views,
    // taking its children from three back to one, and this happens before the window itself is
    // closed.
    delete context;
    delete buffer;
    EXPECT_EQ(second->getWindow()->CountChildren(), 1);
    closeWindow(first);
    closeWindow(second);
}

TEST_F(fBeDrawingContextTest, BlendingSettersCombineWithTheRecordedDefaults) {
    fWindow* window = shownWindow();
    auto* context = new fBeDrawingContext;
    context->attachToWindow(window);
    BView* view = context->getView();
    ASSERT_TRUE(window->getWindow()->Lock()); // the view is the window's
    // Pairs one setter call with the source mode and alpha function that the view must report
    // afterwards.
    struct Step {
        std::function<void()> set;
        source_alpha mode;
        alpha_function function;
    };
    // The order of the steps matters. A setter given one value resets the other to its default
    // instead of keeping the last one: after step one sets AlphaComposite, step two passes just
    // PixelAlpha and the function is B_ALPHA_OVERLAY again. Likewise step four brings
    // B_CONSTANT_ALPHA back after step three chose pixel alpha.
    const Step steps[] = {
        {[&] { context->setAlphaFunction(fDrawingContext::AlphaComposite); }, B_CONSTANT_ALPHA,
         B_ALPHA_COMPOSITE},
        {[&] { context->setBlendingMode(fDrawingContext::PixelAlpha); }, B_PIXEL_ALPHA,
         B_ALPHA_OVERLAY},
        {[&] {
             context->setBlendingMode(fDrawingContext::PixelAlpha, fDrawingContext::AlphaComposite);
         },
         B_PIXEL_ALPHA, B_ALPHA_COMPOSITE},
        {[&] { context->setAlphaFunction(fDrawingContext::AlphaOverlay); }, B_CONSTANT_ALPHA,
         B_ALPHA_OVERLAY},
    };
    for (const Step& step : steps) {
        step.set();
        source_alpha mode;
        alpha_function function;
        view->GetBlendingMode(&mode, &function);
        EXPECT_EQ(mode, step.mode);
        EXPECT_EQ(function, step.function);
        // The casts compare by number, so the enumerators of fDrawingContext must keep the same
        // values as the platform's constants.
        EXPECT_EQ(context->getBlendingMode(),
                  static_cast<fDrawingContext::BlendingMode>(step.mode));
        EXPECT_EQ(context->getAlphaFunction(),
                  static_cast<fDrawingContext::AlphaFunction>(step.function));
    }
    context->setDrawingMode(fDrawingContext::AlphaMode);
    EXPECT_EQ(view->DrawingMode(), B_OP_ALPHA);
    context->setFrontColor(fColor(1, 2, 3, 4));
    EXPECT_EQ(context->getFrontColor(), fColor(1, 2, 3, 4));
    context->setPenSize(3);
    EXPECT_EQ(view->PenSize(), 3);
    // Deleted while the window is still locked, because the context's view is a child of that
    // window.
    delete context;
    window->getWindow()->Unlock();
    closeWindow(window);
}

TEST_F(fBeDrawingContextTest, NullClippingRegionEmptiesTheRecordButKeepsTheViewsClip) {
    fWindow* window = shownWindow();
    BWindow* platformWindow = window->getWindow();
    fDrawingContext* context = window->getDrawingContext();
    const fColor paint(250, 10, 10, 255);
    ASSERT_TRUE(platformWindow->Lock());
    ASSERT_TRUE(context->beginDrawing(fRegion(fRectangle(0, 0, 59, 39))));
    context->setClippingRegion(fRegion(fRectangle(10, 10, 19, 19)));
    // The cast selects the overload that takes a pointer; the line above uses the one that takes a
    // region.
    context->setClippingRegion(static_cast<const fRegion*>(nullptr));
    // Starts out non-empty, so the check below passes only if getClippingRegion really replaces
    // the content with the empty record.
    fRegion recorded(fRectangle(0, 0, 5, 5));
    context->getClippingRegion(recorded);
    EXPECT_FALSE(recorded.intersects(fRectangle(0, 0, 100, 100)));
    context->setFrontColor(paint);
    context->fillRectangle(fRectangle(0, 0, 59, 39), fDrawingContext::FrontPattern);
    context->endDrawing();
    // The fill covers the window, yet paint lands only within 10 to 19 in both directions: (15,
    // 15) is painted while (5, 5) and (25, 25) are not. The view therefore still clips to the last
    // real region, although the record is empty.
    EXPECT_TRUE(sameColor(platformWindow->pixelAt(15, 15), paint));
    EXPECT_FALSE(sameColor(platformWindow->pixelAt(5, 5), paint));
    EXPECT_FALSE(sameColor(platformWindow->pixelAt(25, 25), paint));
    platformWindow->Unlock();
    closeWindow(window);
}

TEST_F(fBeDrawingContextTest, EachContextKeepsItsOwnPenWhileWindowsDrawFromTwoThreads) {
    fWindow* windows[2] = {shownWindow(), shownWindow()};
    // Both drawing threads add to this counter, hence the atomic.
    std::atomic<int> mismatches{0};
    auto draw = [&](fWindow* window, fPoint pen) {
        fDrawingContext* context = window->getDrawingContext();
        fRegion region(fRectangle(0, 0, 9, 9));
        for (int round = 0; round < 1000; round++) {
            // A refused pass holds no lock and must not be ended, so the round is skipped without
            // calling endDrawing.
            if (!context->beginDrawing(region))
                continue;
            context->movePenTo(pen);
            // Bound as a reference and compared after the line is drawn. If contexts shared the
            // storage behind it, the other thread could write its own pen there in between, (7, 5)
            // over (2, 3) for instance, and the mismatch would be counted.
            const fPoint& reported = context->getPenPosition();
            context->drawLine(pen + fPoint(3, 0), fDrawingContext::FrontPattern);
            if (reported != pen)
                mismatches++;
            context->endDrawing();
        }
    };
    std::thread first(draw, windows[0], fPoint(2, 3));
    std::thread second(draw, windows[1], fPoint(7, 5));
    // Both threads must be finished before the windows they draw in are closed and before the
    // counter is read.
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
    closeWindow(windows[0]);
    closeWindow(windows[1]);
}

TEST_F(fBeDrawingContextTest, BufferedContextCopiesItsBitmapOncePerOutermostPass) {
    fBeBufferContext sized;
    testing::internal::CaptureStderr();
    // Takes a size in pixels, while BRect includes its right and bottom edges: 100 by 50 pixels
    // gives (0, 0, 99, 49). No window is needed for the bitmap and its view to get this size.
    sized.viewResized(100, 50);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sized.getBitmap()->Bounds(), BRect(0, 0, 99, 49));
    EXPECT_EQ(sized.getDrawingView()->Frame(), BRect(0, 0, 99, 49));

    fWindow* window = shownWindow();
    BWindow* platformWindow = window->getWindow();
    auto* buffer = new fBeBufferContext;
    // Held from before the attaching until the pixel is read, so that the window's own thread
    // cannot draw and add lines to the captured trace.
    ASSERT_TRUE(platformWindow->Lock());
    testing::internal::CaptureStderr();
    buffer->attachToWindow(window);
    fRegion region(fRectangle(0, 0, 59, 39));
    for (int pass = 0; pass < 3; pass++)
        ASSERT_TRUE(buffer->beginDrawing(region));
    buffer->setFrontColor(fColor(0, 200, 0, 255));
    buffer->fillRectangle(fRectangle(0, 0, 59, 39), fDrawingContext::FrontPattern);
    for (int pass = 0; pass < 3; pass++)
        buffer->endDrawing();
    std::string trace = testing::internal::GetCapturedStderr();
    // Each beginDrawing writes its line, nested or not, but the bitmap is copied once, when the
    // third endDrawing closes the outermost pass.
    EXPECT_EQ(occurrences(trace, "fBeBufferContext::beginDrawing()\n"), 3u);
    EXPECT_EQ(occurrences(trace, "Drawing stops, blit bitmap"), 1u);
    // The far corner of the 60 by 40 window shows both that the copy reached the window and that
    // it includes the last column and row.
    EXPECT_TRUE(sameColor(platformWindow->pixelAt(59, 39), fColor(0, 200, 0, 255)));
    platformWindow->Unlock();
    testing::internal::CaptureStderr();
    delete buffer;
    testing::internal::GetCapturedStderr();
    closeWindow(window);
}

TEST_F(fBeDrawingContextTest, BufferedWindowPaintsItsLastColumnAndRowAfterAResize) {
    const fColor background(10, 200, 30, 255);
    fWindow* window = shownWindow();
    BWindow* platformWindow = window->getWindow();
    auto* buffer = new fBeBufferContext;
    testing::internal::CaptureStderr();
    // Keeps the window's thread from drawing while the context is being exchanged and before the
    // buffered one has a view and a bitmap.
    ASSERT_TRUE(platformWindow->Lock());
    fDrawingContext* direct = window->getDrawingContext();
    window->setBackgroundColor(background);
    // The window's tree draws through the buffered context from now on.
    window->setDrawingContext(buffer);
    buffer->attachToWindow(window);
    // Read under the lock and before the resize, so a pass that the resize causes is sure to raise
    // the count above it.
    int32 passes = platformWindow->countDrawingPasses();
    // The arguments are the new right and bottom coordinates, so the window becomes 100 by 70
    // pixels.
    platformWindow->ResizeTo(99, 69);
    // The lock has to be released before waiting, or the window's thread could not handle the
    // resize and draw.
    platformWindow->Unlock();
    bool drawn = waitUntil([&] { return platformWindow->countDrawingPasses() > passes; });
    syncWindow(window);
    ASSERT_TRUE(platformWindow->Lock());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(drawn);
    EXPECT_EQ(window->getSize(), fPoint(100, 70));
    EXPECT_EQ(buffer->getBitmap()->Bounds(), BRect(0, 0, 99, 69));
    // Each point lies on the new last column 99 or last row 69, outside the old 60 by 40 area. A
    // bitmap left at its old size, or one pixel short, would leave them unpainted.
    for (BPoint corner : {BPoint(99, 0), BPoint(99, 69), BPoint(0, 69), BPoint(50, 69)})
        EXPECT_TRUE(sameColor(platformWindow->pixelAt(corner.x, corner.y), background))
            << corner.x << "," << corner.y;
    // The window gets its first context back before the buffered one is deleted, and under the
    // lock, so its thread cannot draw through a deleted context.
    window->setDrawingContext(direct);
    testing::internal::CaptureStderr();
    delete buffer;
    platformWindow->Unlock();
    testing::internal::GetCapturedStderr();
    closeWindow(window);
}

} // namespace
