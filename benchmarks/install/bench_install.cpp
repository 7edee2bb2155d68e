// bench_install URL PKUNZIP ROUNDS
//
// Times the installer's download, save and unpack of one battle archive
// against `curl -o` followed by `unzip -o -j` of the same URL. Each round is a
// pair, one of each in alternating order, each into a fresh mission folder;
// the report is the median of the rounds and the median of the pairs' ratios,
// which the download's jitter on loopback moves far less than either time.
//
// Every install runs in a fresh process of its own (bench_install --one), so
// that its peak resident memory (VmHWM) is its own: the report gives it with
// its resident memory at the click and the difference. The peaks of pkunzip,
// curl and unzip are taken once, in untimed runs under /usr/bin/time: a child's
// own figure from wait4 would count the pages of the process that forked it
// (QProcess's vfork hands over the whole installer). Exits non-zero when any
// run failed.

#include "install/battleinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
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

double mib(double kib)
{
    return kib / 1024;
}

// A "Vm...:  1234 kB" line of /proc/self/status, in KiB.
double statusKib(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

// bench_install --one URL APPDIR LOCATION: one install in this process.
// Prints "ms clickKiB peakKiB".
int installOnce(const QStringList &arguments)
{
    BattleInstaller installer(nullptr);
    bool failed = false;
    QEventLoop loop;
    QObject::connect(&installer, &BattleInstaller::failed, [&](const InstallFailure &failure) {
        std::fprintf(stderr, "installer: %s\n", qPrintable(failure.message));
        failed = true;
    });
    QObject::connect(&installer, &BattleInstaller::finished, &loop, &QEventLoop::quit);
    const double atClick = statusKib("VmRSS");
    QElapsedTimer timer;
    timer.start();
    installer.start({QStringLiteral("the benchmark battle"), QUrl(arguments.at(2)), arguments.at(3), arguments.at(4)});
    loop.exec();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    const double peak = statusKib("VmHWM");
    if (failed)
        return 1;
    std::printf("%.3f %.0f %.0f\n", elapsed, atClick, peak);
    return 0;
}

struct InstallSample {
    double ms = 0;
    double atClickKib = 0;
    double peakKib = 0;
};

std::optional<InstallSample> timeInstaller(const QString &self, const QString &url, const QString &appDir,
                                           const QString &location)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, {QStringLiteral("--one"), url, appDir, location});
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    return InstallSample{fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble()};
}

