#pragma once

#include <cstdint>

namespace kringelei::platform {

// A 24-bit colour, laid out as the Windows graphics services lay out theirs:
// red in the low byte, then green, then blue.
using TColor = std::uint32_t;

constexpr TColor RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return TColor{red} | (TColor{green} << 8) | (TColor{blue} << 16);
}

constexpr std::uint8_t GetRValue(TColor color) {
    return static_cast<std::uint8_t>(color);
}
constexpr std::uint8_t GetGValue(TColor color) {
    return static_cast<std::uint8_t>(color >> 8);
}
constexpr std::uint8_t GetBValue(TColor color) {
    return static_cast<std::uint8_t>(color >> 16);
}

// The system colours the window and its panels are painted in.
inline constexpr TColor clBtnFace = RGB(240, 240, 240);
inline constexpr TColor clBtnHighlight = RGB(255, 255, 255);
inline constexpr TColor clBtnShadow = RGB(160, 160, 160);
inline constexpr TColor clBlack = RGB(0, 0, 0);

}  // namespace kringelei::platform
