#pragma once

// The reference pictures of a trail at scale 1, drawn by Qt's painter (the Qt layer's
// canvas) and kept here, so that every windowing layer is held to the same pictures
// (canvas.cpp, OneTrailAtScaleOneIsTheReferencePicture): one ten-by-ten circle, and one
// whole trail made of nine of them.
//
// One character per pixel. In the circle, '#' is the outline's black, 'o' the brush's fill
// and '.' what the circle leaves alone. In the trail, '.' is the panel's face, '#' the
// outline's black, 'a' ... 'i' the nine reds of the circles from the head's (255, 0, 0) to
// the last one's (95, 0, 0), 20 apart. The trail is step 9 of a box whose worker has just
// started, all nine circles round the designed box's centre (52, 56): the head is drawn
// first, in the square [73, 83) x [67, 77) of the box, the last circle in [59, 69) x
// [18, 28), each on top of the ones before it. Only its drawn part is kept, a rectangle of
// the box; every pixel outside it is the face. The case prints a layer's drawing in the same
// form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kringelei::test::trail_reference {

// A circle's square, ten by ten, as Ellipse(x, y + 10, x + 10, y) draws it from (x, y) on.
inline constexpr std::int32_t kCircleSize = 10;
// clang-format off
inline constexpr std::array<std::string_view, kCircleSize> kCircle{
    "..######..",
    ".#oooooo#.",
    ".#oooooo#.",
    "#oooooooo#",
    "#oooooooo#",
    "#oooooooo#",
    "#oooooooo#",
    ".#oooooo#.",
    ".#oooooo#.",
    "..######..",
};
// clang-format on

// The trail's step, and where its drawn part lies in the box.
inline constexpr std::int32_t kStep = 9;
inline constexpr std::int32_t kLeft = 59;
inline constexpr std::int32_t kTop = 18;
inline constexpr std::int32_t kWidth = 33;
inline constexpr std::int32_t kHeight = 59;

// clang-format off
inline constexpr std::array<std::string_view, kHeight> kTrail{
    "..######.........................",
    ".#iiiiii#........................",
    ".#iiiiii#........................",
    "#iiiiiiii#######.................",
    "#iiiiiiii#hhhhhh#................",
    "#iiiiiiii#hhhhhh#................",
    "#iiiiiiii#hhhhhhh#...............",
    ".#iiiiii#hhhhhhhh#####...........",
    ".#iiiiii#hhhhhhhh#gggg#..........",
    "..#######hhhhhhhh#gggg#..........",
    ".........#hhhhhh#gggggg#.........",
    ".........#hhhhhh#gggggg#.........",
    "..........######ggggggg#.........",
    "..............#gggggggg#.........",
    "...............#gggggg####.......",
    "...............#gggggg#fff#......",
    "................######ffff#......",
    "..................#ffffffff#.....",
    "..................#ffffffff#.....",
    "..................#ffffffff#.....",
    "..................#ffffffff#.....",
    "...................#ffffff###....",
    "...................#ffffff#ee#...",
    "....................######eee#...",
    ".....................#eeeeeeee#..",
    ".....................#eeeeeeee#..",
    ".....................#eeeeeeee#..",
    ".....................#eeeeeeee#..",
    "......................#eeeeee##..",
    "......................#eeeeee#d#.",
    ".......................######dd#.",
    ".......................#dddddddd#",
    ".......................#dddddddd#",
    ".......................#dddddddd#",
    ".......................#dddddddd#",
    ".......................##dddddd#.",
    "......................#c#dddddd#.",
    "......................#cc######..",
    ".....................#cccccccc#..",
    ".....................#cccccccc#..",
    ".....................#cccccccc#..",
    ".....................#cccccccc#..",
    "......................#cccccc#...",
    "....................###cccccc#...",
    "...................#bbb######....",
    "...................#bbbbbb#......",
    "..................#bbbbbbbb#.....",
    "..................#bbbbbbbb#.....",
    "..................#bbbbbbbb#.....",
    "................###bbbbbbbb#.....",
    "...............#aaa#bbbbbb#......",
    "...............#aaa#bbbbbb#......",
    "..............#aaaaa######.......",
    "..............#aaaaaaaa#.........",
    "..............#aaaaaaaa#.........",
    "..............#aaaaaaaa#.........",
    "...............#aaaaaa#..........",
    "...............#aaaaaa#..........",
    "................######...........",
};
// clang-format on

// The character of the trail's pixel (x, y) of the drawn part, counted from its top-left
// corner; the face outside it.
constexpr char At(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
        return '.';
    }
    return kTrail[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

}  // namespace kringelei::test::trail_reference
