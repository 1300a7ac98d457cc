#include "platform/win32/event_loop.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/layer.h"
#include "platform/win32/win32.h"

namespace kringelei::platform::win32 {

namespace {

// An auto-reset event that a ringing doorbell sets; the loop waits on it beside its message
// queue. Made on the GUI thread with the first doorbell, never closed.
HANDLE DoorbellEvent() {
    static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

// Where the event could not be made, the loop looks at the doorbells this often instead.
constexpr DWORD kPollWithoutDoorbellMs = 10;

// A turn dispatches at most this many messages before it delivers the doorbells, so that
// something that posts messages without end cannot starve them either.
constexpr int kMostMessagesPerTurn = 1000;

// The top-level windows whose keys go as in a dialog box. GUI thread only.
std::vector<HWND>& Navigated() {
    static std::vector<HWND> windows;
    return windows;
}

// Whether `message` was a key that moved between controls, or went to one, as in a dialog.
bool Navigate(MSG& message) {
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST || Navigated().empty()) {
        return false;
    }
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    const auto& windows = Navigated();
    return std::find(windows.begin(), windows.end(), root) != windows.end() &&
           IsDialogMessageW(root, &message);
}

// How many RunMessageLoop calls are running on the GUI thread (nested ones count).
int& LoopsRunning() {
    static int running = 0;
    return running;
}

// The exit code of the WM_QUIT seen, until RunMessageLoop returns it.
std::optional<int>& Quit() {
    static std::optional<int> quit;
    return quit;
}

// Dispatches the messages queued now; true if there were any.
bool DispatchQueued() {
    MSG message;
    int dispatched = 0;
    while (!Quit() && dispatched < kMostMessagesPerTurn &&
           PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ++dispatched;
        if (message.message == WM_QUIT) {
            // A quit asked for while no loop runs (a window closed by code that turns the
            // loop itself) has no loop to end: it would otherwise end the next one at once.
            if (LoopsRunning() == 0) {
                continue;
            }
            Quit() = static_cast<int>(message.wParam);
            break;
        }
        if (Navigate(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return dispatched > 0;
}

// Waits up to `milliseconds` (INFINITE for no limit) for a message or a ring.
void WaitForMore(DWORD milliseconds) {
    HANDLE doorbell = DoorbellEvent();
    if (doorbell == nullptr) {
        MsgWaitForMultipleObjectsEx(0, nullptr, std::min(milliseconds, kPollWithoutDoorbellMs),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return;
    }
    MsgWaitForMultipleObjectsEx(1, &doorbell, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

// One turn: the queued messages, then the doorbells. True if there was anything to do.
bool Turn() {
    bool busy = DispatchQueued();
    if (!Quit()) {
        busy = DeliverRungDoorbells() || busy;
    }
    return busy;
}

}  // namespace

Doorbell::Doorbell(GuiThreadWake& wake) : ListedDoorbell(wake), event_(DoorbellEvent()) {}

void Doorbell::Ring() {
    // SetEvent takes no lock of this process's that the GUI thread could wait for.
    if (event_ != nullptr) {
        SetEvent(static_cast<HANDLE>(event_));
    }
}

bool DeliverRungDoorbells() {
    // A wake raised while the doorbells are delivered rings again: the loop's next wait ends
    // at once, for another turn.
    return ListedDoorbell::DeliverAll();
}

int RunMessageLoop() {
    ++LoopsRunning();
    while (!Quit()) {
        if (!Turn() && !Quit()) {
            // A message or a raise that came after the turn looked ends the wait at once: the
            // doorbell stays set, and the queue's new messages count as new.
            WaitForMore(INFINITE);
        }
    }
    --LoopsRunning();
    const int code = *Quit();
    Quit().reset();
    return code;
}

void ProcessMessages(std::chrono::milliseconds wait) {
    if (Turn() || Quit() || wait <= std::chrono::milliseconds::zero()) {
        return;
    }
    const auto limit =
        static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(wait.count(), INFINITE - 1));
    WaitForMore(limit);
    Turn();
}

void NavigateWithKeyboard(HWND window) {
    if (window != nullptr) {
        Navigated().push_back(window);
    }
}

void StopNavigating(HWND window) {
    std::erase(Navigated(), window);
}

}  // namespace kringelei::platform::win32

namespace kringelei::platform {

std::unique_ptr<GuiThreadWake::Doorbell> GuiThreadWake::Doorbell::For(GuiThreadWake& wake) {
    return std::make_unique<win32::Doorbell>(wake);
}

void EndMessageLoop() {
    PostQuitMessage(0);
}

}  // namespace kringelei::platform
