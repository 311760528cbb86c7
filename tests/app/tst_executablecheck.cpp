/*
 * Checks that elfProblem, peProblem and executableFileProblem return an empty string for a
 * complete program and a message for anything cut short, foreign or malformed. The ELF rows start
 * from the host's /bin/true and damage one header field at a time with patched, which writes a
 * little-endian value at a byte offset into a copy. The PE rows do the same to a minimal image
 * built by smallPe. Each data function feeds the bytes and the expected verdict to its matching
 * test slot, which prints the returned message when the verdict differs.
 */
#include "app/ExecutableCheck.h"

#include <QFile>
#include <QtEndian>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray realProgram()
{
    QFile program(u"/bin/true"_s);
    // qFatal aborts the whole run, because every ELF row and the PE row "ELF file" depend on these
    // bytes.
    if (!program.open(QIODevice::ReadOnly))
        qFatal("/bin/true cannot be read");
    return program.readAll();
}

template <typename T> QByteArray patched(QByteArray bytes, qsizetype offset, T value)
{
    // The array taken by value is changed and returned, so the caller's source stays intact for
    // the next row; offset plus sizeof(T) must lie inside bytes.
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

// A small Windows program file: the DOS stub's pointer, the PE header without an optional
// header, one section whose raw data follows the table.
QByteArray smallPe(quint16 machine)
{
    QByteArray bytes(0x40, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // Offset 0x3c holds the file offset of the PE signature, here right after the 64-byte stub.
    bytes = patched<quint32>(bytes, 0x3c, 0x40);
    QByteArray pe("PE\0\0", 4);
    pe += QByteArray(20, '\0');
    // Machine field of the file header, which lands at file offset 0x44; the optional header size
    // stays zero.
    pe = patched<quint16>(pe, 4, machine);
    pe = patched<quint16>(pe, 6, 1); // one section
    bytes += pe;
    QByteArray section(40, '\0');
    section = patched<quint32>(section, 16, 32);                         // raw size
    // Raw data begins straight after the single 40-byte section entry: 64 + 24 + 40 = 128, and
    // with 32 bytes of data the image is 160 bytes long.
    section = patched<quint32>(section, 20, quint32(bytes.size() + 40)); // raw offset
    return bytes + section + QByteArray(32, 'x');
}

} // namespace

class TestExecutableCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void elf_data();
    void elf();
    void pe_data();
    void pe();
    void fileOnDisk();
};

void TestExecutableCheck::elf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    const QByteArray program = realProgram();
    // Picks the header layout of the host's word size: a 64-byte header with 64-bit offsets, or 52
    // bytes with 32-bit offsets.
    const bool wide = sizeof(void *) == 8;
    QTest::newRow("whole program") << program << true;
    QTest::newRow("whole program with bytes after it") << program + QByteArray(4096, '\0') << true;
    QTest::newRow("one byte short") << program.left(program.size() - 1) << false;
    QTest::newRow("half") << program.left(program.size() / 2) << false;
    QTest::newRow("header only") << program.left(wide ? 64 : 52) << false;
    QTest::newRow("first bytes only") << program.left(10) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("script") << "#!/bin/sh\nexit 0\n"_ba << false;
    QTest::newRow("error page") << "<html><body>404</body></html>"_ba << false;
    QTest::newRow("other processor") << patched<quint16>(program, 18, 0x1234) << false;
    QTest::newRow("other word size") << patched<quint8>(program, 4, wide ? 1 : 2) << false;
    QTest::newRow("big-endian") << patched<quint8>(program, 5, 2) << false;
    QTest::newRow("object file, not a program") << patched<quint16>(program, 16, 1) << false;
    // The section-header table offset sits at byte 40 or 32; pointing it at the file's end leaves
    // no room for the table.
    QTest::newRow("section table beyond the end")
        << (wide ? patched<quint64>(program, 40, quint64(program.size()))
                 : patched<quint32>(program, 32, quint32(program.size())))
        << false;
    // An offset just under the type's maximum, so adding the table's size to it would wrap around.
    QTest::newRow("section table offset that overflows")
        << (wide ? patched<quint64>(program, 40, ~quint64(0) - 8)
                 : patched<quint32>(program, 32, ~quint32(0) - 8))
        << false;
    QTest::newRow("no program headers") << patched<quint16>(program, wide ? 56 : 44, 0) << false;
}

void TestExecutableCheck::elf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole);
    const QString problem = elfProblem(bytes);
    // whole means an empty message is expected; on a mismatch the message itself is printed.
    QVERIFY2(problem.isEmpty() == whole, qPrintable(problem));
}

void TestExecutableCheck::pe_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    const QByteArray program = smallPe(0x8664);
#ifdef Q_PROCESSOR_X86_64
    // Acceptance depends on the host processor, so the row expecting a pass and the row changing
    // the machine field are compiled only for x86-64.
    QTest::newRow("whole program") << program << true;
    QTest::newRow("other processor") << patched<quint16>(program, 0x44, 0x14c) << false;
#endif
    // Cuts: 159 bytes lose one byte of section data, 108 bytes keep half of the section entry, 66
    // bytes keep only two bytes of the signature.
    QTest::newRow("section data cut") << program.left(program.size() - 1) << false;
    QTest::newRow("section table cut") << program.left(0x40 + 24 + 20) << false;
    QTest::newRow("PE header cut") << program.left(0x42) << false;
    QTest::newRow("no PE signature") << patched<quint8>(program, 0x40, 'X') << false;
    // A real ELF file has no PE layout and must be refused.
    QTest::newRow("ELF file") << realProgram() << false;
}

void TestExecutableCheck::pe()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole);
    const QString problem = peProblem(bytes);
    QVERIFY2(problem.isEmpty() == whole, qPrintable(problem));
}

void TestExecutableCheck::fileOnDisk()
{
    QVERIFY(executableFileProblem(u"/bin/true"_s).isEmpty());
    // A missing file yields this exact message rather than an empty string.
    QCOMPARE(executableFileProblem(u"/no/such/program"_s), u"Programmdatei nicht lesbar"_s);
}

QTEST_GUILESS_MAIN(TestExecutableCheck)
#include "tst_executablecheck.moc"