// Runs a command with its output discarded; false when it failed.
bool run(const std::vector<QByteArray> &command)
{
    std::vector<char *> argv;
    for (const QByteArray &word : command)
        argv.push_back(const_cast<char *>(word.constData()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        return false;
    }
    return true;
}

// The command's peak resident memory in KiB as GNU time measures it (the
// "Maximum resident set size" of time -v), or nothing when it failed.
std::optional<double> peakOf(std::vector<QByteArray> command, const QString &scratch)
{
    const QByteArray report = QFile::encodeName(scratch + QStringLiteral("/time.out"));
    command.insert(command.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
    if (!run(command))
        return std::nullopt;
    QFile file(QString::fromLocal8Bit(report));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().trimmed().split('\n').last().toDouble();
}

std::vector<QByteArray> curlCommand(const QString &url, const QString &archive)
{
    return {"curl", "-s", "-f", "-o", QFile::encodeName(archive), url.toUtf8()};
}

std::vector<QByteArray> unzipCommand(const QString &archive, const QString &mission)
{
    return {"unzip", "-q", "-o", "-j", QFile::encodeName(archive), "-d", QFile::encodeName(mission)};
}

// Milliseconds for curl -o and unzip -o -j, or nothing when either failed.
std::optional<double> timeCommandLinePair(const QString &url, const QString &archive, const QString &mission)
{
    QElapsedTimer timer;
    timer.start();
    if (!run(curlCommand(url, archive)) || !run(unzipCommand(archive, mission)))
        return std::nullopt;
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Peaks {
    double pkunzipKib = 0;
    double curlKib = 0;
    double unzipKib = 0;
};

// The three programs once more, untimed, each under GNU time.
std::optional<Peaks> measurePeaks(const QString &url, const QString &appDir, const QString &scratch)
{
    const QString archive = scratch + QStringLiteral("/peak.zip");
    const QString mission = scratch + QStringLiteral("/peak-mission");
    QDir().mkpath(mission);
    Peaks peaks;
    const std::optional<double> curl = peakOf(curlCommand(url, archive), scratch);
    const std::optional<double> unzip = curl ? peakOf(unzipCommand(archive, mission), scratch) : std::nullopt;
    QDir(mission).removeRecursively();
    QDir().mkpath(mission);
    std::optional<double> pkunzip;
    const QString temp = appDir + QStringLiteral("tempfile.zip");
    QFile::remove(temp);
    if (unzip && QFile::copy(archive, temp)) {
        std::vector<QByteArray> command{QFile::encodeName(BattleInstaller::extractorPath(appDir))};
        for (const QString &argument : BattleInstaller::extractorArguments(appDir, mission))
            command.push_back(QFile::encodeName(argument));
        pkunzip = peakOf(command, scratch);
    }
    QDir(mission).removeRecursively();
    QFile::remove(archive);
    QFile::remove(temp);
    if (!pkunzip)
        return std::nullopt;
    return Peaks{*pkunzip, *curl, *unzip};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments.at(1) == QStringLiteral("--one"))
        return installOnce(arguments);
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: bench_install URL PKUNZIP ROUNDS\n");
        return 2;
    }
    const QString url = arguments.at(1);
    const int rounds = std::max(1, arguments.at(3).toInt());

    QTemporaryDir work;
    const QString appDir = work.path() + QStringLiteral("/program/");
    QDir().mkpath(appDir);
    if (!QFile::copy(arguments.at(2), appDir + QStringLiteral("pkunzip"))) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(arguments.at(2)));
        return 2;
    }
    QFile::setPermissions(appDir + QStringLiteral("pkunzip"), QFile::ReadOwner | QFile::ExeOwner);

    std::vector<double> installerMs, pairMs, ratios, atClick, peak, growth;
    int expectedFiles = -1;
    for (int round = 0; round < rounds; ++round) {
        const QString location = work.path() + QStringLiteral("/game");
        const QString pairMission = work.path() + QStringLiteral("/pair");
        const QString curlArchive = work.path() + QStringLiteral("/curl.zip");
        QDir().mkpath(location + QStringLiteral("/mission"));
        QDir().mkpath(pairMission);
        // Alternate which goes first, so neither always meets a warm cache.
        std::optional<InstallSample> installer;
        std::optional<double> pair;
        if (round % 2 == 0) {
            installer = timeInstaller(app.applicationFilePath(), url, appDir, location);
            pair = timeCommandLinePair(url, curlArchive, pairMission);
        } else {
            pair = timeCommandLinePair(url, curlArchive, pairMission);
            installer = timeInstaller(app.applicationFilePath(), url, appDir, location);
        }
        if (!installer || !pair)
            return 1;
        const int installed = fileCount(location + QStringLiteral("/mission"));
        if (installed != fileCount(pairMission) || (expectedFiles >= 0 && installed != expectedFiles)) {
            std::fprintf(stderr, "round %d: the installer unpacked %d files, unzip %d\n", round, installed,
                         fileCount(pairMission));
            return 1;
        }
        expectedFiles = installed;
        // Each round starts from nothing: a 200 MB archive would fill the disk.
        QDir(location).removeRecursively();
        QDir(pairMission).removeRecursively();
        QFile::remove(curlArchive);
        QFile::remove(appDir + QStringLiteral("tempfile.zip"));

        const double ratio = installer->ms / *pair;
        std::printf("round %d: installer %.1f ms, peak %.1f MiB (%.1f at the click, +%.1f); curl + unzip %.1f ms; "
                    "ratio %.2f (%d files)\n",
                    round, installer->ms, mib(installer->peakKib), mib(installer->atClickKib),
                    mib(installer->peakKib - installer->atClickKib), *pair, ratio, installed);
        std::fflush(stdout);
        installerMs.push_back(installer->ms);
        pairMs.push_back(*pair);
        ratios.push_back(ratio);
        atClick.push_back(installer->atClickKib);
        peak.push_back(installer->peakKib);
        growth.push_back(installer->peakKib - installer->atClickKib);
    }
    const std::optional<Peaks> peaks = measurePeaks(url, appDir, work.path());
    if (!peaks)
        return 1;
    std::printf("median of %d pairs: installer %.1f ms, curl + unzip %.1f ms, ratio of the pairs %.2f\n", rounds,
                median(installerMs), median(pairMs), median(ratios));
    std::printf("memory: installer peak %.1f MiB (median), %.1f MiB at the click, growth %.1f MiB (largest %.1f); "
                "pkunzip %.1f MiB; curl %.1f MiB, unzip %.1f MiB\n",
                mib(median(peak)), mib(median(atClick)), mib(median(growth)),
                mib(*std::max_element(growth.begin(), growth.end())), mib(peaks->pkunzipKib), mib(peaks->curlKib),
                mib(peaks->unzipKib));
    return 0;
}
