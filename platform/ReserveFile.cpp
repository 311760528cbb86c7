#include "platform/ReserveFile.h"

#include "platform/DurableFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QByteArray escaped(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\t':
            out += "%09";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        case '\0':
            out += "%00";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray check(QByteArrayView fields)
{
    return QByteArray::number(qChecksum(fields), 16).rightJustified(4, '0');
}

// One record line without its CR LF; false when it is no whole record.
bool parse(const QByteArray &line, ReserveFile::Record *record)
{
    const qsizetype first = line.indexOf('\t');
    const qsizetype last = line.lastIndexOf('\t');
    if (first <= 0 || last <= first ||
        line.mid(last + 1) != check(line.mid(first + 1, last - first - 1)))
        return false;
    record->marks = line.left(first);
    record->fields.clear();
    for (const QByteArray &field : line.mid(first + 1, last - first - 1).split('\t'))
        record->fields.append(QByteArray::fromPercentEncoding(field));
    return true;
}

// 0 when all of `bytes` went to `offset`, else the system's error number.
int pwriteAll(int fd, qint64 offset, const QByteArray &bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done),
                                   off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

} // namespace

bool ReserveFile::Record::pending() const
{
    for (const char mark : marks)
        if (mark != '-')
            return true;
    return false;
}

ReserveFile::ReserveFile(const QString &hostFile, qint64 size) : m_file(hostFile), m_size(size) {}

bool ReserveFile::load(QString *error)
{
    m_loaded = false;
    m_records.clear();
    m_fileSize = m_end = m_dirtyEnd = 0;
    QByteArray bytes;
    if (QFile::exists(m_file) && !readWholeFile(m_file, &bytes, error))
        return false;
    m_loaded = true;
    m_fileSize = bytes.size();
    qsizetype at = 0;
    while (at < bytes.size() && bytes.at(at) != '\0') {
        const qsizetype end = bytes.indexOf("\r\n", at);
        // Cut by a power failure: the next record takes its place. A reserve filled to its last
        // byte has no NUL behind its last record.
        const qsizetype nul = bytes.indexOf('\0', at);
        if (end < 0 || (nul >= 0 && nul < end))
            break;
        Record record;
        if (parse(bytes.mid(at, end - at), &record)) {
            record.offset = at;
            m_records.append(record);
        }
        at = end + 2;
    }
    m_end = at;
    for (qsizetype i = bytes.size(); i > 0; --i) {
        if (bytes.at(i - 1) != '\0') {
            m_dirtyEnd = i;
            break;
        }
    }
    return true;
}

QList<ReserveFile::Record> ReserveFile::pending() const
{
    QList<Record> waiting;
    for (const Record &record : m_records)
        if (record.pending())
            waiting.append(record);
    return waiting;
}

bool ReserveFile::writeInPlace(qint64 offset, const QByteArray &bytes, QString *error)
{
    // Never O_CREAT or past the end: a file that is not there, or too short, has no room kept.
    const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR | O_CLOEXEC);
    int why = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // What stood there goes back when the write ends short. Old bytes not read whole are
        // no old bytes: then nothing is written, and nothing is put back over the file.
        QByteArray before(bytes.size(), '\0');
        errno = 0;
        const ssize_t read = ::pread(fd, before.data(), size_t(before.size()), off_t(offset));
        if (read != before.size())
            why = read < 0 && errno ? errno : EIO;
        if (!why) {
            why = pwriteAll(fd, offset, bytes);
            if (why)
                pwriteAll(fd, offset, before);
        }
        if (::fdatasync(fd) != 0 && !why)
            why = errno;
        if (::close(fd) != 0 && !why && errno != EINTR)
            why = errno;
    }
    const QString text =
        why ? QDir::toNativeSeparators(m_file) + u": "_s + systemErrorText(why) : QString();
    reportWrite(m_file, text);
    if (why && error)
        *error = text;
    return !why;
}

bool ReserveFile::put(const QByteArray &marks, const QList<QByteArray> &fields, qint64 *offset,
                      QString *error)
{
    if (!m_loaded) {
        if (error)
            *error = QDir::toNativeSeparators(m_file) + u": nicht lesbar"_s;
        return false;
    }
    QList<QByteArray> written;
    for (const QByteArray &field : fields)
        written.append(escaped(field));
    const QByteArray joined = written.join('\t');
    QByteArray line = marks + '\t' + joined + '\t' + check(joined) + "\r\n";
    if (m_end + line.size() > m_fileSize) {
        if (error)
            *error = m_fileSize == 0 ? QDir::toNativeSeparators(m_file) + u": nicht angelegt"_s
                                     : QDir::toNativeSeparators(m_file) + u": voll"_s;
        return false;
    }
    // What a cut record left behind this one must not be read as the next record.
    if (m_end + line.size() < m_dirtyEnd)
        line += '\0';
    if (!writeInPlace(m_end, line, error))
        return false;
    m_records.append({m_end, marks, fields});
    *offset = m_end;
    m_end += line.endsWith('\0') ? line.size() - 1 : line.size();
    m_dirtyEnd = qMax(m_dirtyEnd, m_end);
    return true;
}

bool ReserveFile::markDone(qint64 offset, int part, QString *error)
{
    for (Record &record : m_records) {
        if (record.offset != offset || part >= record.marks.size())
            continue;
        if (record.marks.at(part) == '-')
            return true;
        if (!writeInPlace(offset + part, "-"_ba, error))
            return false;
        record.marks[part] = '-';
        return true;
    }
    return true;
}

bool ReserveFile::restore(QString *error)
{
    if (ready())
        return true;
    if (!m_loaded && !load(error))
        return false;
    if (!pending().isEmpty()) {
        if (error)
            *error = QDir::toNativeSeparators(m_file) + u": Einträge warten"_s;
        return false;
    }
    if (m_fileSize >= m_size) {
        // Emptied where it stands: no room on the disk is needed for that.
        if (!writeInPlace(0, QByteArray(m_dirtyEnd, '\0'), error)) {
            m_loaded = false; // looked at afresh next time: it may have gone
            return false;
        }
    } else if (!writeFileAtomically(m_file, QByteArray(m_size, '\0'), error)) {
        return false;
    } else {
        m_fileSize = m_size;
    }
    m_records.clear();
    m_end = m_dirtyEnd = 0;
    return true;
}

} // namespace platform
