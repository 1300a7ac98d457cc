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
// started, all nine circles round the designed box's centre (52, 56), drawn by the calls in
// kCircles: the head first, in the square [73, 83) x [67, 77) of the box, the last circle in
// [59, 69) x [18, 28), each on top of the ones before it. Only its drawn part is kept, a
// rectangle of the box; every pixel outside it is the face. The case prints a layer's
// drawing in the same form. The browser's end-to-end tests (tests/web/kringelei_web_e2e.py)
// read kCircle from this file for their screenshots: keep its rows one string literal each.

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

// The calls that draw the trail, in order: the circle's red level k (red 255 - 20k) and the
// corners given to Ellipse, as the trail's geometry places step 9's circles where the
// reference was drawn. (Where 30 times a sine or cosine is 15, the last bit decides the
// truncation, and another processor may place a circle a pixel apart: the geometry is
// test_trail's to check, the raster this picture's.)
struct Circle {
    std::int32_t level;
    std::int32_t x1, y1, x2, y2;
};
inline constexpr std::array<Circle, 9> kCircles{{
    {0, 73, 77, 83, 67},
    {1, 77, 71, 87, 61},
    {2, 80, 63, 90, 53},
    {3, 82, 56, 92, 46},
    {4, 80, 49, 90, 39},
    {5, 77, 42, 87, 32},
    {6, 73, 35, 83, 25},
    {7, 67, 31, 77, 21},
    {8, 59, 28, 69, 18},
}};

// Where the trail's drawn part lies in the box.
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
