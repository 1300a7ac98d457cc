#include "window/startup.h"

#include <chrono>
#include <utility>

#include "platform/api/forms.h"
#include "window/kringelei.xpm"

namespace kringelei::window {

namespace {

// How long a closed window waits for its workers to end before the program ends without them.
constexpr std::chrono::milliseconds kPatienceAtClose{100};

}  // namespace

int RunProgram(int argc, char** argv, ProgramInfo program) {
    const platform::ApplicationInfo info{.id = program.applicationId,
                                         .summary = program.summary,
                                         .version = KRINGELEI_VERSION,
                                         .icon = kringelei_xpm};
    if (const auto status = platform::AnswerHelpOrVersion(argc, argv, info)) {
        return *status;
    }
    platform::TApplication application(argc, argv, info);
    TForm1 form(std::move(program));
    form.Show();
    const int status = application.Run();
    // The window has closed. Its workers end within a pass on an idle machine; beside busy
    // programs the system may keep them from the processor for much longer, and the program
    // does not wait for that: it ends at once, and they with it. They keep nothing that needs
    // saving, and no longer reach the window, which goes with the process.
    if (!form.StopWorkers(kPatienceAtClose)) {
        platform::EndProcessNow(status);
    }
    return status;
}

}  // namespace kringelei::window
