#include "app/failureconvention.h"
#include "app/frmmain.h"
#include "app/shutdownsignals.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include "app/appstyle.h"

#ifndef ORRIM_BATTLE_SERVER
#define ORRIM_BATTLE_SERVER "localhost"
#endif

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The main window is a tool window, which does not count as the last
    // window; the program ends itself once shut-down has run.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new AppStyle);

    // The configure step refuses a malformed setting; a build made around it
    // ends here, naming the setting.
    BattleServer server;
    failureconvention::guarded(
        [&server] { server = BattleServer::fromSetting(QStringLiteral(ORRIM_BATTLE_SERVER)); });
    const MainWindowSetup setup{QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
                                    + QDir::separator(),
                                server};
    frmMain window(setup);
    QObject::connect(&window, &frmMain::ended, &application, [] { QCoreApplication::exit(0); });

    // The desktop session ending and the termination signals close the main
    // window as Quit does, so the settings are written.
    const auto closeMainWindow = [&window] {
        if (!window.hasShutDown())
            window.cmdQuit_Click();
    };
    ShutdownSignals shutdownSignals;
    QObject::connect(&shutdownSignals, &ShutdownSignals::received, &window, closeMainWindow);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window, closeMainWindow);

    failureconvention::guarded([&window] { window.Form_Load(); });
    window.show();
    return application.exec();
}
