#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// Room kept on the disk for records that must reach a file even on a full disk: a file of a fixed
// size, made while there is room, into which records are later written in place, so that keeping
// one needs no more room on the disk. A record has parts that are still to be done elsewhere;
// once every record's parts are done, the room is given back for the next full disk (the file is
// emptied in place).
//
// The file holds the records from its start, one line each: the marks of its parts ('-' once a
// part is done), a tab, the fields separated by tabs ("%", tab, CR, LF and NUL written as %25,
// %09, %0D, %0A, %00), a tab, a check of the fields, CR LF; NUL bytes after the last. A record a
// power failure cut fails its check and counts as never written.
class ReserveFile {
public:
    struct Record {
        qint64 offset = -1; // where it starts in the file
        QByteArray marks;   // a character a part, '-' once the part is done
        QList<QByteArray> fields;
        bool pending() const;
    };

    // `size` bytes at `hostFile` (in the data folder: the station's own, 0600).
    ReserveFile(const QString &hostFile, qint64 size);

    QString fileName() const { return m_file; }
    // Reads the file's records. False with "<file>: <reason>" when the file is there but cannot be
    // read: it may hold records, so it is never given back then.
    bool load(QString *error = nullptr);
    // load read the file (and nothing since found it gone).
    bool loaded() const { return m_loaded; }
    // The records with a part still to be done, in the order they were written.
    QList<Record> pending() const;
    // The whole size is there and no record takes any of it.
    bool ready() const { return m_loaded && m_fileSize >= m_size && m_dirtyEnd == 0; }
    // Writes a record behind the others, in place, and waits until it is on the disk. False with
    // `error` when it does not fit into the room left or cannot be written.
    bool put(const QByteArray &marks, const QList<QByteArray> &fields, qint64 *offset,
             QString *error = nullptr);
    // Marks part `part` of the record at `offset` done, in place.
    bool markDone(qint64 offset, int part, QString *error = nullptr);
    // Gives the room back when no record waits: empties the file in place, or (missing or short)
    // makes it whole, which needs room on the disk. False with `error` when it is not ready.
    bool restore(QString *error = nullptr);

private:
    // Writes `bytes` at `offset` into the file as it stands and waits for the disk.
    bool writeInPlace(qint64 offset, const QByteArray &bytes, QString *error);

    QString m_file;
    qint64 m_size;
    bool m_loaded = false;
    qint64 m_fileSize = 0; // as found or made (0: no file)
    qint64 m_end = 0;      // where the next record goes
    qint64 m_dirtyEnd = 0; // past the last byte that is not NUL
    QList<Record> m_records;
};

} // namespace platform
