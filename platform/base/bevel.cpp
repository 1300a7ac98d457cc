/*
 * Computes a raised panel's rectangles and colours as plain values and draws nothing itself.
 */
#include "platform/base/bevel.h"

namespace kringelei::platform {

TRect PanelFace(TSize size, std::int32_t bevel) {
    // A 100 by 40 panel with bevel 2 has its face at (2, 2), 96 by 36.
    return {bevel, bevel, size.width - 2 * bevel, size.height - 2 * bevel};
}

std::array<FilledRect, 5> RaisedPanel(TSize size, std::int32_t bevel) {
    const std::int32_t w = size.width;
    const std::int32_t h = size.height;
    const std::int32_t b = bevel;
    return {{
        {PanelFace(size, bevel), clBtnFace},
        {{0, 0, w, b}, clBtnHighlight},
        {{0, b, b, h - 2 * b}, clBtnHighlight},
        {{0, h - b, w, b}, clBtnShadow},
        {{w - b, 0, b, h - b}, clBtnShadow},
    }};
}

}  // namespace kringelei::platform
