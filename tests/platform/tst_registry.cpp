/*
 * Tests the registry functions, which keep values in registry.ini under the data root. Strings and
 * DWORDs read back with their type, keys and value names match without regard to case, a name
 * holds one value, and some text is refused. A string under the Run key is also mirrored as a
 * desktop autostart entry. Each test gets a fresh TempRoot, so registry.ini starts absent.
 * registryBytes reads it raw to check the stored layout: one bracketed section per key, name=sz:
 * or name=dword: lines, and CRLF line ends.
 */
#include "platform/Registry.h"
#include "platform/WinPath.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using platform::RegistryRoot;

namespace {

// Writing under this key also writes the autostart entry; AdvancedKey serves as a key without that
// effect.
const QString RunKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s;
const QString AdvancedKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"_s;

// A missing file gives an empty array, which writeCreatesThePath relies on before the first write.
QByteArray registryBytes()
{
    QFile file(platform::tarveloRoot() + u"/registry.ini"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_Registry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_root = std::make_unique<testsupport::TempRoot>(); }
    void cleanup() { m_root.reset(); }

    void stringReadsBackExactly_data();
    void stringReadsBackExactly();
    void dword_data();
    void dword();
    void writeCreatesThePath();
    void pathAndNameWithoutCase();
    void overwriteKeepsOneValue();
    void missingValues();
    void refusedText();
    void runValueIsMirroredAsAutostartEntry_data();
    void runValueIsMirroredAsAutostartEntry();

private:
    std::unique_ptr<testsupport::TempRoot> m_root;
};

void tst_Registry::stringReadsBackExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("autostart path") << u"c:\\ProgramData\\Vantro\\tarvelo\\tarvelo_cl.exe"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("leading and trailing blanks") << u"  a b  "_s;
    // Quotes, blanks, separators and long text must not be stripped or split by the line-based
    // file.
    QTest::newRow("surrounding quotes") << u"\"c:\\x y\\z.exe\" -a"_s;
    QTest::newRow("quoted whole") << u"\"q\""_s;
    QTest::newRow("equals sign and semicolon") << u"a=b;c"_s;
    QTest::newRow("German letters") << u"Gr\u00f6\u00dfe \u00c4\u00e4\u00fc \u20ac"_s;
    // Text shaped like a stored DWORD must still read back as a string, so the stored prefix and
    // not the text decides the type.
    QTest::newRow("looks like a dword") << u"dword:00000001"_s;
    QTest::newRow("2000 characters") << QString(2000, u'r');
}

void tst_Registry::stringReadsBackExactly()
{
    QFETCH(QString, text);
    QVERIFY(platform::registryWriteString(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s, text));
    const QVariant value = platform::registryRead(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s);
    QCOMPARE(value.metaType(), QMetaType::fromType<QString>());
    QCOMPARE(value.toString(), text);
}

void tst_Registry::dword_data()
{
    QTest::addColumn<quint32>("number");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("zero") << quint32(0) << "EnableBalloonTips=dword:00000000\r\n"_ba;
    QTest::newRow("one") << quint32(1) << "EnableBalloonTips=dword:00000001\r\n"_ba;
    // DWORDs are stored as eight lower-case hex digits, so 0xFFFFFFFF becomes ffffffff.
    QTest::newRow("largest") << quint32(0xFFFFFFFFu) << "EnableBalloonTips=dword:ffffffff\r\n"_ba;
}

void tst_Registry::dword()
{
    QFETCH(quint32, number);
    QFETCH(QByteArray, stored);
    QVERIFY(platform::registryWriteDword(RegistryRoot::CurrentUser, AdvancedKey,
                                         u"EnableBalloonTips"_s, number));
    const QVariant value =
        platform::registryRead(RegistryRoot::CurrentUser, AdvancedKey, u"EnableBalloonTips"_s);
    QCOMPARE(value.metaType(), QMetaType::fromType<quint32>());
    QCOMPARE(value.value<quint32>(), number);
    QVERIFY(registryBytes().contains(stored));
}

void tst_Registry::writeCreatesThePath()
{
    QVERIFY(registryBytes().isEmpty());
    QVERIFY(platform::registryWriteDword(RegistryRoot::CurrentUser, AdvancedKey,
                                         u"EnableBalloonTips"_s, 0));
    QVERIFY(platform::registryWriteString(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s,
                                          u"c:\\x.exe"_s));
    // Sections appear in the order of their first write, each under HKEY_CURRENT_USER and with the
    // key spelled as in that write.
    QCOMPARE(
        registryBytes(),
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced]\r\n"
        "EnableBalloonTips=dword:00000000\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
        "tarvelo=sz:c:\\x.exe\r\n"_ba);
}

