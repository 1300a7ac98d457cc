#include "platform/win32/win32.h"

#include "platform/forms.h"
#include "platform/win32/message_loop.h"

namespace kringelei::platform {

class TApplication::Native {};

TApplication::TApplication(int& /*argc*/, char** /*argv*/, const ApplicationInfo& /*info*/)
    : native_(std::make_unique<Native>()) {
    // Gives the thread its message queue now, so that nothing posted to it before the loop
    // first runs is lost.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

TApplication::~TApplication() = default;

int TApplication::Run() {
    return win32::RunMessageLoop();
}

void TApplication::ProcessMessages(std::chrono::milliseconds wait) {
    win32::ProcessMessages(wait);
}

}  // namespace kringelei::platform
