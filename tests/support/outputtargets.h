#pragma once
// What an output file may meet: a FIFO with a reader, a device node of the
// test's own, a small full tmpfs. Each says why when it cannot be made here.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

inline bool is_fifo(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

inline bool is_char_device(const QString &path, unsigned major_number, unsigned minor_number)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode) &&
           major(st.st_rdev) == major_number && minor(st.st_rdev) == minor_number;
}

// A FIFO at path and its reader, opened without waiting for a writer (a
// writer that replaced the FIFO instead leaves the reader with nothing).
struct fifo_reader {
    int fd = -1;
    bool make(const QString &path, QString *why)
    {
        const QByteArray native = QFile::encodeName(path);
        if (::mkfifo(native.constData(), 0600) != 0) {
            *why = QStringLiteral("mkfifo: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            *why = QStringLiteral("open: ") + QString::fromLocal8Bit(std::strerror(errno));
        return fd >= 0;
    }
    // What the writers sent (they have ended).
    QByteArray read_all() const
    {
        QByteArray out;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                out.append(buffer, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        return out;
    }
    ~fifo_reader()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A character device of the given numbers made in folder (mknod, as root) and
// usable there (the folder's file system may forbid devices); empty with the
// reason when it cannot be.
inline QString make_char_device(const QString &folder, const QString &name, unsigned major_number,
                                unsigned minor_number, QString *why)
{
    const QString path = QDir(folder).filePath(name);
    const QByteArray native = QFile::encodeName(path);
    if (::mknod(native.constData(), S_IFCHR | 0666, makedev(major_number, minor_number)) != 0) {
        *why = QStringLiteral("mknod: ") + QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("a device made in %1 cannot be opened: %2")
                   .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    ::close(fd);
    return path;
}

// A tmpfs of a few pages mounted on a folder of its own (as root), unmounted
// when the object goes.
struct small_tmpfs {
    QTemporaryDir dir;
    bool mounted = false;
    bool mount(QString *why)
    {
        if (!dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        mounted = ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                          "size=256k,mode=0700") == 0;
        if (!mounted)
            *why = QStringLiteral("a tmpfs cannot be mounted here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return mounted;
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // Fills what is left with one file, until the disk refuses.
    bool fill() const
    {
        const int fd = ::open(QFile::encodeName(path(QStringLiteral("filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        char block[4096];
        std::memset(block, 'x', sizeof block);
        bool full = false;
        for (int i = 0; i < 100000 && !full; ++i) {
            const ssize_t n = ::write(fd, block, sizeof block);
            full = n < 0 && errno == ENOSPC;
            if (n < 0 && !full)
                break;
        }
        // The last partial page too.
        for (int i = 0; i < 4096 && full; ++i)
            if (::write(fd, block, 1) < 0 && errno != ENOSPC)
                break;
        ::close(fd);
        return full;
    }
    ~small_tmpfs()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
};

inline QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline bool write_file_bytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}
