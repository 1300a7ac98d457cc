/*
 * Builds the window from the design tables, starts a worker for a box on request, and tells
 * assistive tools which boxes run. A click goes through the handler table to StartBox or, for
 * "Ende", to Button10Click, which only raises the shared StopRequested flag. The thread host
 * reports ends to ShowRunning, which compares its worker count with running_ and speaks only on a
 * change. StopWorkers must come before the form's members go.
 */
#include "window/form.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "window/layout.h"
#include "window/shared.h"

namespace kringelei::window {

namespace {

// The window's controls, as designed (window/layout.txt), one for each box and button.
static_assert(kPanels.size() == TForm1::kBoxCount && kButtons.size() == TForm1::kButtonCount,
              "window/layout.txt has a panel for each box and a row for each button");
static_assert(kButtons[TForm1::kEndeButton - 1].caption == "Ende",
              "the button between the two rows of Start buttons is \"Ende\"");

// Entry n - 1 serves button n, so the order matters. A list that is too short would still compile
// and leave null pointers at its end.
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
    // For "  Ab " first is 2 and the last non-space 3, so the length is 3 - 2 + 1 = 2. Text of
    // spaces alone returns early, as substr would throw at npos.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The base is initialised first and reads program before it is moved from; the body must use
// program_.
TForm1::TForm1(ProgramInfo program)
    : TForm({.caption = program.caption,
             .position = program.position,
             .clientSize = kClientSize,
             .controlsExtent = kControlsExtent}),
      program_(std::move(program)) {
    SetName("Form1");
    SetAccessibleName(Trimmed(program_.caption));
    OnActivate = [this] { FormActivate(); };

    for (const PanelDesign& design : kPanels) {
        const int box = design.number;
        platform::TPanel& panel = platform::TPanel::Create(*this, design.place);
        panel.SetName(Numbered("Panel", box));
        panel.SetAccessibleName(Numbered("Box ", box));
        platform::TPaintBox& paintBox =
            platform::TPaintBox::Create(panel, {0, 0, design.place.width, design.paintBoxHeight});
        paintBox.SetName(Numbered("PaintBox", box));
        panels_[box - 1] = &panel;
        paintBoxes_[box - 1] = &paintBox;
    }

    for (const ButtonDesign& design : kButtons) {
        const int number = design.number;
        platform::TButton& button = platform::TButton::Create(*this, design.caption, design.place);
        button.SetName(Numbered("Button", number));
        button.OnClick = [this, handler = kClickHandlers[number - 1]] { (this->*handler)(); };
        buttons_[number - 1] = &button;
    }

    // Each Start button controls its box, and "Ende" every box.
    for (int box = 1; box <= kBoxCount; ++box) {
        // Button 10 is "Ende", so box 9 pairs with button 9 but box 10 with button 11.
        Button(StartButtonOf(box)).AddControlled(Panel(box));
        Button(kEndeButton).AddControlled(Panel(box));
        // Sets the first "not running" texts here, since ShowRunning returns early while nothing
        // has changed.
        DescribeBox(box);
    }
    Button(kEndeButton).SetAccessibleDescription("Stop all boxes");

    threads_.SetYielding(program_.yielding);
    threads_.SetHandOverWaking(program_.handOverWaking);
    threads_.SetEndObserver([this](int box) { ShowRunning(box); });

    Button(1).SetFocus();
}

TForm1::~TForm1() {
    StopWorkers(std::chrono::steady_clock::duration::max());
}

bool TForm1::StopWorkers(std::chrono::steady_clock::duration patience) {
    // Raised before the wait: workers end on finding the flag, so waiting first would use up the
    // patience.
    StopRequested = true;
    return threads_.Shutdown(patience);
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
    // Stays false when no box runs, as no end would follow to announce.
    stopping_ = std::any_of(running_.begin(), running_.end(), [](bool running) { return running; });
}

void TForm1::StartBox(int box) {
    // The centre must be measured before a worker can read it.
    FormActivate();
    // Cleared before the start, or the new worker could end after its first pass.
    StopRequested = false;
    stopping_ = false;
    program_.startWorker(*this, box);
    // Goes by the worker count, so a failed start announces nothing.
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
    // With two workers in a box the count goes 1, 2, 1, 0: only the first and last steps are
    // announced.
    const bool running = threads_.RunningCount(box) > 0;
    if (running == running_[box - 1]) {
        return;  // another worker of a running box, or not the last one to end
    }
    // Stored first, because DescribeBox and the none_of check below read it.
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
