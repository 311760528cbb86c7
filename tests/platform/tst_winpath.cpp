/*
 * Checks how platform::hostPath turns Windows paths on drive c: into paths under the temporary
 * root that TempRoot supplies for each test, and how dataPath and tarveloRoot build their results.
 * Separators are unified and doubled ones collapsed, '..' is resolved without climbing above the
 * root, names already on disk are matched without regard to case with an exact spelling winning,
 * and names not yet on disk keep the case given. Paths that are not on c: come back as they are.
 * init makes a fresh root and cleanup drops it.
 */
#include "platform/WinPath.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_WinPath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_root = std::make_unique<testsupport::TempRoot>(); }
    void cleanup() { m_root.reset(); }

    void mapping_data();
    void mapping();
    void existingNamesMatchWithoutCase();
    void exactSpellingPreferred();
    void newNamesKeepTheirCase();
    void otherPathsUnchanged_data();
    void otherPathsUnchanged();
    void dataPath();
    void rootDefault();

private:
    std::unique_ptr<testsupport::TempRoot> m_root;
};

void tst_WinPath::mapping_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("relative"); // below the root

    QTest::newRow("data folder file")
        << u"c:\\ProgramData\\Vantro\\tarvelo\\cl.ini"_s << u"/ProgramData/Vantro/tarvelo/cl.ini"_s;
    QTest::newRow("upper-case drive")
        << u"C:\\ProgramData\\Vantro\\tarvelo\\data"_s << u"/ProgramData/Vantro/tarvelo/data"_s;
    QTest::newRow("forward slashes") << u"c:/ProgramData/Vantro/tarvelo/log/x.txt"_s
                                     << u"/ProgramData/Vantro/tarvelo/log/x.txt"_s;
    QTest::newRow("trailing backslash kept")
        << u"c:\\ProgramData\\Vantro\\tarvelo\\"_s << u"/ProgramData/Vantro/tarvelo/"_s;
    QTest::newRow("doubled separators")
        << u"c:\\\\ProgramData\\\\Vantro"_s << u"/ProgramData/Vantro"_s;
    QTest::newRow("drive root") << u"c:\\"_s << u"/"_s;
    // '..' at the drive root stays at the root, so c:\..\..\etc\passwd lands at root +
    // /etc/passwd, never at the host's own /etc/passwd.
    QTest::newRow("dot-dot cannot leave the drive")
        << u"c:\\..\\..\\etc\\passwd"_s << u"/etc/passwd"_s;
    // A '..' inside the path removes the component before it, so x\.. vanishes.
    QTest::newRow("dot-dot inside")
        << u"c:\\ProgramData\\x\\..\\Vantro"_s << u"/ProgramData/Vantro"_s;
}

void tst_WinPath::mapping()
{
    QFETCH(QString, windows);
    QFETCH(QString, relative);
    QCOMPARE(platform::hostPath(windows), m_root->root() + relative);
}

void tst_WinPath::existingNamesMatchWithoutCase()
{
    m_root->writeFile(u"data/Kunden.INI"_s, "x"_ba);
    // Every component of the lookup differs in case from what is on disk, and the on-disk spelling
    // is what comes back.
    QCOMPARE(platform::hostPath(u"C:\\PROGRAMDATA\\vantro\\TARVELO\\DATA\\kunden.ini"_s),
             m_root->dataFolder() + u"/data/Kunden.INI"_s);
    // The mapped path reaches the existing file whatever case the lookup used.
    QVERIFY(
        QFile::exists(platform::hostPath(u"c:\\programdata\\VANTRO\\tarvelo\\data\\KUNDEN.ini"_s)));
}

