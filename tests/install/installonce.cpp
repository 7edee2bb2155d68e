// install_once URL APPDIR LOCATION BATTLE
//
// One install by the program's installer, in a process of its own, as a
// window of the program runs it: prints its progress and its failure's
// status line, and exits 0 when it ended "Installation complete.".

#include "install/battleinstaller.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: install_once URL APPDIR LOCATION BATTLE\n");
        return 2;
    }
    BattleInstaller installer(nullptr);
    bool complete = false;
    QObject::connect(&installer, &BattleInstaller::statusChanged, [&complete](const QString &text) {
        std::printf("%s\n", qPrintable(text));
        complete = text == QStringLiteral("Installation complete.");
    });
    QObject::connect(&installer, &BattleInstaller::detailChanged,
                     [](const QString &text) { std::printf("(%s)\n", qPrintable(QString(text).replace(u'\n', u' '))); });
    QObject::connect(&installer, &BattleInstaller::failed,
                     [](const InstallFailure &failure) { std::printf("%s\n", qPrintable(failure.status)); });
    QEventLoop loop;
    QObject::connect(&installer, &BattleInstaller::finished, &loop, &QEventLoop::quit);
    installer.start({arguments.at(4), QUrl(arguments.at(1)), arguments.at(2), arguments.at(3)});
    loop.exec();
    std::fflush(stdout);
    return complete ? 0 : 1;
}
