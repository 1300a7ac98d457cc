/*
 * Records ellipses for comparison with expected ones: the brush colour last set is kept and copied
 * into the entry that the next ellipse appends.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/api/canvas.h"

namespace kringelei::test {

// A canvas that keeps the calls made on it.
class RecordingCanvas final : public platform::Canvas {
  public:
    struct EllipseCall {
        platform::TColor brush;
        std::int32_t x1, y1, x2, y2;
        friend bool operator==(const EllipseCall&, const EllipseCall&) = default;
        // How googletest shows a call in a failure.
        friend void PrintTo(const EllipseCall& call, std::ostream* out) {
            *out << "{brush 0x" << std::hex << call.brush << std::dec << ", " << call.x1 << ", "
                 << call.y1 << ", " << call.x2 << ", " << call.y2 << "}";
        }
    };

    // Leaves no entry of its own, so a colour replaced before an ellipse is drawn goes unnoticed.
    void SetBrushColor(platform::TColor color) override { brush_ = color; }
    void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override {
        ellipses.push_back({brush_, x1, y1, x2, y2});
    }

    // In drawing order, and not cleared between drawings.
    std::vector<EllipseCall> ellipses;

  private:
    // Ellipses drawn before a colour is set carry 0.
    platform::TColor brush_ = 0;
};

}  // namespace kringelei::test
