#include "core/trail.h"

#include <cmath>
#include <numbers>

namespace kringelei::core {

namespace {

// Two's-complement arithmetic on 32 bits, wrapping like the hardware does.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t WrappingMultiply(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Sine and cosine of `degrees` degrees, each evaluated once, of the whole angle: later laps
// repeat the first one's offsets only as far as floating point does. On x86 the floating-point
// unit's own instruction gives both at once in extended precision, several times faster than
// the library's two functions; for the angles a step count gives (|theta| < 2^26) the offsets
// agree with the library's except where 30 sin or 30 cos is exactly +-15, where either
// truncation is right. Elsewhere the library computes them in double precision: there long
// double may be a type of software whose functions are no more exact than double's
// (WebAssembly's are), and at whole multiples of 90 degrees they fell just short of the whole
// values, where double's land on them.
void SineAndCosine(std::int32_t degrees, long double& sine, long double& cosine) {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    const long double theta =
        static_cast<long double>(degrees) * std::numbers::pi_v<long double> / 180.0L;
    asm("fsincos" : "=t"(cosine), "=u"(sine) : "0"(theta));
#else
    const double theta = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    sine = std::sin(theta);
    cosine = std::cos(theta);
#endif
}

// Where the circle at `position` lies from the centre of the path, x to the right and y up.
Point PathOffset(std::int32_t position) {
    const std::int32_t degrees = WrappingMultiply(kDegreesPerPosition, position);
    long double sine = 0;
    long double cosine = 0;
    SineAndCosine(degrees, sine, cosine);
    // Converting to an integer cuts toward zero.
    return {static_cast<std::int32_t>(sine * kPathRadius),
            static_cast<std::int32_t>(cosine * kPathRadius)};
}

}  // namespace

Point CirclePosition(const TrailState& state, std::int32_t position) {
    const Point offset = PathOffset(position);
    return {state.BoxCenterX + offset.x, state.BoxTopY + kPathRadius - offset.y};
}

void DrawCircle(const TrailState& state, platform::Canvas& canvas, std::uint8_t redLevel,
                std::int32_t position) {
    const Point p = CirclePosition(state, position);
    canvas.SetBrushColor(platform::RGB(redLevel, 0, 0));
    // (x, y) is the lower-left corner: the canvas orders the corners itself.
    canvas.Ellipse(p.x, p.y, p.x + kCircleSize, p.y - kCircleSize);
}

void DrawTrail(TrailState& state, platform::Canvas& canvas) {
    state.StepCount = WrappingAdd(state.StepCount, 1);
    DrawCircle(state, canvas, RedLevel(0), state.StepCount);
    for (std::int32_t k = 1; k <= kCirclesBehindHead; ++k) {
        if (state.StepCount > k) {
            DrawCircle(state, canvas, RedLevel(k), state.StepCount - k);
        }
    }
}

}  // namespace kringelei::core
