#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

// A file system mounted over a folder for a test's life, where the machine
// lets the test mount one (as root, as CI runs it): the real causes of a full
// or a read-only disk, which root's rights do not get round.
class ScratchMount {
public:
    enum class Kind {
        SmallDisk,    // an empty tmpfs of the given size
        ReadOnlyDisk, // an empty tmpfs that cannot be written
        ReadOnlyView, // the folder itself, as it is, read-only
    };

    ScratchMount(Kind kind, const QString &where, int mebibytes = 1) : m_where(QFile::encodeName(where))
    {
        const char *at = m_where.constData();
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
    }

private:
    void fail()
    {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        unmount();
    }

    QByteArray m_where;
    bool m_mounted = false;
    QString m_error;
};
