#include "pkunzipfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <grp.h>
#include <unistd.h>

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
    return qEnvironmentVariable("ORRIM_PROGRAM_DIR") + QStringLiteral("/pkunzip");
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
    pkunzip.start(program, arguments);
    PkunzipRun run;
    if (!pkunzip.waitForFinished(20000))
        return run;
    run.exitCode = pkunzip.exitCode();
    run.exitStatus = pkunzip.exitStatus();
    run.errors = QString::fromLocal8Bit(pkunzip.readAllStandardError());
    return run;
}
