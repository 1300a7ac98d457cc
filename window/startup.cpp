#include "window/startup.h"

#include <QApplication>
#include <QPixmap>
#include <utility>

#include "window/kringelei.xpm"

namespace kringelei::window {

QIcon ApplicationIcon() {
    return QIcon(QPixmap(kringelei_xpm));
}

int RunProgram(int argc, char** argv, ProgramInfo program) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    TForm1 form(std::move(program));
    form.show();
    return QApplication::exec();
}

}  // namespace kringelei::window
