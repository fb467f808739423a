/*
 * Sends a file's bytes either straight to a descriptor, when the path exists and is not a regular
 * file, or through a QSaveFile, which swaps a temporary file in at the end. open_for_writing()
 * makes that choice by setting m_fd or m_save, and the later calls follow whichever is set. The
 * first failure stays in m_error, refuses further writes and makes commit() discard the temporary
 * file. The destructor cancels whatever was not committed. write_stream() stands apart and keeps
 * no state.
 */
#include "kit/outfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString system_reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

output_file::output_file(const QString &path) : m_path(path) {}

output_file::~output_file()
{
    cancel();
}

void output_file::fail(const QString &reason)
{
    // m_error is never cleared, so an object that failed once stays failed.
    if (m_error.isEmpty())
        m_error = reason;
}

bool output_file::open_for_writing()
{
    const QByteArray native = QFile::encodeName(m_path);
    struct stat st {};
    // stat follows symbolic links, so a link to a FIFO counts as one. When it fails, as for a new
    // path, QSaveFile's open gives the verdict.
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            fail(system_reason(EISDIR));
            return false;
        }
        // Never O_CREAT: what is there is written, nothing else. Not
        // waiting at the open: a FIFO that nothing reads is refused at once.
        do
            m_fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0) {
            fail(errno == ENXIO && S_ISFIFO(st.st_mode)
                     ? QCoreApplication::translate("output_file", "nothing reads from the FIFO")
                     : system_reason(errno));
            return false;
        }
        // The writes wait for the reader as usual.
        const int flags = ::fcntl(m_fd, F_GETFL);
        // Left set, the flag would make a full pipe answer EAGAIN, which writeData takes as a
        // failure.
        if (flags >= 0)
            ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return true;
    }
    m_save = std::make_unique<QSaveFile>(m_path);
    if (!m_save->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(m_save->errorString());
        m_save.reset();
        return false;
    }
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

qint64 output_file::writeData(const char *data, qint64 length)
{
    if (!m_error.isEmpty())
        return -1;
    if (m_fd >= 0) {
        // A FIFO whose reader went away answers EPIPE, and the signal that
        // comes with it would end the program: held back and taken here.
        sigset_t pipe_signal, previous;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
        qint64 done = 0;
        int error = 0;
        // A write may take less than asked: of 10 bytes with 4 taken, the next asks for 6 from
        // data + 4.
        while (done < length) {
            const ssize_t n = ::write(m_fd, data + done, size_t(length - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                break;
            }
            done += n;
        }
        // The pending signal must be taken before the mask is restored, or it would be delivered
        // then. If the caller already blocked SIGPIPE, it stays pending for the caller.
        if (error == EPIPE && !sigismember(&previous, SIGPIPE)) {
            const timespec none{};
            while (sigtimedwait(&pipe_signal, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (error) {
            fail(system_reason(error));
            return -1;
        }
        return done;
    }
    if (!m_save)
        return -1;
    // Unbuffered: the system's answer to this very write.
    errno = 0;
    const qint64 n = m_save->write(data, length);
    if (n != length) {
        const int error = errno;
        fail(error ? system_reason(error) : m_save->errorString());
        return -1;
    }
    return n;
}

bool output_file::commit()
{
    bool ok = m_error.isEmpty() && (m_fd >= 0 || m_save);
    if (m_fd >= 0) {
        // A device may report a failed write only when closed.
        if (::close(m_fd) != 0 && ok) {
            fail(system_reason(errno));
            ok = false;
        }
        // Linux releases the descriptor even when close fails, so it is not closed twice.
        m_fd = -1;
    } else if (m_save) {
        // The sync comes before the rename in commit(), so a failed one leaves the target alone.
        // EINVAL and EROFS mean the file cannot be synced and do not count as failures.
        if (!ok) {
            m_save->cancelWriting();
            m_save->commit(); // removes the temporary file, leaves the target alone
        } else if (m_save->handle() >= 0 && ::fsync(m_save->handle()) != 0 && errno != EINVAL && errno != EROFS) {
            // Some file systems report a full disk only here.
            fail(system_reason(errno));
            m_save->cancelWriting();
            m_save->commit();
            ok = false;
        } else if (!m_save->flush() || !m_save->commit()) {
            fail(m_save->errorString());
            ok = false;
        }
        m_save.reset();
    }
    QIODevice::close();
    return ok;
}

void output_file::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_save) {
        m_save->cancelWriting();
        m_save->commit();
        m_save.reset();
    }
    if (isOpen())
        QIODevice::close();
}

bool write_stream(std::FILE *stream, const QByteArray &data, QString *reason)
{
    errno = 0;
    const bool written = std::fwrite(data.constData(), 1, size_t(data.size()), stream) == size_t(data.size());
    // Saved before fflush can change it.
    int error = errno;
    if (std::fflush(stream) != 0 || !written || std::ferror(stream)) {
        if (!error)
            error = errno ? errno : EIO;
        if (reason)
            *reason = system_reason(error);
        // The error flag is sticky and would fail the next call too.
        std::clearerr(stream);
        return false;
    }
    return true;
}
