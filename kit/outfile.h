#pragma once
// A file written whole or not at all. A regular file (or a new one) is written
// to a temporary file beside it that replaces it only when every write and the
// final flush succeeded; anything else that exists at the path (a FIFO, a
// device, a socket) is written in place, never replaced. Writes are not
// buffered here: each reaches the system at once, so that a full disk is seen
// by the write that met it. A FIFO that nothing reads is refused at once
// (never an endless wait); one whose reader goes away is a failed write.
#include <QIODevice>
#include <QString>

#include <memory>

class QSaveFile;

class output_file : public QIODevice {
public:
    explicit output_file(const QString &path);
    // Without commit(), a regular file keeps what it held.
    ~output_file() override;
    output_file(const output_file &) = delete;
    output_file &operator=(const output_file &) = delete;

    // Opens for writing; false with the reason in error().
    bool open_for_writing();
    // Ends the writing: true when every write succeeded and the result is in
    // place; false with the reason in error(), a regular file then left as it was.
    bool commit();
    // Drops what was written (a regular file keeps what it held).
    void cancel();
    // The first failure's reason ("No space left on device"); empty when none.
    QString error() const { return m_error; }
    // True when the path is written in place (not a regular file).
    bool in_place() const { return m_fd >= 0; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    void fail(const QString &reason);

    QString m_path;
    std::unique_ptr<QSaveFile> m_save;
    int m_fd = -1;
    QString m_error;
};

// Writes data whole to the stream and flushes it; false with the system's
// reason in *reason when any part could not be written.
bool write_stream(std::FILE *stream, const QByteArray &data, QString *reason);
