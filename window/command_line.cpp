#include "window/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace kringelei::window {

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, std::string_view description) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }

    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform, -reverse): read as long options they
    // are never taken for a cluster of short ones such as -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size())) +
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
    QCoreApplication::setApplicationVersion(QStringLiteral(KRINGELEI_VERSION));
    // As Qt's own handling of these options does: the version wins over the help.
    const QString text = wantsVersion ? QCoreApplication::applicationName() + u' ' +
                                            QCoreApplication::applicationVersion() + u'\n'
                                      : parser.helpText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace kringelei::window
