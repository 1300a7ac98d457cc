// The reference for start-up time and memory: a Qt Widgets window with one button, as
// large as the programs' window.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(522, 520);
    auto* button = new QPushButton(QStringLiteral("Start1"), &window);
    button->setGeometry(8, 456, 41, 25);
    window.show();
    return QApplication::exec();
}
