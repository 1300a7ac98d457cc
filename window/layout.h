#pragma once

// The programs' window as designed (window/layout.txt), for the program and its tests.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/api/geometry.h"

namespace kringelei::window {

// Box `number`'s panel, at its place in the window's client area, and the height of the
// paint box that lies at its top-left corner, as wide as the panel.
struct PanelDesign {
    int number;
    platform::TRect place;
    std::int32_t paintBoxHeight;
};

// Button `number`, at its place in the window's client area.
struct ButtonDesign {
    int number;
    std::string_view caption;
    platform::TRect place;
};

}  // namespace kringelei::window

// kClientSize, kPanels and kButtons, in the build's own folder.
#include "window/layout_table.h"

namespace kringelei::window {

// Where the controls end, over which a window smaller than that scrolls: their largest right
// and bottom edges.
constexpr platform::TSize ControlsExtent() {
    platform::TSize extent;
    const auto reach = [&extent](const platform::TRect& place) {
        extent.width = std::max(extent.width, place.left + place.width);
        extent.height = std::max(extent.height, place.top + place.height);
    };
    for (const PanelDesign& panel : kPanels) {
        reach(panel.place);
    }
    for (const ButtonDesign& button : kButtons) {
        reach(button.place);
    }
    return extent;
}

inline constexpr platform::TSize kControlsExtent = ControlsExtent();

// The rows are numbered 1, 2, ... in the table's order.
template <typename Rows>
constexpr bool NumberedInOrder(const Rows& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].number != static_cast<int>(i) + 1) {
            return false;
        }
    }
    return true;
}
static_assert(NumberedInOrder(kPanels) && NumberedInOrder(kButtons),
              "window/layout.txt numbers its panels and buttons 1, 2, ... in order");

}  // namespace kringelei::window
