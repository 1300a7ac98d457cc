#pragma once

#include <cstdint>

#include "platform/api/color.h"

namespace kringelei::platform {

// What drawing code needs of a surface: a brush colour and ellipses.
//
// Ellipse(x1, y1, x2, y2) takes two opposite corners of the bounding rectangle in either
// order. The figure covers the columns left ... right - 1 and the rows top ... bottom - 1:
// the right and bottom edges lie outside it. It is outlined with a solid black pen one pixel
// wide and filled with the brush colour.
class Canvas {
  public:
    virtual void SetBrushColor(TColor color) = 0;
    virtual void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;

  protected:
    Canvas() = default;
    Canvas(const Canvas&) = default;
    Canvas& operator=(const Canvas&) = default;
    ~Canvas() = default;
};

}  // namespace kringelei::platform
