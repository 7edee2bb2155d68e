#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

// A file system mounted over a folder for a test's life, where the machine
// lets the test mount one (as root, as CI runs it): the real causes of a full
// or a read-only disk, which root's rights do not get round, and of a disk
// whose last blocks only root may fill.
class ScratchMount {
public:
    enum class Kind {
        SmallDisk,    // an empty tmpfs of the given size
        ReadOnlyDisk, // an empty tmpfs that cannot be written
        ReadOnlyView, // the folder itself, as it is, read-only
        // An empty ext4 image of the given size, loop-mounted, half its blocks
        // kept for root; the image lies beside the folder while mounted.
        HalfKeptForRoot,
    };

    ScratchMount(Kind kind, const QString &where, int mebibytes = 1) : m_where(QFile::encodeName(where))
    {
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
        const QByteArray options = "size=" + QByteArray::number(mebibytes) + "m,mode=0755";
        unsigned long flags = MS_NOSUID | MS_NODEV;
        if (kind == Kind::ReadOnlyDisk)
            flags |= MS_RDONLY;
        if (::mount("tmpfs", at, "tmpfs", flags, options.constData()) != 0) {
            fail();
            return;
        }
        m_mounted = true;
    }
    ~ScratchMount() { unmount(); }
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    // True once mounted; false with the reason in error() when the machine refused.
    bool mounted() const { return m_mounted && m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    void unmount()
    {
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
        m_mounted = false;
        if (!m_image.isEmpty())
            QFile::remove(m_image);
    }

private:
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
        if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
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
