/*
 * Decides from the bytes alone whether a downloaded program file is whole and built for this
 * machine. executableFileProblem reads the file into memory and hands it to peProblem on Windows
 * and to elfProblem elsewhere. Both walk the format's headers through Fields, whose reads return
 * nothing rather than reading past the end and whose holds check cannot overflow. Each reports the
 * first problem it finds in German, or an empty string when every table and every part the loader
 * maps lies inside the bytes.
 */
#include "app/ExecutableCheck.h"

#include <QFile>
#include <QtEndian>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Reads little-endian fields at offsets that may lie outside the bytes (nullopt then).
class Fields {
public:
    // The reader keeps a reference, so the bytes must outlive it; elfProblem and peProblem build
    // it from their own parameter.
    explicit Fields(const QByteArray &bytes) : m_bytes(bytes) {}
    quint64 size() const { return quint64(m_bytes.size()); }
    template <typename T> std::optional<T> at(quint64 offset) const
    {
        // Testing offset > size first keeps size() - offset from wrapping below zero. With 10
        // bytes, for example, a quint32 at offset 6 fits, while one at offset 7 gives nullopt.
        if (offset > size() || size() - offset < sizeof(T))
            return std::nullopt;
        return qFromLittleEndian<T>(m_bytes.constData() + offset);
    }
    // Whether [offset, offset + count * entry) lies inside the bytes, without overflow.
    bool holds(quint64 offset, quint64 count, quint64 entry) const
    {
        if (offset > size())
            return false;
        // Dividing instead of multiplying count by entry cannot overflow. With 100 bytes and
        // offset 90, two entries of 5 fit (2 <= 10 / 5) but two of 6 do not. An entry size of 0
        // needs only the offset inside.
        if (entry != 0 && count > (size() - offset) / entry)
            return false;
        return true;
    }

private:
    const QByteArray &m_bytes;
};

constexpr quint16 ElfTypeExecutable = 2;
constexpr quint16 ElfTypeShared = 3; // position-independent programs
constexpr quint32 ElfSegmentLoad = 1;
constexpr quint32 ElfSectionNull = 0;
constexpr quint32 ElfSectionNoBits = 8;

std::optional<quint16> hostElfMachine()
{
#if defined(Q_PROCESSOR_X86_64)
    return 62;
#elif defined(Q_PROCESSOR_X86_32)
    return 3;
#elif defined(Q_PROCESSOR_ARM_64)
    return 183;
#elif defined(Q_PROCESSOR_ARM_32)
    return 40;
#elif defined(Q_PROCESSOR_RISCV)
    return 243;
#else
    return std::nullopt; // a processor the check does not know: its header is not compared
#endif
}

std::optional<quint16> hostPeMachine()
{
#if defined(Q_PROCESSOR_X86_64)
    return 0x8664;
#elif defined(Q_PROCESSOR_X86_32)
    return 0x14c;
#elif defined(Q_PROCESSOR_ARM_64)
    return 0xaa64;
#else
    return std::nullopt;
#endif
}

const QString Cut = u"Programmdatei unvollständig"_s;

} // namespace

