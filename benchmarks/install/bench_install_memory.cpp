// bench_install_memory URL PKUNZIP
//
// One install of the archive at URL by the installer, in a process of its
// own: prints the resident memory at the click (VmRSS just before start()),
// the peak from there on (VmHWM, its high-water mark reset at the click) and
// the peak's rise above the click, in KiB. Linux only.

#include "install/battleinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A figure of /proc/self/status, in KiB.
long statusKib(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: bench_install_memory URL PKUNZIP\n");
        return 2;
    }
    QTemporaryDir work;
    const QString appDir = work.path() + QStringLiteral("/program/");
    const QString location = work.path() + QStringLiteral("/game");
    QDir().mkpath(appDir);
    QDir().mkpath(location + QStringLiteral("/mission"));
    if (!QFile::copy(arguments.at(2), appDir + QStringLiteral("pkunzip"))) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(arguments.at(2)));
        return 2;
    }
    QFile::setPermissions(appDir + QStringLiteral("pkunzip"), QFile::ReadOwner | QFile::ExeOwner);

    BattleInstaller installer(nullptr);
    bool failed = false;
    QEventLoop loop;
    QObject::connect(&installer, &BattleInstaller::failed, [&](const InstallFailure &failure) {
        std::fprintf(stderr, "installer: %s\n", qPrintable(failure.message));
        failed = true;
    });
    QObject::connect(&installer, &BattleInstaller::finished, &loop, &QEventLoop::quit);

    // "5" resets the high-water mark to the resident memory of now.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1) {
        std::fprintf(stderr, "cannot reset VmHWM\n");
        return 2;
    }
    clearRefs.close();
    const long atClick = statusKib("VmRSS:");
    installer.start({QStringLiteral("HN #1"), QUrl(arguments.at(1)), appDir, location});
    loop.exec();
    const long peak = statusKib("VmHWM:");
    const qint64 size = QFileInfo(appDir + QStringLiteral("tempfile.zip")).size();
    std::printf("archive %lld bytes: VmRSS at the click %ld KiB, VmHWM %ld KiB, rise %ld KiB%s\n",
                static_cast<long long>(size), atClick, peak, peak - atClick, failed ? " (install FAILED)" : "");
    return failed ? 1 : 0;
}