void tst_WinPath::exactSpellingPreferred()
{
    // Only a case-sensitive host can hold both; written directly, not through the mapping.
    for (const QString &name : {u"a.txt"_s, u"A.txt"_s}) {
        QFile file(m_root->dataFolder() + u"/data/"_s + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // With a.txt and A.txt both present, each lookup returns the file spelled exactly like it
    // rather than any case-insensitive match.
    QCOMPARE(platform::hostPath(u"c:\\ProgramData\\Vantro\\tarvelo\\data\\A.txt"_s),
             m_root->dataFolder() + u"/data/A.txt"_s);
    QCOMPARE(platform::hostPath(u"c:\\ProgramData\\Vantro\\tarvelo\\data\\a.txt"_s),
             m_root->dataFolder() + u"/data/a.txt"_s);
}

void tst_WinPath::newNamesKeepTheirCase()
{
    // NewFolder does not exist, so it and every component below it keep the case written, while
    // the existing components before it take their on-disk spelling.
    QCOMPARE(platform::hostPath(u"c:\\programdata\\Vantro\\TARVELO\\NewFolder\\Sub\\File.TXT"_s),
             m_root->dataFolder() + u"/NewFolder/Sub/File.TXT"_s);
    // A path outside the data folder maps under the root itself.
    QCOMPARE(platform::hostPath(u"c:\\Snapshot\\Pic1.jpg"_s),
             m_root->root() + u"/Snapshot/Pic1.jpg"_s);

    // Once created, the new name is found again under any case.
    QVERIFY(QDir().mkpath(m_root->root() + u"/Snapshot"_s));
    // Snapshot now exists, so SNAPSHOT matches it; pic2.jpg does not exist and keeps its case.
    QCOMPARE(platform::hostPath(u"c:\\SNAPSHOT\\pic2.jpg"_s),
             m_root->root() + u"/Snapshot/pic2.jpg"_s);
}

void tst_WinPath::otherPathsUnchanged_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("other drive") << u"d:\\Data\\x.ini"_s;
    QTest::newRow("host path") << u"/tmp/x.ini"_s;
    QTest::newRow("relative") << u"data\\x.ini"_s;
    QTest::newRow("network share") << u"\\\\server\\share\\x"_s;
    QTest::newRow("empty") << QString();
}

void tst_WinPath::otherPathsUnchanged()
{
    QFETCH(QString, path);
    // Other drive letters, host paths, relative paths, network shares and an empty string all pass
    // through unchanged.
    QCOMPARE(platform::hostPath(path), path);
}

void tst_WinPath::dataPath()
{
    // dataPath joins its argument to the data folder; with no argument it gives the folder with a
    // trailing '/', and in DATA\x.dat the backslash becomes '/' and DATA matches the existing data
    // folder.
    QCOMPARE(platform::dataPath(u"cl.ini"_s), m_root->dataFolder() + u"/cl.ini"_s);
    QCOMPARE(platform::dataPath(), m_root->dataFolder() + u'/');
    QCOMPARE(platform::dataPath(u"DATA\\x.dat"_s), m_root->dataFolder() + u"/data/x.dat"_s);
}

void tst_WinPath::rootDefault()
{
    m_root.reset(); // TARVELO_ROOT is unset again
    QVERIFY(!qEnvironmentVariableIsSet("TARVELO_ROOT"));
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");

    // An absolute XDG_DATA_HOME is used as the base, giving /srv/xdg/tarvelo/c.
    qputenv("XDG_DATA_HOME", "/srv/xdg");
    QCOMPARE(platform::tarveloRoot(), u"/srv/xdg/tarvelo/c"_s);
    // A relative value is ignored and the base falls back to ~/.local/share, the same as when the
    // variable is unset.
    qputenv("XDG_DATA_HOME", "relative/ignored");
    QCOMPARE(platform::tarveloRoot(), QDir::homePath() + u"/.local/share/tarvelo/c"_s);
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(platform::tarveloRoot(), QDir::homePath() + u"/.local/share/tarvelo/c"_s);

    // Only an earlier value needs putting back; if there was none, the variable was already
    // removed by the step above.
    if (hadXdg)
        qputenv("XDG_DATA_HOME", oldXdg);
}

QTEST_GUILESS_MAIN(tst_WinPath)
#include "tst_winpath.moc"
