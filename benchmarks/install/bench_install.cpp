// bench_install URL PKUNZIP ROUNDS
//
// Times the installer's download, save and unpack of one battle archive
// against `curl -o` followed by `unzip -o -j` of the same URL, alternating the
// two in every round, each into a fresh mission folder. Prints each round and
// the medians, and exits non-zero when any run failed.

#include "install/battleinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. An even
// count averages the middle two: 10, 1, 3, 2 sorts to 1, 2, 3, 10 and gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Counts the files directly in the folder; those in subfolders are left out.
int fileCount(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::Files).size());
}

// Milliseconds for one install, or a negative value when it failed.
double timeInstaller(BattleInstaller &installer, const InstallRequest &request)
{
    bool failed = false;
    QEventLoop loop;
    auto status = QObject::connect(&installer, &BattleInstaller::failed, [&](const InstallFailure &failure) {
        std::fprintf(stderr, "installer: %s\n", qPrintable(failure.message));
        failed = true;
    });
    // Only finished() ends the loop, and failed() merely sets the flag, so a failed install must
    // emit finished() too. It must also arrive once the loop is running, because a quit before
    // exec() is lost.
    auto end = QObject::connect(&installer, &BattleInstaller::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    installer.start(request);
    loop.exec();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    // The installer is reused in every round, and the first handler refers to this call's local
    // flag, so it must not outlive the call.
    QObject::disconnect(status);
    QObject::disconnect(end);
    return failed ? -1 : elapsed;
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Each program gets two minutes. Failing to start, timing out, crashing and a non-zero exit
    // code all count as failure.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

double timeCommandLinePair(const QString &url, const QString &work, const QString &mission)
{
    const QString archive = work + QStringLiteral("/curl.zip");
    QElapsedTimer timer;
    timer.start();
    // -f makes curl fail on an HTTP error instead of saving the error page, and unzip runs only if
    // curl succeeded. -j drops the archive's folders, so every file lands directly in the mission
    // folder, where fileCount() looks.
    const bool ok = run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), archive, url})
        && run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("-j"), archive,
                                         QStringLiteral("-d"), mission});
    // Includes the time to start both processes.
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    return ok ? elapsed : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: bench_install URL PKUNZIP ROUNDS\n");
        return 2;
    }
    const QString url = arguments.at(1);
    // A count that is not a number converts to 0 and, like a negative one, is raised to a single
    // round. This also guarantees that median() gets at least one value.
    const int rounds = std::max(1, arguments.at(3).toInt());

    QTemporaryDir work;
    const QString appDir = work.path() + QStringLiteral("/program/");
    QDir().mkpath(appDir);
    // The extractor is placed in the folder handed to the installer as its program folder.
    // Problems in this set-up exit with 2, and failed rounds with 1.
    if (!QFile::copy(arguments.at(2), appDir + QStringLiteral("pkunzip"))) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(arguments.at(2)));
        return 2;
    }
    QFile::setPermissions(appDir + QStringLiteral("pkunzip"), QFile::ReadOwner | QFile::ExeOwner);

    BattleInstaller installer(nullptr);
    std::vector<double> installerTimes;
    std::vector<double> pairTimes;
    // Negative until the first round has set the count that later rounds must match.
    int expectedFiles = -1;
    for (int round = 0; round < rounds; ++round) {
        const QString location = work.path() + QStringLiteral("/game%1").arg(round);
        const QString pairMission = work.path() + QStringLiteral("/pair%1").arg(round);
        QDir().mkpath(location + QStringLiteral("/mission"));
        QDir().mkpath(pairMission);
        // Alternate which goes first, so neither always meets a warm cache.
        double installerMs = 0;
        double pairMs = 0;
        if (round % 2 == 0) {
            installerMs = timeInstaller(installer, {QStringLiteral("the benchmark battle"), QUrl(url), appDir, location});
            pairMs = timeCommandLinePair(url, work.path(), pairMission);
        } else {
            pairMs = timeCommandLinePair(url, work.path(), pairMission);
            installerMs = timeInstaller(installer, {QStringLiteral("the benchmark battle"), QUrl(url), appDir, location});
        }
        // One failed run ends the benchmark without medians, so a -1 never enters the times.
        if (installerMs < 0 || pairMs < 0)
            return 1;
        const int installed = fileCount(location + QStringLiteral("/mission"));
        // Times are comparable only if both sides did the same work. If round 0 gave 12 files and
        // round 1 gives 11 on both sides, the two agree with each other but the run still stops.
        if (installed != fileCount(pairMission) || (expectedFiles >= 0 && installed != expectedFiles)) {
            std::fprintf(stderr, "round %d: the installer unpacked %d files, unzip %d\n", round, installed,
                         fileCount(pairMission));
            return 1;
        }
        expectedFiles = installed;
        std::printf("round %d: installer %.1f ms, curl + unzip %.1f ms (%d files)\n", round, installerMs, pairMs,
                    installed);
        installerTimes.push_back(installerMs);
        pairTimes.push_back(pairMs);
    }
    const double installerMedian = median(installerTimes);
    const double pairMedian = median(pairTimes);
    // A ratio below 1 means that the installer was the faster of the two.
    std::printf("median: installer %.1f ms, curl + unzip %.1f ms, ratio %.2f\n", installerMedian, pairMedian,
                installerMedian / pairMedian);
    return 0;
}
