#include "pkunzipfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <grp.h>
#include <unistd.h>
#endif

Files filesUnder(const QString &folder)
{
    Files files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QString name = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isSymLink() || !it.fileInfo().isFile() || !file.open(QIODevice::ReadOnly))
            files.insert(name, "<not a plain file>");
        else
            files.insert(name, file.readAll());
    }
    return files;
}

QByteArray missionBytes(char seed)
{
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes.append(char(seed + (i * 7) % 13 + (i / 1000)));
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString pkunzipPath()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("ORRIM_PROGRAM_DIR") + QStringLiteral("/pkunzip.exe");
#else
    return qEnvironmentVariable("ORRIM_PROGRAM_DIR") + QStringLiteral("/pkunzip");
#endif
}

QString pkunzipOutput(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // pkunzip.exe writes UTF-8 whatever the code page, and ends its lines
    // as Windows text does.
    return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#else
    return QString::fromLocal8Bit(bytes);
#endif
}

QString PkunzipRun::lastError() const
{
    const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

PkunzipRun runPkunzip(const QStringList &arguments, const QProcessEnvironment &environment, RunAs user)
{
    QProcess pkunzip;
    pkunzip.setProcessEnvironment(environment);
#ifdef Q_OS_WIN
    // No other user to run as: the rows that need one are Linux's.
    if (user == RunAs::Nobody)
        return {};
    const QString program = pkunzipPath();
#else
    if (user == RunAs::Nobody) {
        // A status pkunzip never exits with tells that the change failed.
        pkunzip.setChildProcessModifier([] {
            constexpr uid_t nobody = 65534;
            constexpr gid_t nogroup = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
                ::_exit(NotRunAsNobody);
        });
    }
    // Nobody may not enter the build folder (a checkout under /root): it runs
    // a copy from a folder of its own.
    QTemporaryDir copyFolder;
    QString program = pkunzipPath();
    if (user == RunAs::Nobody) {
        const QString copy = copyFolder.filePath(QStringLiteral("pkunzip"));
        if (!QFile::copy(program, copy)
            || !QFile::setPermissions(copyFolder.path(), QFile::Permissions(0x7755)))
            return {};
        program = copy;
    }
#endif
    pkunzip.start(program, arguments);
    PkunzipRun run;
    if (!pkunzip.waitForFinished(20000)) {
        // Seen once in many runs under Wine on a busy machine: say what it was.
        qWarning("pkunzip did not run to its end: %s", qPrintable(pkunzip.errorString()));
        return run;
    }
    run.exitCode = pkunzip.exitCode();
    run.exitStatus = pkunzip.exitStatus();
    run.errors = pkunzipOutput(pkunzip.readAllStandardError());
    run.output = pkunzipOutput(pkunzip.readAllStandardOutput());
    return run;
}
