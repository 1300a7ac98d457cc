// DrawTrail into a box's picture, nine circles a step: time per step and heap allocations
// per step, against the toolkit alone drawing the same nine circles with brushes made in
// advance.
//
// Every allocation function is replaced here by one that counts, on the benchmark's thread
// and while a benchmark's loop runs, who called it: code in this executable (the project's
// code, with what it inlined from headers) or code in a shared library (the toolkit, the
// C++ runtime).
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "bench_support.h"
#include "core/trail.h"
#include "platform/qt/picture_canvas.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
// The bounds of this executable's code, from the linker.
extern const char __executable_start;
extern const char etext;
}

namespace {

struct AllocationCounts {
    std::uint64_t own = 0;      // called from this executable
    std::uint64_t toolkit = 0;  // called from a shared library
};

thread_local bool counting = false;
thread_local AllocationCounts counts;

inline void Count(const void* caller) {
    if (counting) {
        const auto* address = static_cast<const char*>(caller);
        if (address >= &__executable_start && address < &etext) {
            ++counts.own;
        } else {
            ++counts.toolkit;
        }
    }
}

void* Allocate(std::size_t size, const void* caller) {
    Count(caller);
    void* pointer = __libc_malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment, const void* caller) {
    Count(caller);
    void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

}  // namespace

// The C allocation functions, forwarded to the C library's own.
extern "C" void* malloc(std::size_t size) noexcept {
    Count(__builtin_return_address(0));
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    Count(__builtin_return_address(0));
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, std::size_t size) noexcept {
    Count(__builtin_return_address(0));
    return __libc_realloc(pointer, size);
}
extern "C" void free(void* pointer) noexcept {
    __libc_free(pointer);
}
extern "C" void* memalign(std::size_t alignment, std::size_t size) noexcept {
    Count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    Count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** pointer, std::size_t alignment, std::size_t size) noexcept {
    Count(__builtin_return_address(0));
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* memory = __libc_memalign(alignment, size);
    if (memory == nullptr) {
        return ENOMEM;
    }
    *pointer = memory;
    return 0;
}

// The C++ ones.
void* operator new(std::size_t size) {
    return Allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
    return Allocate(size, __builtin_return_address(0));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Count(__builtin_return_address(0));
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Count(__builtin_return_address(0));
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment, __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment, __builtin_return_address(0));
}
void operator delete(void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    __libc_free(pointer);
}

namespace {

// The picture of box 9 and those below it, 113 x 169.
const QSize kBoxSize(113, 169);

// Runs `step` per iteration with allocations counted, and reports them per step.
template <typename Step>
void CountingSteps(benchmark::State& state, Step step) {
    for (int i = 0; i < 100; ++i) {  // steady state: nine circles, every brush made
        step();
    }
    counts = {};
    counting = true;
    for (auto _ : state) {
        step();
    }
    counting = false;
    const auto steps = static_cast<double>(state.iterations());
    state.counters["own_allocs_per_step"] = static_cast<double>(counts.own) / steps;
    state.counters["toolkit_allocs_per_step"] = static_cast<double>(counts.toolkit) / steps;
}

void BM_DrawTrail(benchmark::State& state) {
    kringelei::platform::qt::PictureCanvas canvas(kBoxSize, {});
    kringelei::core::TrailState trail{52, 26, 0};
    std::lock_guard lock(canvas);
    CountingSteps(state, [&] {
        kringelei::core::DrawTrail(trail, canvas);
        benchmark::DoNotOptimize(trail.StepCount);
    });
}

// The same on a picture at a screen's device pixel ratio (in hundredths): at a fractional
// one the circles fall at several sub-pixel phases, each with stamps of its own.
void BM_DrawTrailAtRatio(benchmark::State& state) {
    kringelei::platform::qt::PictureCanvas canvas(kBoxSize, {});
    kringelei::core::TrailState trail{52, 26, 0};
    std::lock_guard lock(canvas);
    canvas.SetDevicePixelRatio(static_cast<double>(state.range(0)) / 100);
    CountingSteps(state, [&] {
        kringelei::core::DrawTrail(trail, canvas);
        benchmark::DoNotOptimize(trail.StepCount);
    });
}

// The toolkit alone: the same nine brush changes and aliased ellipses, one-pixel black pen,
// brushes and rectangles made in advance.
void BM_QtNineEllipses(benchmark::State& state) {
    QImage picture(kBoxSize, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.setRenderHint(QPainter::Antialiasing, false);
    std::array<QBrush, 9> brushes;
    std::array<QRect, 9> rects;
    for (int k = 0; k < 9; ++k) {
        brushes[static_cast<std::size_t>(k)] = QBrush(QColor(255 - 20 * k, 0, 0));
        const auto p = kringelei::core::CirclePosition({52, 26, 0}, 40 - k);
        rects[static_cast<std::size_t>(k)] = QRect(p.x, p.y - 10, 9, 9);
    }
    CountingSteps(state, [&] {
        for (std::size_t k = 0; k < 9; ++k) {
            painter.setBrush(brushes[k]);
            painter.drawEllipse(rects[k]);
        }
    });
}

BENCHMARK(BM_DrawTrail);
BENCHMARK(BM_DrawTrailAtRatio)->Arg(125)->Arg(150)->Arg(200)->Arg(300);
BENCHMARK(BM_QtNineEllipses);

}  // namespace

int main(int argc, char** argv) {
    return kringelei::bench::RunBenchmarks(argc, argv);
}
