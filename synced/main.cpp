#include <QGuiApplication>

#include "synced/worker.h"
#include "window/startup.h"

int main(int argc, char** argv) {
    // The menu entry this program is installed with; the desktop matches its windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kringelei.Kringelei.Synced"));
    return kringelei::window::RunProgram(argc, argv, kringelei::synced::Program());
}
