#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string_view>

#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "platform/api/thread.h"

namespace kringelei::window {

class TForm1;

// What sets the two programs apart.
struct ProgramInfo {
    std::string_view caption;
    platform::TPoint position;  // initial top-left corner of the window
    // Creates and starts the worker for box `box` (1 ... 16); false when none could start.
    std::function<bool(TForm1& form, int box)> startWorker;
    // How the program's threads give way to the rest of the desktop.
    platform::Yielding yielding = platform::Yielding::kNone;
    // When the workers' hand-overs wake the GUI thread.
    platform::HandOverWaking handOverWaking = platform::HandOverWaking::kAtOnce;
    // The name of the program's menu entry on the desktop, and its summary for --help.
    std::string_view applicationId{};
    std::string_view summary{};
};

// The programs' only window: sixteen boxes in a 4 x 4 grid, a Start button for each box
// and the "Ende" button that stops them all.
class TForm1 final : public platform::TForm {
  public:
    static constexpr int kBoxCount = 16;
    static constexpr int kButtonCount = 17;
    static constexpr int kEndeButton = 10;

    explicit TForm1(ProgramInfo program);
    // Stops every worker and waits for it to end before the controls go.
    ~TForm1() override;

    // Stops every worker: sets StopRequested, refuses their hand-overs from now on, and waits
    // until they have all ended, or `patience` has passed; true if they have.
    bool StopWorkers(std::chrono::steady_clock::duration patience);

    // Controls by number, as they are named: Panel1 ... Panel16, Button1 ... Button17.
    platform::TPanel& Panel(int box) { return *panels_.at(box - 1); }
    platform::TPaintBox& PaintBox(int box) { return *paintBoxes_.at(box - 1); }
    platform::TButton& Button(int button) { return *buttons_.at(button - 1); }
    platform::ThreadHost& Threads() { return threads_; }

    // Whether box `box` runs, as assistive tools were last told: from its first worker's
    // start to its last worker's end.
    bool BoxRunning(int box) const { return running_.at(box - 1); }

    // The Start button of box `box`, and the box a Start button starts (0 for "Ende").
    static constexpr int StartButtonOf(int box) { return box <= 9 ? box : box + 1; }
    static constexpr int BoxStartedBy(int button) {
        return button < kEndeButton ? button : (button == kEndeButton ? 0 : button - 1);
    }

    // Measures the centre of the trails; runs once, when the window first becomes active,
    // or first shows, or first gets a click, whichever comes first.
    void FormActivate();

    void Button1Click() { StartBox(1); }
    void Button2Click() { StartBox(2); }
    void Button3Click() { StartBox(3); }
    void Button4Click() { StartBox(4); }
    void Button5Click() { StartBox(5); }
    void Button6Click() { StartBox(6); }
    void Button7Click() { StartBox(7); }
    void Button8Click() { StartBox(8); }
    void Button9Click() { StartBox(9); }
    void Button10Click();
    void Button11Click() { StartBox(10); }
    void Button12Click() { StartBox(11); }
    void Button13Click() { StartBox(12); }
    void Button14Click() { StartBox(13); }
    void Button15Click() { StartBox(14); }
    void Button16Click() { StartBox(15); }
    void Button17Click() { StartBox(16); }

  private:
    void StartBox(int box);
    // Tells assistive tools whether a worker of box `box` is running, once per change.
    void ShowRunning(int box);
    // Describes box `box` and its Start button as running or not.
    void DescribeBox(int box);

    ProgramInfo program_;
    bool activated_ = false;
    std::array<platform::TPanel*, kBoxCount> panels_{};
    std::array<platform::TPaintBox*, kBoxCount> paintBoxes_{};
    std::array<platform::TButton*, kButtonCount> buttons_{};
    std::array<bool, kBoxCount> running_{};
    // "Ende" was clicked while boxes ran, and no Start since: the boxes' ends are announced
    // together, once the last has ended.
    bool stopping_ = false;
    platform::ThreadHost threads_;
};

}  // namespace kringelei::window
