#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/api/forms.h"
#include "platform/qt/controls.h"

namespace kringelei::platform {

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const ApplicationInfo& info) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }

    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform, -reverse): read as long options they
    // are never taken for a cluster of short ones such as -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        qt::ToQString(info.summary) +
        QStringLiteral("\n\nQt's own options, such as -platform NAME, -style NAME or -reverse,\n"
                       "are accepted as well."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Options the parser does not know are Qt's or no one's: not an error here.
    parser.parse(arguments);
    const bool wantsVersion = parser.isSet(version);
    const bool wantsHelp = parser.isSet(help) || parser.isSet(QStringLiteral("help-all"));
    if (!wantsVersion && !wantsHelp) {
        return std::nullopt;
    }

    // A core application gives the parser the program's name and path, and opens no window.
    int coreArgc = argc;
    QCoreApplication application(coreArgc, argv);
    QCoreApplication::setApplicationVersion(qt::ToQString(info.version));
    // As Qt's own handling of these options does: the version wins over the help.
    const QString text = wantsVersion ? QCoreApplication::applicationName() + u' ' +
                                            QCoreApplication::applicationVersion() + u'\n'
                                      : parser.helpText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

class TApplication::Native {
  public:
    Native(int& argc, char** argv) : application(argc, argv) {}
    QApplication application;
};

TApplication::TApplication(int& argc, char** argv, const ApplicationInfo& info) {
    // The menu entry the program is installed with; the desktop matches its windows to it.
    QGuiApplication::setDesktopFileName(qt::ToQString(info.id));
    native_ = std::make_unique<Native>(argc, argv);
    if (info.icon != nullptr) {
        QApplication::setWindowIcon(QIcon(QPixmap(info.icon)));
    }
}

TApplication::~TApplication() = default;

int TApplication::Run() {
    return QApplication::exec();
}

void TApplication::ProcessMessages(std::chrono::milliseconds wait) {
    if (wait <= std::chrono::milliseconds::zero()) {
        QCoreApplication::processEvents();
        return;
    }
    // The timer's event ends the wait at the latest.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(wait);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void EndProcessNow(int status) {
    std::fflush(nullptr);
    // The system ends every thread of the process in the same step.
    std::_Exit(status);
}

}  // namespace kringelei::platform
