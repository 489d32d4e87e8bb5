// Benchmarks of the rasteriser through views: filling and stroking rectangles, lines and
// ellipses, alpha filling, text, a full redraw of a 400×300 surface made of many small shapes,
// and a window's drawing pass over many views. Where the X presenter is built, they begin with
// presenting a full 400×300 surface on an X server of their own (the image copy and put, with
// and without shared memory, and a window's Sync through the presenter) and the time from a
// key typed with xdotool to its B_KEY_DOWN dispatch; the medians are the counters.
#include <benchmark/benchmark.h>

#include "BBitmap.h"
#include "BFont.h"
#include "BRegion.h"
#include "BView.h"
#include "BWindow.h"
#include "OS.h"

namespace {

constexpr int32 kWidth = 400;
constexpr int32 kHeight = 300;

} // namespace

#ifdef KESSALY_X11_BENCH
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AppDefs.h"
#include "BMessage.h"
#include "BenchSupport.h"
#include "DrawingSurface.h"
#include "X11Image.h"
#include "XvfbServer.h"

namespace {

// Windows of the other benchmarks stay off any desktop; the presenter benchmarks point it at
// their own server before the process's first window.
const bool headlessByDefault = setenv("KESSALY_HEADLESS", "1", 1) == 0;

double milliseconds(bigtime_t microseconds) {
    return static_cast<double>(microseconds) / 1000.0;
}

// Copying a surface into the display's image and putting it, synced, on a server with and
// without MIT-SHM (argument 1 and 0).
void PresentFullSurfaceImage(benchmark::State& state) {
    bool shared = state.range(0) == 1;
    testing_support::XvfbServer server(shared);
    Display* display = XOpenDisplay(server.display().c_str());
    if (display == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    int screen = DefaultScreen(display);
    Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSync(display, False);
    auto image = X11Image::make(display, DefaultVisual(display, screen),
                                DefaultDepth(display, screen), kWidth, kHeight, shared);
    DrawingSurface surface(kWidth, kHeight, true);
    for (int32 y = 0; y < kHeight; y++)
        for (int32 x = 0; x < kWidth; x++)
            surface.setPixel(x, y, rgb_color{uint8(x), uint8(y), uint8(x ^ y), 255});
    clipping_rect all = surface.bounds();
    std::vector<bigtime_t> times;
    for (auto _ : state) {
        bigtime_t start = system_time();
        image->copyFrom(surface, all);
        image->put(window, gc, all);
        XSync(display, False);
        times.push_back(system_time() - start);
    }
    state.counters["median_ms"] = milliseconds(bench_support::percentile(times, 0.5));
    state.counters["shared_memory"] = image->isShared() ? 1 : 0;
    image.reset();
    XFreeGC(display, gc);
    XCloseDisplay(display);
}
BENCHMARK(PresentFullSurfaceImage)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The server of the presenter benchmarks, which the process's presenter stays connected to;
// the last of them ends it, so later windows are headless again.
std::unique_ptr<testing_support::XvfbServer>& presenterServer() {
    static std::unique_ptr<testing_support::XvfbServer> server;
    if (server == nullptr) {
        server = std::make_unique<testing_support::XvfbServer>();
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("KESSALY_HEADLESS", "0", 1);
    }
    return server;
}

// Records when each key down is dispatched and when the presenter made it.
class KeyTimingWindow : public BWindow {
public:
    KeyTimingWindow()
        : BWindow(BRect(0, 0, kWidth - 1, kHeight - 1), "bench keys", B_TITLED_WINDOW, 0) {}
    void DispatchMessage(BMessage* message, BHandler* handler) override {
        if (message->what == B_KEY_DOWN) {
            int64 when = 0;
            message->FindInt64("when", &when);
            made = when;
            dispatched = system_time();
            keys++;
        }
        BWindow::DispatchMessage(message, handler);
    }
    std::atomic<int32> keys{0};
    std::atomic<bigtime_t> made{0}, dispatched{0};
};

KeyTimingWindow* shownBenchWindow() {
    presenterServer();
    auto* window = new KeyTimingWindow;
    window->AddChild(new BView(window->Bounds(), "top", B_FOLLOW_ALL_SIDES, B_WILL_DRAW));
    window->Show();
    while (window->countDrawingPasses() < 1 || !window->IsActive())
        snooze(1000);
    return window;
}

// A window's Sync of its whole 400×300 surface: the copy, the presenter thread's put and the
// server's round trip.
void PresentFullSurfaceWindowSync(benchmark::State& state) {
    KeyTimingWindow* window = shownBenchWindow();
    std::vector<bigtime_t> times;
    for (auto _ : state) {
        bigtime_t start = system_time();
        window->Lock();
        window->Sync();
        window->Unlock();
        times.push_back(system_time() - start);
    }
    state.counters["median_ms"] = milliseconds(bench_support::percentile(times, 0.5));
    if (window->Lock())
        window->Quit();
}
BENCHMARK(PresentFullSurfaceWindowSync)->UseRealTime()->Unit(benchmark::kMicrosecond);

// From starting "xdotool key a" to the window's dispatch of the B_KEY_DOWN; the second median
// is the presenter's part, from making the message to its dispatch.
void KeyToDispatch(benchmark::State& state) {
    KeyTimingWindow* window = shownBenchWindow();
    snooze(200000);
    std::vector<bigtime_t> total, presenterPart;
    for (auto _ : state) {
        int32 keys = window->keys.load();
        bigtime_t start = system_time();
        if (system("xdotool key a") != 0) {
            state.SkipWithError("xdotool failed");
            break;
        }
        while (window->keys.load() == keys)
            snooze(50);
        total.push_back(window->dispatched.load() - start);
        presenterPart.push_back(window->dispatched.load() - window->made.load());
    }
    if (!total.empty()) {
        state.counters["median_ms"] = milliseconds(bench_support::percentile(total, 0.5));
        state.counters["made_to_dispatch_ms"] =
            milliseconds(bench_support::percentile(presenterPart, 0.5));
    }
    if (window->Lock())
        window->Quit();
    presenterServer().reset();
}
BENCHMARK(KeyToDispatch)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
#endif

namespace {

// A locked 400×300 bitmap with a view over all of it.
struct Screen {
    Screen()
        : bitmap(BRect(0, 0, kWidth - 1, kHeight - 1), B_RGB32, true),
          view(new BView(bitmap.Bounds(), "screen", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)) {
        bitmap.AddChild(view);
        bitmap.Lock();
    }
    ~Screen() { bitmap.Unlock(); }

    BBitmap bitmap;
    BView* view;
};

void FillWholeSurface(benchmark::State& state) {
    Screen screen;
    for (auto _ : state)
        screen.view->FillRect(screen.view->Bounds());
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(FillWholeSurface);

void FillWholeSurfaceMixedPattern(benchmark::State& state) {
    Screen screen;
    for (auto _ : state)
        screen.view->FillRect(screen.view->Bounds(), B_MIXED_COLORS);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(FillWholeSurfaceMixedPattern);

void FillWholeSurfaceConstantAlpha(benchmark::State& state) {
    Screen screen;
    screen.view->SetDrawingMode(B_OP_ALPHA);
    screen.view->SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_OVERLAY);
    screen.view->SetHighColor(20, 40, 60, 102);
    for (auto _ : state)
        screen.view->FillRect(screen.view->Bounds());
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(FillWholeSurfaceConstantAlpha);

void StrokeSmallRects(benchmark::State& state) {
    Screen screen;
    int32 i = 0;
    for (auto _ : state) {
        float x = static_cast<float>(i % 380), y = static_cast<float>((i * 7) % 280);
        screen.view->StrokeRect(BRect(x, y, x + 15, y + 11));
        i++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StrokeSmallRects);

void StrokeLinesFromThePen(benchmark::State& state) {
    Screen screen;
    int32 i = 0;
    screen.view->MovePenTo(0, 0);
    for (auto _ : state) {
        screen.view->StrokeLine(
            BPoint(static_cast<float>((i * 37) % kWidth), static_cast<float>((i * 53) % kHeight)));
        i++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StrokeLinesFromThePen);

void FillAndStrokeEllipses(benchmark::State& state) {
    Screen screen;
    int32 i = 0;
    for (auto _ : state) {
        float x = static_cast<float>(i % 360), y = static_cast<float>((i * 11) % 260);
        screen.view->FillEllipse(BRect(x, y, x + 30, y + 24));
        screen.view->StrokeArc(BRect(x, y, x + 30, y + 24), 30, 200);
        i++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FillAndStrokeEllipses);

// What a window does for a full update: erase, then draw many small widgets (bevelled boxes,
// labels' underlines, a few round knobs), each in its own pushed state and clip.
void FullRedrawOfManySmallShapes(benchmark::State& state) {
    Screen screen;
    BView* view = screen.view;
    for (auto _ : state) {
        view->SetHighColor(216, 216, 216);
        view->FillRect(view->Bounds());
        for (int32 row = 0; row < 15; row++) {
            for (int32 column = 0; column < 10; column++) {
                float left = column * 40.0f, top = row * 20.0f;
                BRect frame(left + 2, top + 2, left + 37, top + 17);
                view->PushState();
                BRegion clip(frame);
                view->ConstrainClippingRegion(&clip);
                view->SetHighColor(255, 255, 255);
                view->StrokeLine(frame.LeftBottom(), frame.LeftTop());
                view->StrokeLine(frame.RightTop());
                view->SetHighColor(150, 150, 150);
                view->StrokeLine(frame.RightBottom());
                view->StrokeLine(frame.LeftBottom());
                view->SetHighColor(200, 200, 230);
                frame.InsetBy(1, 1);
                view->FillRect(frame);
                view->SetHighColor(0, 0, 229);
                view->StrokeLine(BPoint(left + 6, top + 14), BPoint(left + 30, top + 14),
                                 B_MIXED_COLORS);
                if ((row + column) % 3 == 0)
                    view->FillEllipse(BPoint(left + 32, top + 9), 3, 3);
                view->PopState();
            }
        }
        view->InvertRect(BRect(40, 40, 119, 59));
        view->Sync();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FullRedrawOfManySmallShapes);

// Status-window texts: 30 labels of about 20 characters, measured and drawn.
void DrawLabels(benchmark::State& state) {
    Screen screen;
    BView* view = screen.view;
    BFont font(*be_plain_font);
    font.SetSize(12);
    view->SetFont(&font);
    view->SetHighColor(0, 0, 0);
    view->SetLowColor(216, 216, 216);
    for (auto _ : state) {
        for (int32 line = 0; line < 30; line++) {
            view->DrawString("Connections: 1234567", BPoint(4, 10.0f + line * 9.5f));
            benchmark::DoNotOptimize(font.StringWidth("Messages received: 42"));
        }
        view->Sync();
    }
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(DrawLabels);

// A shown 400×300 window with 150 views that each fill and outline themselves: the time from
// Invalidate to the end of the drawing pass in the window thread.
class BoxView : public BView {
public:
    BoxView(BRect frame) : BView(frame, "box", B_FOLLOW_NONE, B_WILL_DRAW) {
        SetViewColor(216, 216, 216);
    }
    void Draw(BRect) override {
        BRect bounds = Bounds();
        SetHighColor(255, 255, 255);
        StrokeRect(bounds);
        bounds.InsetBy(2, 2);
        SetHighColor(200, 200, 230);
        FillRect(bounds);
    }
};

void WindowDrawingPass(benchmark::State& state) {
    BWindow* window =
        new BWindow(BRect(0, 0, kWidth - 1, kHeight - 1), "bench", B_TITLED_WINDOW, 0);
    BView* top = new BView(window->Bounds(), "top", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    window->AddChild(top);
    for (int32 row = 0; row < 15; row++)
        for (int32 column = 0; column < 10; column++)
            top->AddChild(
                new BoxView(BRect(column * 40 + 2, row * 20 + 2, column * 40 + 37, row * 20 + 17)));
    window->Show();
    while (window->countDrawingPasses() < 1)
        snooze(100);
    for (auto _ : state) {
        int32 passes = window->countDrawingPasses();
        window->Lock();
        top->Invalidate();
        window->Unlock();
        while (window->countDrawingPasses() == passes)
            snooze(20);
    }
    state.SetItemsProcessed(state.iterations());
    if (window->Lock())
        window->Quit();
}
BENCHMARK(WindowDrawingPass);

} // namespace
