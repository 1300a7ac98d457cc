/*
 * Runs a program from its arguments to its exit status, leaving before any window is created if
 * they only ask for help or the version.
 */
#include "window/startup.h"

#include <utility>

#include "platform/forms.h"
#include "window/kringelei.xpm"

namespace kringelei::window {

int RunProgram(int argc, char** argv, ProgramInfo program) {
    const platform::ApplicationInfo info{.id = program.applicationId,
                                         .summary = program.summary,
                                         .version = KRINGELEI_VERSION,
                                         .icon = kringelei_xpm};
    if (const auto status = platform::AnswerHelpOrVersion(argc, argv, info)) {
        return *status;
    }
    platform::TApplication application(argc, argv, info);
    // Declared after application, so it is destroyed first, while application still exists.
    TForm1 form(std::move(program));
    form.Show();
    return application.Run();
}

}  // namespace kringelei::window
