#include <QGuiApplication>

#include "fast/worker.h"
#include "window/command_line.h"
#include "window/startup.h"

int main(int argc, char** argv) {
    // The menu entry this program is installed with; the desktop matches its windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kringelei.Kringelei.Fast"));
    // --help and --version are answered without a window.
    constexpr const char* kSummary =
        "Shows threads at work: sixteen boxes, each animated by a thread of its own\n"
        "that draws by itself.";
    if (const auto status = kringelei::window::AnswerHelpOrVersion(argc, argv, kSummary)) {
        return *status;
    }
    return kringelei::window::RunProgram(argc, argv, kringelei::fast::Program());
}
