#pragma once

#include <array>
#include <cstdint>

#include "platform/api/color.h"
#include "platform/api/geometry.h"

namespace kringelei::platform {

// A rectangle to fill in one colour.
struct FilledRect {
    TRect rect;
    TColor color;
};

// Inside a raised panel of `size` with a bevel `bevel` pixels wide: its face, in the panel's
// own coordinates.
TRect PanelFace(TSize size, std::int32_t bevel);

// What a raised panel of `size` with a bevel `bevel` pixels wide shows, in the panel's own
// coordinates and in the order to fill them in: the face in the button-face colour, then the
// bevel over its edges, light above and left, dark below and right, the dark edges over the
// light ones' ends. Together they cover the panel.
std::array<FilledRect, 5> RaisedPanel(TSize size, std::int32_t bevel);

}  // namespace kringelei::platform
