#pragma once

// For a Windows test under Wine: the Linux machine beneath it, where a test
// needs what Windows cannot give it (Info-ZIP and 7-Zip to make an archive,
// a mount, a signal to a process). On Windows proper, or when the command is
// not there, each says why it could not.

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <windows.h>

namespace wineunix {

// The Linux path of a Windows path, or "" outside Wine.
inline QString unixPath(const QString &windowsPath)
{
    using Convert = char *(CDECL *)(const wchar_t *);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return {};
    const std::wstring wide = QDir::toNativeSeparators(windowsPath).toStdWString();
    char *path = convert(wide.c_str());
    if (!path)
        return {};
    const QString result = QString::fromUtf8(path);
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

// A path quoted for sh.
inline QString quoted(const QString &text)
{
    QString result = text;
    return QLatin1Char('\'') + result.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// Runs `script` with the machine's sh and waits for it. Wine starts a Linux
// program but tells neither its end nor its exit status, so the script
// writes its status and its words to files, which are waited for.
// True when it exited 0; `said` holds its standard output and error, or why
// it could not run.
inline bool run(const QString &script, QString &said, int timeoutMs = 30000)
{
    QTemporaryDir scratch;
    const QString here = unixPath(scratch.path());
    if (here.isEmpty() || !QFile::exists(QStringLiteral("Z:/bin/sh"))) {
        said = QStringLiteral("not under Wine: no Linux sh to run");
        return false;
    }
    const QString output = here + QStringLiteral("/said");
    const QString status = here + QStringLiteral("/status");
    const QString line = QStringLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin; (%1) > %2 2>&1; echo $? > %3.part; mv %3.part %3")
                             .arg(script, quoted(output), quoted(status));
    // Wine hands a Linux program its arguments as given: the script goes in one.
    if (!QProcess::startDetached(QStringLiteral("Z:/bin/sh"), {QStringLiteral("-c"), line})) {
        said = QStringLiteral("sh could not be started");
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    QFile statusFile(scratch.filePath(QStringLiteral("status")));
    while (!statusFile.exists()) {
        if (waited.elapsed() > timeoutMs) {
            said = QStringLiteral("sh did not finish: ") + script;
            return false;
        }
        QThread::msleep(20);
    }
    if (!statusFile.open(QIODevice::ReadOnly))
        return false;
    const int exitCode = statusFile.readAll().trimmed().toInt();
    QFile saidFile(scratch.filePath(QStringLiteral("said")));
    said = saidFile.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(saidFile.readAll()).trimmed() : QString();
    if (exitCode != 0 && said.isEmpty())
        said = QStringLiteral("exit status %1: %2").arg(exitCode).arg(script);
    return exitCode == 0;
}

} // namespace wineunix
#endif