void tst_Registry::pathAndNameWithoutCase()
{
    QVERIFY(
        platform::registryWriteString(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s, u"first"_s));
    // Leading and trailing backslashes and any letter case name the same key.
    const QString otherSpelling = u"\\software\\MICROSOFT\\windows\\currentversion\\run\\"_s;
    QCOMPARE(platform::registryRead(RegistryRoot::CurrentUser, otherSpelling, u"TARVELO"_s),
             QVariant(u"first"_s));
    QVERIFY(platform::registryWriteString(RegistryRoot::CurrentUser, otherSpelling, u"Tarvelo"_s,
                                          u"second"_s));
    QCOMPARE(platform::registryRead(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s),
             QVariant(u"second"_s));
    // The second write replaces the value but keeps the name as first spelled, so the lower-case
    // line is still found exactly once.
    QCOMPARE(registryBytes().count("tarvelo=sz:"), 1);
}

void tst_Registry::overwriteKeepsOneValue()
{
    QVERIFY(platform::registryWriteString(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s,
                                          u"c:\\ProgramData\\Vantro\\tarvelo\\tarvelo_cl.exe"_s));
    QVERIFY(
        platform::registryWriteString(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s,
                                      u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s));
    QCOMPARE(platform::registryRead(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s).toString(),
             u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s);
    // A value may change its type, as with the real registry.
    QVERIFY(platform::registryWriteDword(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s, 7));
    QCOMPARE(platform::registryRead(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s),
             QVariant::fromValue(quint32(7)));
    // After the type change, one line remains for the name, not one per type.
    QCOMPARE(registryBytes().count("tarvelo="), 1);
}

void tst_Registry::missingValues()
{
    QVERIFY(!platform::registryRead(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s).isValid());
    QVERIFY(platform::registryWriteString(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s, u"x"_s));
    // Each root keeps its own values, and a subkey does not see its parent's values (692).
    QVERIFY(!platform::registryRead(RegistryRoot::LocalMachine, RunKey, u"tarvelo"_s).isValid());
    QVERIFY(!platform::registryRead(RegistryRoot::CurrentUser, RunKey + u"\\Sub"_s, u"tarvelo"_s)
                 .isValid());
    QVERIFY(!platform::registryRead(RegistryRoot::CurrentUser, RunKey, u"other"_s).isValid());
}

void tst_Registry::refusedText()
{
    // A line break in the value or an equals sign in the name (701) is refused, because either
    // would break the name=value lines.
    QVERIFY(!platform::registryWriteString(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s,
                                           u"two\r\nlines"_s));
    QVERIFY(!platform::registryWriteString(RegistryRoot::CurrentUser, RunKey, u"a=b"_s, u"x"_s));
    // A refused write stores nothing.
    QVERIFY(!platform::registryRead(RegistryRoot::CurrentUser, RunKey, u"tarvelo"_s).isValid());
}

void tst_Registry::runValueIsMirroredAsAutostartEntry_data()
{
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("entry");
    QTest::newRow("program that exists")
        << RunKey << u"c:\\ProgramData\\Vantro\\tarvelo\\tarvelo_cl.exe"_s << true;
    QTest::newRow("key path written differently")
        << u"software\\microsoft\\windows\\currentversion\\run\\"_s
        << u"c:\\ProgramData\\Vantro\\tarvelo\\tarvelo_cl.exe"_s << true;
    // A value naming a file that does not exist removes the entry, including a stale one.
    QTest::newRow("file that is not there switches the start off")
        << RunKey << u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s << false;
    QTest::newRow("empty value") << RunKey << QString() << false;
    // A write under another key creates no entry; the stale file is removed first (736) so its
    // absence proves that.
    QTest::newRow("another key is no autostart")
        << AdvancedKey << u"c:\\ProgramData\\Vantro\\tarvelo\\tarvelo_cl.exe"_s << false;
}

void tst_Registry::runValueIsMirroredAsAutostartEntry()
{
    QFETCH(QString, keyPath);
    QFETCH(QString, value);
    QFETCH(bool, entry);
    // The mapped target must exist for an entry to be written.
    m_root->writeFile(u"tarvelo_cl.exe"_s, "#!/bin/sh\n");
    const QString folder = m_root->configFolder() + u"/autostart"_s;
    const QString file = folder + u"/tarvelo.desktop"_s;
    // A stale entry of an earlier value goes when the value names nothing.
    QDir().mkpath(folder);
    QFile stale(file);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("[Desktop Entry]\nExec=/old\n");
    stale.close();
    if (keyPath == AdvancedKey)
        QVERIFY(QFile::remove(file));

    QVERIFY(platform::registryWriteString(RegistryRoot::CurrentUser, keyPath, u"tarvelo"_s, value));
    QCOMPARE(QFileInfo::exists(file), entry);
    if (entry) {
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        // Exec names the host path the Windows value maps to, in double quotes.
        QVERIFY2(text.contains("\nExec=\"" + QFile::encodeName(m_root->file(u"tarvelo_cl.exe"_s)) +
                               "\"\n"),
                 text.constData());
    }
    // The registry keeps the value as written in every case.
    QCOMPARE(platform::registryRead(RegistryRoot::CurrentUser, keyPath, u"tarvelo"_s).toString(),
             value);
}

QTEST_GUILESS_MAIN(tst_Registry)
#include "tst_registry.moc"