QString elfProblem(const QByteArray &bytes)
{
    const Fields f(bytes);
    if (!bytes.startsWith("\x7f"
                          "ELF"))
        return u"keine Programmdatei für dieses System"_s;
    const bool wide = sizeof(void *) == 8;
    // The class byte must match this program's own pointer width: 2 for 64-bit and 1 for 32-bit.
    // Bytes 5 and 6 require little-endian data and format version 1. In a file too short to have
    // them, nullopt compares unequal.
    if (f.at<quint8>(4) != quint8(wide ? 2 : 1) || f.at<quint8>(5) != quint8(1) ||
        f.at<quint8>(6) != quint8(1))
        return u"Programmdatei für ein anderes System"_s;
    const quint64 headerSize = wide ? 64 : 52;
    // After this check, every header field dereferenced below lies inside the bytes.
    if (f.size() < headerSize)
        return Cut;
    const quint16 type = *f.at<quint16>(16);
    if (type != ElfTypeExecutable && type != ElfTypeShared)
        return u"keine ausführbare Programmdatei"_s;
    if (const auto machine = hostElfMachine(); machine && *f.at<quint16>(18) != *machine)
        return u"Programmdatei für einen anderen Prozessor"_s;
    // The format version must be 1, and the header size recorded in the file must match its class.
    if (*f.at<quint32>(20) != 1 || *f.at<quint16>(wide ? 52 : 40) != headerSize)
        return u"beschädigte Programmdatei"_s;

    const quint64 programTable = wide ? *f.at<quint64>(32) : *f.at<quint32>(28);
    const quint64 sectionTable = wide ? *f.at<quint64>(40) : *f.at<quint32>(32);
    const quint16 programEntry = *f.at<quint16>(wide ? 54 : 42);
    const quint16 programCount = *f.at<quint16>(wide ? 56 : 44);
    const quint16 sectionEntry = *f.at<quint16>(wide ? 58 : 46);
    const quint16 sectionCount = *f.at<quint16>(wide ? 60 : 48);
    // Requiring the standard entry size also keeps every field read in the loop inside an entry
    // that holds has checked.
    if (programCount == 0 || programEntry != (wide ? 56 : 32))
        return u"beschädigte Programmdatei"_s;
    if (!f.holds(programTable, programCount, programEntry))
        return Cut;
    for (quint64 i = 0; i < programCount; ++i) {
        const quint64 at = programTable + i * programEntry;
        // Only loadable segments need their file bytes present; a fileSize of 0 needs only its
        // offset inside the file.
        if (*f.at<quint32>(at) != ElfSegmentLoad)
            continue;
        const quint64 offset = wide ? *f.at<quint64>(at + 8) : *f.at<quint32>(at + 4);
        const quint64 fileSize = wide ? *f.at<quint64>(at + 32) : *f.at<quint32>(at + 16);
        if (!f.holds(offset, 1, fileSize))
            return Cut;
    }
    // Linkers put the section table at the very end: a cut file loses it first.
    if (sectionTable == 0)
        return sectionCount == 0 ? QString() : u"beschädigte Programmdatei"_s;
    if (sectionEntry != (wide ? 64 : 40))
        return u"beschädigte Programmdatei"_s;
    // A table offset with a section count of 0 still needs one whole entry inside the file.
    if (!f.holds(sectionTable, std::max<quint64>(sectionCount, 1), sectionEntry))
        return Cut;
    for (quint64 i = 0; i < sectionCount; ++i) {
        const quint64 at = sectionTable + i * sectionEntry;
        const quint32 kind = *f.at<quint32>(at + 4);
        // Empty-type and no-bits sections occupy no bytes of the file.
        if (kind == ElfSectionNull || kind == ElfSectionNoBits)
            continue;
        const quint64 offset = wide ? *f.at<quint64>(at + 24) : *f.at<quint32>(at + 16);
        const quint64 size = wide ? *f.at<quint64>(at + 32) : *f.at<quint32>(at + 20);
        if (!f.holds(offset, 1, size))
            return Cut;
    }
    return {};
}

QString peProblem(const QByteArray &bytes)
{
    const Fields f(bytes);
    if (!bytes.startsWith("MZ"))
        return u"keine Programmdatei für dieses System"_s;
    // The offset of the PE header is read at 0x3c; a file shorter than 0x40 bytes has none.
    const auto peHeader = f.at<quint32>(0x3c);
    if (!peHeader)
        return Cut;
    // The signature and the 20-byte file header after it must lie inside the file before the
    // machine, the section count and the optional-header size are read at offsets 4, 6 and 20.
    if (!f.holds(*peHeader, 1, 24))
        return Cut;
    if (bytes.mid(qsizetype(*peHeader), 4) != QByteArray("PE\0\0", 4))
        return u"beschädigte Programmdatei"_s;
    if (const auto machine = hostPeMachine(); machine && *f.at<quint16>(*peHeader + 4) != *machine)
        return u"Programmdatei für einen anderen Prozessor"_s;
    const quint16 sections = *f.at<quint16>(*peHeader + 6);
    const quint16 optionalHeader = *f.at<quint16>(*peHeader + 20);
    // The section table follows the optional header; summing in 64 bits cannot wrap.
    const quint64 table = quint64(*peHeader) + 24 + optionalHeader;
    if (sections == 0)
        return u"beschädigte Programmdatei"_s;
    if (!f.holds(table, sections, 40))
        return Cut;
    for (quint64 i = 0; i < sections; ++i) {
        const quint64 at = table + i * 40;
        // Each 40-byte section entry gives its raw data size at offset 16 and its file offset at
        // 20, and the range they describe must fit the file.
        if (!f.holds(*f.at<quint32>(at + 20), 1, *f.at<quint32>(at + 16)))
            return Cut;
    }
    return {};
}

QString executableFileProblem(const QString &hostFile)
{
    QFile file(hostFile);
    if (!file.open(QIODevice::ReadOnly))
        return u"Programmdatei nicht lesbar"_s;
    // Update programs are bounded by the download's size limit, so the whole file fits.
    const QByteArray bytes = file.readAll();
    // A read error after a successful open counts as unreadable, not as a cut file.
    if (file.error() != QFileDevice::NoError)
        return u"Programmdatei nicht lesbar"_s;
#ifdef Q_OS_WIN
    return peProblem(bytes);
#else
    return elfProblem(bytes);
#endif
}
