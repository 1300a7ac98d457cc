#include <emscripten.h>
#include <emscripten/stack.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/api/forms.h"
#include "platform/web/event_loop.h"
#include "platform/web/web.h"

namespace kringelei::platform {

std::optional<int> AnswerHelpOrVersion(int /*argc*/, char** /*argv*/,
                                       const ApplicationInfo& /*info*/) {
    // A page has no command line: the program always starts.
    return std::nullopt;
}

class TApplication::Native {};

TApplication::TApplication(int& /*argc*/, char** /*argv*/, const ApplicationInfo& /*info*/)
    : native_(std::make_unique<Native>()) {}

TApplication::~TApplication() = default;

int TApplication::Run() {
    if (web::CanWait()) {
        // A build that can suspend the main thread (the tests') turns the loop here, letting
        // the browser run between turns, until the main window closes.
        for (;;) {
            if (const auto status = web::TakeQuit()) {
                return *status;
            }
            web::ProcessMessages(std::chrono::milliseconds(1000));
        }
    }
    // The browser runs the event loop: the main thread returns to it, and whatever lives on
    // the stack of the program's main (its window) stays, since main never returns. Clicks,
    // frames and the workers' wakes reach the program from the page from now on, on the
    // stack below this call's frame.
    kringelei_page_return_keeping_stack(emscripten_stack_get_current());
    return 0;
}

void TApplication::ProcessMessages(std::chrono::milliseconds wait) {
    web::ProcessMessages(wait);
}

void EndProcessNow(int status) {
    std::fflush(nullptr);
    // Ends the program's runtime and every Web Worker of its threads.
    std::_Exit(status);
}

}  // namespace kringelei::platform
