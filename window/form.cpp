#include "window/form.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "window/shared.h"

namespace kringelei::window {

namespace {

// The designed client area of the window, the extent of its controls ("Ende" ends at x 505,
// the lower row of buttons at y 513) and the grid of boxes, in pixels at 96 dots per inch.
// The window scrolls over the controls' extent: smaller than that, it shows scroll bars.
constexpr platform::TSize kClientSize{522, 520};
constexpr platform::TSize kControlsExtent{505, 513};
constexpr platform::TSize kPanelSize{113, 105};
constexpr std::array<int, 4> kColumnLefts{8, 128, 248, 368};
constexpr std::array<int, 4> kRowTops{8, 120, 232, 344};
constexpr std::array<int, TForm1::kBoxCount> kPaintBoxHeights{
    113, 121, 121, 121, 105, 129, 121, 113, 169, 169, 169, 169, 169, 169, 169, 169};

struct ButtonDesign {
    const char* caption;
    int left;
    int top;
    int width;
};
constexpr int kButtonHeight = 25;
constexpr std::array<ButtonDesign, TForm1::kButtonCount> kButtons{{
    {"Start1", 8, 456, 41},
    {"Start2", 56, 456, 41},
    {"Start3", 104, 456, 41},
    {"Start4", 152, 456, 41},
    {"Start5", 200, 456, 41},
    {"Start6", 248, 456, 41},
    {"Start7", 296, 456, 41},
    {"Start8", 344, 456, 41},
    {"Start9", 392, 456, 41},
    {"Ende", 456, 456, 49},
    {"Start10", 8, 488, 41},
    {"Start11", 56, 488, 41},
    {"Start12", 104, 488, 41},
    {"Start13", 152, 488, 41},
    {"Start14", 200, 488, 41},
    {"Start15", 248, 488, 41},
    {"Start16", 296, 488, 41},
}};

constexpr std::array<void (TForm1::*)(), TForm1::kButtonCount> kClickHandlers{
    &TForm1::Button1Click,  &TForm1::Button2Click,  &TForm1::Button3Click,  &TForm1::Button4Click,
    &TForm1::Button5Click,  &TForm1::Button6Click,  &TForm1::Button7Click,  &TForm1::Button8Click,
    &TForm1::Button9Click,  &TForm1::Button10Click, &TForm1::Button11Click, &TForm1::Button12Click,
    &TForm1::Button13Click, &TForm1::Button14Click, &TForm1::Button15Click, &TForm1::Button16Click,
    &TForm1::Button17Click,
};

std::string Numbered(std::string_view name, int number) {
    return std::string(name) + std::to_string(number);
}

// The caption without the spaces that push it along the title bar.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

TForm1::TForm1(ProgramInfo program)
    : TForm({.caption = program.caption,
             .position = program.position,
             .clientSize = kClientSize,
             .controlsExtent = kControlsExtent}),
      program_(std::move(program)) {
    SetName("Form1");
    SetAccessibleName(Trimmed(program_.caption));
    OnActivate = [this] { FormActivate(); };

    for (int box = 1; box <= kBoxCount; ++box) {
        const int row = (box - 1) / 4;
        const int column = (box - 1) % 4;
        platform::TPanel& panel = platform::TPanel::Create(
            *this, {kColumnLefts[column], kRowTops[row], kPanelSize.width, kPanelSize.height});
        panel.SetName(Numbered("Panel", box));
        panel.SetAccessibleName(Numbered("Box ", box));
        platform::TPaintBox& paintBox =
            platform::TPaintBox::Create(panel, {0, 0, kPanelSize.width, kPaintBoxHeights[box - 1]});
        paintBox.SetName(Numbered("PaintBox", box));
        panels_[box - 1] = &panel;
        paintBoxes_[box - 1] = &paintBox;
    }

    for (int number = 1; number <= kButtonCount; ++number) {
        const ButtonDesign& design = kButtons[number - 1];
        platform::TButton& button = platform::TButton::Create(
            *this, design.caption, {design.left, design.top, design.width, kButtonHeight});
        button.SetName(Numbered("Button", number));
        button.OnClick = [this, handler = kClickHandlers[number - 1]] { (this->*handler)(); };
        buttons_[number - 1] = &button;
    }

    // Each Start button controls its box, and "Ende" every box.
    for (int box = 1; box <= kBoxCount; ++box) {
        Button(StartButtonOf(box)).AddControlled(Panel(box));
        Button(kEndeButton).AddControlled(Panel(box));
        DescribeBox(box);
    }
    Button(kEndeButton).SetAccessibleDescription("Stop all boxes");

    threads_.SetYielding(program_.yielding);
    threads_.SetHandOverWaking(program_.handOverWaking);
    threads_.SetEndObserver([this](int box) { ShowRunning(box); });

    Button(1).SetFocus();
}

TForm1::~TForm1() {
    StopRequested = true;
    threads_.Shutdown();
}

void TForm1::FormActivate() {
    if (activated_) {
        return;
    }
    activated_ = true;
    // Height goes to x and width to y.
    CenterX = static_cast<std::int32_t>(std::trunc(Panel(1).Height() / 2.0));
    CenterY = static_cast<std::int32_t>(std::trunc(Panel(1).Width() / 2.0));
}

void TForm1::Button10Click() {
    StopRequested = true;
    stopping_ = std::any_of(running_.begin(), running_.end(), [](bool running) { return running; });
}

void TForm1::StartBox(int box) {
    FormActivate();
    StopRequested = false;
    stopping_ = false;
    program_.startWorker(*this, box);
    ShowRunning(box);
}

void TForm1::DescribeBox(int box) {
    const bool running = running_[box - 1];
    Button(StartButtonOf(box))
        .SetAccessibleDescription(Numbered("Start box ", box) +
                                  (running ? ", running" : ", not running"));
    Panel(box).SetAccessibleDescription(running ? "Running" : "Not running");
}

void TForm1::ShowRunning(int box) {
    if (box < 1 || box > kBoxCount) {
        return;
    }
    const bool running = threads_.RunningCount(box) > 0;
    if (running == running_[box - 1]) {
        return;  // another worker of a running box, or not the last one to end
    }
    running_[box - 1] = running;
    DescribeBox(box);
    if (!stopping_) {
        // Not said again for a user whose focus is on the box's Start button, which has
        // just told the same.
        Announce(Numbered("Box ", box) + (running ? " started" : " stopped"),
                 &Button(StartButtonOf(box)));
    } else if (std::none_of(running_.begin(), running_.end(), [](bool runs) { return runs; })) {
        stopping_ = false;
        Announce("All boxes stopped");
    }
}

}  // namespace kringelei::window
