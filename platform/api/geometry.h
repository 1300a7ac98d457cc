#pragma once

#include <cstdint>

namespace kringelei::platform {

// Pixel places and sizes, designed for 96 dots per inch; the layer scales them to the
// screen. A control's rectangle is relative to its parent's client area.
struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};
struct TRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace kringelei::platform
