#include <QGuiApplication>

#include "fast/worker.h"
#include "window/startup.h"

int main(int argc, char** argv) {
    // The menu entry this program is installed with; the desktop matches its windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kringelei.Kringelei.Fast"));
    return kringelei::window::RunProgram(argc, argv, kringelei::fast::Program());
}
