#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include "support/wineunix.h"
#else
#include <sys/mount.h>
#endif

// A file system mounted over a folder for a test's life, where the machine
// lets the test mount one (as root, as CI runs it): the real causes of a full
// or a read-only disk, which root's rights do not get round, and of a disk
// whose last blocks only root may fill. A Windows test under Wine mounts
// through the machine's own mount, over the Linux folder its drive maps to.
class ScratchMount {
public:
    enum class Kind {
        SmallDisk,    // an empty tmpfs of the given size, holding at most `files` files if given
        ReadOnlyDisk, // an empty tmpfs that cannot be written
        ReadOnlyView, // the folder itself, as it is, read-only
        // An empty ext4 image of the given size in 4 KiB blocks, loop-mounted,
        // half its blocks kept for root; the image lies beside the folder
        // while mounted.
        HalfKeptForRoot,
    };

    ScratchMount(Kind kind, const QString &where, int mebibytes = 1, int files = 0) : m_where(QFile::encodeName(where))
    {
#ifdef Q_OS_WIN
        mountUnderWine(kind, where, mebibytes, files);
#else
        const char *at = m_where.constData();
        if (kind == Kind::HalfKeptForRoot) {
            mountImage(where, mebibytes);
            return;
        }
        if (kind == Kind::ReadOnlyView) {
            if (::mount(at, at, nullptr, MS_BIND, nullptr) != 0) {
                fail();
                return;
            }
            m_mounted = true;
            if (::mount(nullptr, at, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                fail();
            return;
        }
        QByteArray options = "size=" + QByteArray::number(mebibytes) + "m,mode=0755";
        if (files > 0)
            options += ",nr_inodes=" + QByteArray::number(files);
        unsigned long flags = MS_NOSUID | MS_NODEV;
        if (kind == Kind::ReadOnlyDisk)
            flags |= MS_RDONLY;
        if (::mount("tmpfs", at, "tmpfs", flags, options.constData()) != 0) {
            fail();
            return;
        }
        m_mounted = true;
#endif
    }
    ~ScratchMount() { unmount(); }
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    // True once mounted; false with the reason in error() when the machine refused.
    bool mounted() const { return m_mounted && m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    void unmount()
    {
#ifdef Q_OS_WIN
        QString ignored;
        if (m_mounted)
            wineunix::run(QStringLiteral("umount -l ") + wineunix::quoted(m_unixWhere), ignored);
#else
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
#endif
        m_mounted = false;
        if (!m_image.isEmpty())
            QFile::remove(m_image);
    }

private:
#ifdef Q_OS_WIN
    void mountUnderWine(Kind kind, const QString &where, int mebibytes, int files)
    {
        m_unixWhere = wineunix::unixPath(where);
        if (m_unixWhere.isEmpty()) {
            m_error = QStringLiteral("not under Wine: no Linux folder to mount over");
            return;
        }
        const QString at = wineunix::quoted(m_unixWhere);
        const QString size = QString::number(mebibytes) + QLatin1Char('m');
        const QString fileLimit = files > 0 ? QStringLiteral(",nr_inodes=") + QString::number(files) : QString();
        QString script;
        switch (kind) {
        case Kind::SmallDisk:
            script = QStringLiteral("mount -t tmpfs -o nosuid,nodev,mode=0755,size=%1%3 tmpfs %2").arg(size, at, fileLimit);
            break;
        case Kind::ReadOnlyDisk:
            script = QStringLiteral("mount -t tmpfs -o ro,nosuid,nodev,mode=0755,size=%1 tmpfs %2").arg(size, at);
            break;
        case Kind::ReadOnlyView:
            script = QStringLiteral("mount --bind %1 %1 && mount -o remount,bind,ro %1").arg(at);
            break;
        case Kind::HalfKeptForRoot:
            m_image = where + QStringLiteral(".img");
            script = QStringLiteral("truncate -s %1 %2.img && mkfs.ext4 -q -F -b 4096 -m 50 -O ^has_journal %2.img "
                                    "&& mount -o loop,nosuid,nodev %2.img %2 && rmdir %2/lost+found")
                         .arg(size, at);
            break;
        }
        // A failed bind leaves nothing to unmount; a failed remount does.
        QString said;
        const bool done = wineunix::run(script, said);
        m_mounted = done || kind == Kind::ReadOnlyView;
        if (!done) {
            m_error = said;
            unmount();
        }
    }

    QString m_unixWhere;
#endif

    // mount -o loop sets the loop device to be freed at the unmount.
    void mountImage(const QString &where, int mebibytes)
    {
        m_image = where + QStringLiteral(".img");
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(mebibytes) << 20)) {
            m_error = image.errorString();
            return;
        }
        image.close();
        if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-b"),
                                               QStringLiteral("4096"), QStringLiteral("-m"),
                                               QStringLiteral("50"), QStringLiteral("-O"),
                                               QStringLiteral("^has_journal"), m_image})
            || !run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop,nosuid,nodev"), m_image,
                                              where}))
            return;
        m_mounted = true;
        QDir(where).rmdir(QStringLiteral("lost+found"));
    }

    bool run(const QString &command, const QStringList &arguments)
    {
        const QString path = QStandardPaths::findExecutable(command, {QStringLiteral("/usr/sbin"),
                                                                      QStringLiteral("/sbin"),
                                                                      QStringLiteral("/usr/bin"),
                                                                      QStringLiteral("/bin")});
        if (path.isEmpty()) {
            m_error = command + QStringLiteral(" is not installed");
            return false;
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(path, arguments);
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0)
            return true;
        const QString said = QString::fromLocal8Bit(process.readAll()).trimmed().section(QLatin1Char('\n'), 0, 0);
        m_error = said.isEmpty() ? command + QStringLiteral(" failed") : said;
        return false;
    }

    void fail()
    {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        unmount();
    }

    QByteArray m_where;
    QString m_image;
    bool m_mounted = false;
    QString m_error;
};
