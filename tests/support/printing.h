#pragma once

// How googletest shows the interface's places and sizes, and the probe's scroll bars, in a
// failure.

#include <ostream>

#include "platform/api/geometry.h"
#include "support/probe.h"

namespace kringelei::platform {

inline void PrintTo(const TPoint& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ")";
}

inline void PrintTo(const TSize& size, std::ostream* out) {
    *out << size.width << " x " << size.height;
}

inline void PrintTo(const TRect& rect, std::ostream* out) {
    *out << "{" << rect.left << ", " << rect.top << ", " << rect.width << " x " << rect.height
         << "}";
}

}  // namespace kringelei::platform

namespace kringelei::test::probe {

inline void PrintTo(const ScrollBars& bars, std::ostream* out) {
    *out << (bars.horizontal ? "horizontal" : "no horizontal") << " and "
         << (bars.vertical ? "vertical" : "no vertical") << " scroll bar";
}

}  // namespace kringelei::test::probe
