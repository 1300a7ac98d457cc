#include <QGuiApplication>

#include "synced/worker.h"
#include "window/command_line.h"
#include "window/startup.h"

int main(int argc, char** argv) {
    // The menu entry this program is installed with; the desktop matches its windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kringelei.Kringelei.Synced"));
    // --help and --version are answered without a window.
    constexpr const char* kSummary =
        "Shows threads at work: sixteen boxes, each animated by a thread of its own\n"
        "that hands every step to the GUI thread.";
    if (const auto status = kringelei::window::AnswerHelpOrVersion(argc, argv, kSummary)) {
        return *status;
    }
    return kringelei::window::RunProgram(argc, argv, kringelei::synced::Program());
}
