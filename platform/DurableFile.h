#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QSaveFile;

// Writes whose loss or half-done state would cost the station its data.
namespace platform {

// Replaces `hostFile` with `bytes` in one step: the bytes go to a file beside it, reach the disk,
// and only then take the old file's place, so a reader sees either the old or the new file and
// never none. The folder is created when missing. False with `error` when nothing was replaced.
bool writeFileAtomically(const QString &hostFile, const QByteArray &bytes,
                         QString *error = nullptr);

// Copies `fromHostFile` over `toHostFile` in the same one step; false when the source cannot be
// read or the target not replaced (the old target then stays).
bool copyFileAtomically(const QString &fromHostFile, const QString &toHostFile,
                        QString *error = nullptr);

// Appends one whole line (`line` without its end; CR LF is added) with a single write and waits
// until it is on the disk. When the file's last line was left without its end (a full disk or a
// power cut during an earlier append), that line is ended first, in the same write, so that
// two entries are never glued together. The folder is created when missing.
bool appendWholeLine(const QString &hostFile, const QByteArray &line, QString *error = nullptr);

// A file replaced by one written piece by piece (a download too large to hold in memory): the
// pieces go to a file beside it, each write checked, and only commit() puts it, synced, in the
// old file's place. Dropped without commit, the old file stays as it was and the new one goes.
class DurableFileWriter {
public:
    explicit DurableFileWriter(const QString &hostFile);
    ~DurableFileWriter();
    DurableFileWriter(const DurableFileWriter &) = delete;
    DurableFileWriter &operator=(const DurableFileWriter &) = delete;

    bool open(QString *error = nullptr);
    bool write(QByteArrayView bytes, QString *error = nullptr);
    bool commit(QString *error = nullptr);
    void discard();

private:
    QString m_hostFile;
    std::unique_ptr<QSaveFile> m_file;
};

} // namespace platform
