#include "platform/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace platform {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool syncToDisk(QFile &file)
{
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace

bool writeFileAtomically(const QString &hostFile, const QByteArray &bytes, QString *error)
{
    const QString folder = QFileInfo(hostFile).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(
            error, u"Ordner %1 kann nicht angelegt werden"_s.arg(QDir::toNativeSeparators(folder)));
    // QSaveFile flushes the new file to the disk before it renames it over the old one.
    QSaveFile file(hostFile);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, u"%1 kann nicht geschrieben werden: %2"_s.arg(
                               QDir::toNativeSeparators(hostFile), file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(error, u"%1 kann nicht geschrieben werden: %2"_s.arg(
                               QDir::toNativeSeparators(hostFile), why));
    }
    if (!file.commit())
        return fail(error, u"%1 kann nicht geschrieben werden: %2"_s.arg(
                               QDir::toNativeSeparators(hostFile), file.errorString()));
    return true;
}

bool copyFileAtomically(const QString &fromHostFile, const QString &toHostFile, QString *error)
{
    QFile source(fromHostFile);
    if (!source.open(QIODevice::ReadOnly))
        return fail(error, u"%1 kann nicht gelesen werden: %2"_s.arg(
                               QDir::toNativeSeparators(fromHostFile), source.errorString()));
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return fail(error, u"%1 kann nicht gelesen werden: %2"_s.arg(
                               QDir::toNativeSeparators(fromHostFile), source.errorString()));
    return writeFileAtomically(toHostFile, bytes, error);
}

bool appendWholeLine(const QString &hostFile, const QByteArray &line, QString *error)
{
    QFile file(hostFile);
    // Unbuffered, so that the line leaves in the one write below and not in pieces.
    constexpr QIODevice::OpenMode mode =
        QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered;
    // The folder is there for every line but the first: it is made only when the file cannot
    // be opened without it.
    if (!file.open(mode)) {
        const QString folder = QFileInfo(hostFile).absolutePath();
        if (!QDir().mkpath(folder))
            return fail(error, u"Ordner %1 kann nicht angelegt werden"_s.arg(
                                   QDir::toNativeSeparators(folder)));
        if (!file.open(mode))
            return fail(error, u"%1 kann nicht geöffnet werden: %2"_s.arg(
                                   QDir::toNativeSeparators(hostFile), file.errorString()));
    }
    QByteArray bytes;
    bytes.reserve(line.size() + 4);
    const qint64 size = file.size();
    if (size > 0) {
        char last = '\n';
        if (!file.seek(size - 1) || file.read(&last, 1) != 1)
            return fail(error, u"%1 kann nicht gelesen werden: %2"_s.arg(
                                   QDir::toNativeSeparators(hostFile), file.errorString()));
        if (last != '\n')
            bytes += "\r\n";
    }
    bytes += line;
    bytes += "\r\n";
    if (file.write(bytes) != bytes.size() || !syncToDisk(file))
        return fail(error, u"%1 kann nicht geschrieben werden: %2"_s.arg(
                               QDir::toNativeSeparators(hostFile), file.errorString()));
    return true;
}

DurableFileWriter::DurableFileWriter(const QString &hostFile) : m_hostFile(hostFile) {}

DurableFileWriter::~DurableFileWriter()
{
    discard();
}

bool DurableFileWriter::open(QString *error)
{
    const QString folder = QFileInfo(m_hostFile).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(
            error, u"Ordner %1 kann nicht angelegt werden"_s.arg(QDir::toNativeSeparators(folder)));
    m_file = std::make_unique<QSaveFile>(m_hostFile);
    // Unbuffered: a full disk shows at the write that meets it, not at a later flush.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString why = m_file->errorString();
        m_file.reset();
        return fail(error, u"%1 kann nicht geschrieben werden: %2"_s.arg(
                               QDir::toNativeSeparators(m_hostFile), why));
    }
    return true;
}

bool DurableFileWriter::write(QByteArrayView bytes, QString *error)
{
    if (!m_file)
        return fail(
            error, u"%1 kann nicht geschrieben werden"_s.arg(QDir::toNativeSeparators(m_hostFile)));
    if (m_file->write(bytes.data(), bytes.size()) != bytes.size()) {
        const QString why = m_file->errorString();
        discard();
        return fail(error, u"%1 kann nicht geschrieben werden: %2"_s.arg(
                               QDir::toNativeSeparators(m_hostFile), why));
    }
    return true;
}

bool DurableFileWriter::commit(QString *error)
{
    if (!m_file)
        return fail(
            error, u"%1 kann nicht geschrieben werden"_s.arg(QDir::toNativeSeparators(m_hostFile)));
    const bool committed = m_file->commit();
    const QString why = m_file->errorString();
    m_file.reset();
    if (!committed)
        return fail(error, u"%1 kann nicht geschrieben werden: %2"_s.arg(
                               QDir::toNativeSeparators(m_hostFile), why));
    return true;
}

void DurableFileWriter::discard()
{
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
}

} // namespace platform
