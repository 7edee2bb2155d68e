#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// Running the real pkunzip from the program folder and looking at what it left.

// Every entry under a folder, by relative path; anything but a plain file
// reads "<not a plain file>".
using Files = QMap<QString, QByteArray>;
Files filesUnder(const QString &folder);

// Some kilobytes that deflate compresses, so a flipped byte lands in real
// compressed data.
QByteArray missionBytes(char seed);

bool writeFile(const QString &path, const QByteArray &bytes);

QString pkunzipPath();
// pkunzip's standard output or error as text.
QString pkunzipOutput(const QByteArray &bytes);

struct PkunzipRun {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString errors;      // standard error, whole
    QString output;      // standard output, whole
    QString lastError() const; // its last non-empty line
};
// Who pkunzip runs as: this test's user (root in CI), or "nobody", who may
// not fill the blocks a disk keeps for root.
enum class RunAs { ThisUser, Nobody };
inline constexpr int NotRunAsNobody = 126; // the exit status when it could not be made nobody
PkunzipRun runPkunzip(const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                      RunAs user = RunAs::ThisUser);
