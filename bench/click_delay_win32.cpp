// The fast program's window, made in this process, with a hook on its GUI thread that tells
// when that thread takes a click out of its queue: bench/click_delay.py clicks through the X
// server and times each click from the X request to that moment.
//
// Talks over standard input and output, one line at a time:
//   out "ready X Y F"      the window shows; X Y is a place on the screen (the gap between
//                          the boxes 1, 2, 5 and 6) where a click does nothing, F the
//                          frequency of QueryPerformanceCounter
//   in  "start"            starts all sixteen boxes, as their Start buttons do
//   out "started N"        N workers run
//   out "click T"          the GUI thread has taken a mouse button press in the gap, at
//                          T by QueryPerformanceCounter
//   out "click elsewhere"  ... anywhere else: the measurement is void
//   in  "end" (or the end of the input)
//   out "running N"        N workers still ran; then the window closes
// The Windows API as the platform layer includes it, clear of the platform's own names.
#include "platform/win32/win32.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "fast/worker.h"
#include "platform/api/forms.h"
#include "window/form.h"

namespace {

// The gap's middle, in the coordinates of the window that holds the controls.
constexpr POINT kGap{124, 114};

HWND controlsWindow = nullptr;
HANDLE output = INVALID_HANDLE_VALUE;

void Say(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Runs on the GUI thread whenever it takes a message out of its queue.
LRESULT CALLBACK TakenMessage(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        LARGE_INTEGER taken;
        QueryPerformanceCounter(&taken);
        const MSG& message = *reinterpret_cast<const MSG*>(lParam);
        switch (message.message) {
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
                Say(message.hwnd == controlsWindow ? "click " + std::to_string(taken.QuadPart)
                                                   : "click elsewhere");
                break;
            case WM_NCLBUTTONDOWN:
            case WM_NCLBUTTONDBLCLK: Say("click elsewhere"); break;
            default: break;
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

std::atomic<bool> startAsked{false};
std::atomic<bool> endAsked{false};

// Reads the commands; wakes the GUI thread for each with an empty thread message.
void ReadCommands(DWORD guiThread) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    char c = 0;
    DWORD read = 0;
    while (ReadFile(input, &c, 1, &read, nullptr) && read == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line == "start") {
            startAsked = true;
        } else if (line == "end") {
            break;
        }
        line.clear();
        PostThreadMessageW(guiThread, WM_NULL, 0, 0);
    }
    endAsked = true;
    PostThreadMessageW(guiThread, WM_NULL, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    kringelei::platform::TApplication application(
        argc, argv, {.id = "bench_win32_click_delay", .summary = "", .version = ""});
    kringelei::window::TForm1 form(kringelei::fast::Program());
    form.Show();
    using std::chrono::milliseconds;
    for (int turn = 0; turn < 20; ++turn) {
        kringelei::platform::TApplication::ProcessMessages(milliseconds(10));
    }

    // The form's window and, in it, the window that holds the controls, as the layer made
    // them (see platform/win32/form.cpp).
    const HWND formWindow = FindWindowW(L"KringeleiForm", nullptr);
    controlsWindow = formWindow != nullptr
                         ? FindWindowExW(formWindow, nullptr, L"KringeleiClient", nullptr)
                         : nullptr;
    if (controlsWindow == nullptr) {
        std::fprintf(stderr, "bench_win32_click_delay: no window found\n");
        return 1;
    }
    POINT gap = kGap;
    MapWindowPoints(controlsWindow, HWND_DESKTOP, &gap, 1);
    if (WindowFromPoint(gap) != controlsWindow) {
        std::fprintf(stderr, "bench_win32_click_delay: the gap is covered\n");
        return 1;
    }
    const HHOOK hook =
        SetWindowsHookExW(WH_GETMESSAGE, TakenMessage, nullptr, GetCurrentThreadId());
    if (hook == nullptr) {
        std::fprintf(stderr, "bench_win32_click_delay: no hook\n");
        return 1;
    }
    std::thread commands(ReadCommands, GetCurrentThreadId());
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    Say("ready " + std::to_string(gap.x) + " " + std::to_string(gap.y) + " " +
        std::to_string(frequency.QuadPart));

    bool started = false;
    while (!endAsked) {
        kringelei::platform::TApplication::ProcessMessages(milliseconds(1000));
        if (!started && startAsked) {
            started = true;
            for (int box = 1; box <= kringelei::window::TForm1::kBoxCount; ++box) {
                form.Button(kringelei::window::TForm1::StartButtonOf(box)).Click();
            }
            Say("started " + std::to_string(form.Threads().RunningCount()));
        }
    }
    Say("running " + std::to_string(form.Threads().RunningCount()));
    UnhookWindowsHookEx(hook);
    commands.join();
    form.Close();
    return 0;
}
