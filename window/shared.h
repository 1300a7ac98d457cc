#pragma once

#include <atomic>
#include <cstdint>

namespace kringelei::window {

// Centre of every box's trail, measured on the first box when the window first becomes
// active. Written on the GUI thread, read by Start handlers and workers.
inline std::atomic<std::int32_t> CenterX{0};
inline std::atomic<std::int32_t> CenterY{0};

// Set by "Ende", cleared by every Start; every worker ends at the end of a pass in which
// it finds the flag set.
inline std::atomic<bool> StopRequested{false};

}  // namespace kringelei::window
