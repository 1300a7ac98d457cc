// One step on the GUI thread, on the offscreen platform: the synchronised program's step
// (wipe the panel, draw the trail, ask for the next frame) and the fast program's wipe (wipe
// what the worker drew, ask for the next frame), against a bare repaint of an empty widget
// of a box's size. The frames that show the steps come at the display's pace and are not
// part of a step.
//
// Each iteration also delivers what the step left posted, so nothing a step defers is left
// out of its time.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <QWindow>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "core/trail.h"
#include "fast/worker.h"
#include "platform/qt/controls.h"
#include "platform/qt/form.h"
#include "synced/worker.h"
#include "window/shared.h"

namespace {

using kringelei::bench::Clock;
using kringelei::window::TForm1;

constexpr int kBox = 6;

void ShowAndSettle(QWidget& widget) {
    widget.show();
    while (widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
}

// For a step that needs nothing drawn before it.
void NothingDrawn() {}

// Times `step` plus the delivery of what it posted, iteration by iteration; `prepare` runs
// before each step, untimed.
template <typename Prepare, typename Step>
void TimeSteps(benchmark::State& state, Prepare prepare, Step step) {
    for (auto _ : state) {
        prepare();
        const auto start = Clock::now();
        step();
        QCoreApplication::sendPostedEvents();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// Counts the paint events a widget receives.
struct PaintCount : QObject {
    explicit PaintCount(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    benchmark::IterationCount count = 0;
};

std::unique_ptr<TForm1> ShownForm(kringelei::window::ProgramInfo program) {
    auto form = std::make_unique<TForm1>(std::move(program));
    ShowAndSettle(form->Native());
    form->FormActivate();
    return form;
}

void BM_BareRepaint(benchmark::State& state) {
    // A window like the programs' client area, with one empty widget where a box would be.
    QWidget window;
    window.resize(522, 520);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* empty = new QWidget(&window);
    empty->setGeometry(128, 120, 113, 105);
    ShowAndSettle(window);
    const auto repaint = [&] { empty->repaint(); };
    TimeSteps(state, NothingDrawn, repaint);
}

void BM_SyncedRepaintAndDraw(benchmark::State& state) {
    auto form = ShownForm(kringelei::synced::Program());
    // What the worker sets before its first step.
    kringelei::synced::TrailState& trail = kringelei::synced::TrailStates[kBox - 1];
    trail.BoxCenterX = kringelei::window::CenterX.load();
    trail.BoxTopY = kringelei::window::CenterY - 30;
    trail.StepCount = 0;
    // Never started: its step is called here instead.
    kringelei::synced::ZeichenFred worker(*form, kBox);
    for (int i = 0; i < 20; ++i) {  // up to nine circles
        worker.RepaintAndDraw();
        QCoreApplication::sendPostedEvents();
    }
    PaintCount paints(kringelei::platform::qt::Widget(form->PaintBox(kBox)));
    const auto step = [&] { worker.RepaintAndDraw(); };
    TimeSteps(state, NothingDrawn, step);
    if (paints.count != 0) {
        state.SkipWithError("a step painted the box itself");
    }
}

// Draws the trail of the fast program's box from a thread of its own, as its worker does,
// and waits until it has.
class Drawer {
  public:
    explicit Drawer(kringelei::platform::TCanvas& canvas) : canvas_(canvas) {}
    ~Drawer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void DrawOneStep() {
        std::unique_lock lock(mutex_);
        ++requested_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return drawn_ == requested_; });
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || drawn_ != requested_; });
            if (stop_) {
                return;
            }
            {
                std::lock_guard canvasLock(canvas_);
                kringelei::core::DrawTrail(kringelei::fast::TrailStates[kBox - 1], canvas_);
            }
            ++drawn_;
            changed_.notify_all();
        }
    }

    kringelei::platform::TCanvas& canvas_;
    std::mutex mutex_;
    std::condition_variable changed_;
    long requested_ = 0;
    long drawn_ = 0;
    bool stop_ = false;
    std::thread thread_{[this] { Run(); }};
};

void BM_FastRepaintBox(benchmark::State& state) {
    auto form = ShownForm(kringelei::fast::Program());
    kringelei::fast::ZeichenFred worker(form->Threads(), kBox, form->PaintBox(kBox),
                                        kringelei::window::CenterX,
                                        kringelei::window::CenterY - 30);
    Drawer drawer(form->PaintBox(kBox).Canvas());
    for (int i = 0; i < 20; ++i) {  // up to nine circles
        drawer.DrawOneStep();
        worker.RepaintBox();
        QCoreApplication::sendPostedEvents();
    }
    PaintCount paints(kringelei::platform::qt::Widget(form->PaintBox(kBox)));
    const auto draw = [&] { drawer.DrawOneStep(); };
    const auto wipe = [&] { worker.RepaintBox(); };
    TimeSteps(state, draw, wipe);
    if (paints.count != 0) {
        state.SkipWithError("a wipe painted the box itself");
    }
}

BENCHMARK(BM_BareRepaint)->UseManualTime();
BENCHMARK(BM_SyncedRepaintAndDraw)->UseManualTime();
BENCHMARK(BM_FastRepaintBox)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    return kringelei::bench::RunBenchmarks(argc, argv);
}
