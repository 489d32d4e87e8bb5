// Benchmarks of the rasteriser through views: filling and stroking rectangles, lines and
// ellipses, alpha filling, text, a full redraw of a 400×300 surface made of many small shapes,
// and a window's drawing pass over many views.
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
