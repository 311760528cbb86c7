#include "platform/ProgramStarter.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempRoot.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_ProgramStarter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void table_data();
    void table();
    void rebootCommandFromEnvironment();
    void installedRestartProgramIsTakenFromItsFolder();
    void recorderTakesThePlaceOfTheStarter();
    void realStarterStartsAMappedProgram();
    void realStarterReportsAMissingProgram();

private:
    std::unique_ptr<testsupport::TempRoot> m_root;
    QByteArray m_oldReboot;
    bool m_hadReboot = false;
};

void tst_ProgramStarter::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_hadReboot = qEnvironmentVariableIsSet("TARVELO_REBOOT_COMMAND");
    m_oldReboot = qgetenv("TARVELO_REBOOT_COMMAND");
    qunsetenv("TARVELO_REBOOT_COMMAND");
}

void tst_ProgramStarter::cleanup()
{
    if (m_hadReboot)
        qputenv("TARVELO_REBOOT_COMMAND", m_oldReboot);
    m_root.reset();
}

void tst_ProgramStarter::table_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("program"); // "<root>" and "<appdir>" are filled in
    QTest::addColumn<QStringList>("hostArguments");
    QTest::addColumn<QString>("command");

    QTest::newRow("on-screen keyboard")
        << u"osk.exe"_s << QStringList() << u"onboard"_s << QStringList() << u"onboard"_s;
    QTest::newRow("on-screen keyboard with path and case")
        << u"C:\\Windows\\System32\\OSK.EXE"_s << QStringList() << u"onboard"_s << QStringList()
        << u"onboard"_s;
    QTest::newRow("restart program")
        << u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe"_s << QStringList()
        << u"<appdir>/restart"_s << QStringList() << u"<appdir>/restart"_s;
    QTest::newRow("reboot drops the Windows switches")
        << u"C:\\Windows\\System32\\SHUTDOWN.exe"_s
        << QStringList{u"-r"_s, u"-t"_s, u"00"_s, u"-f"_s} << u"systemctl"_s
        << QStringList{u"reboot"_s} << u"systemctl reboot"_s;
    QTest::newRow("registration has nothing to do")
        << u"regsvr32"_s << QStringList{u"/s"_s, u"\"C:\\Windows\\System32\\x.ocx\""_s} << u"true"_s
        << QStringList() << u"true"_s;
    QTest::newRow("browser opens the address")
        << u"C:\\Program Files\\Internet Explorer\\iexplore.exe"_s
        << QStringList{u"http://127.0.0.1/x.exe"_s} << u"xdg-open"_s
        << QStringList{u"http://127.0.0.1/x.exe"_s} << u"xdg-open"_s;
    QTest::newRow("downloaded installer mapped to the host")
        << u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\V142.exe"_s << QStringList{u"auto"_s}
        << u"<root>/ProgramData/Vantro/tarvelo/temp/V142.exe"_s << QStringList{u"auto"_s}
        << u"<root>/ProgramData/Vantro/tarvelo/temp/V142.exe"_s;
    QTest::newRow("host program unchanged")
        << u"/usr/bin/env"_s << QStringList() << u"/usr/bin/env"_s << QStringList()
        << u"/usr/bin/env"_s;
}

void tst_ProgramStarter::table()
{
    QFETCH(QString, windows);
    QFETCH(QStringList, arguments);
    QFETCH(QString, program);
    QFETCH(QStringList, hostArguments);
    QFETCH(QString, command);
    const auto fill = [this](QString text) {
        text.replace(u"<root>"_s, m_root->root());
        text.replace(u"<appdir>"_s, QCoreApplication::applicationDirPath());
        return text;
    };
    const platform::HostInvocation invocation = platform::hostInvocation(windows, arguments);
    QCOMPARE(invocation.program, fill(program));
    QCOMPARE(invocation.arguments, hostArguments);
    QCOMPARE(platform::hostCommandFor(windows), fill(command));
}

void tst_ProgramStarter::rebootCommandFromEnvironment()
{
    qputenv("TARVELO_REBOOT_COMMAND", " sudo  /sbin/reboot now ");
    const platform::HostInvocation invocation =
        platform::hostInvocation(u"shutdown.EXE"_s, {u"-r"_s});
    QCOMPARE(invocation.program, u"sudo"_s);
    QCOMPARE(invocation.arguments, (QStringList{u"/sbin/reboot"_s, u"now"_s}));
    QCOMPARE(platform::hostCommandFor(u"SHUTDOWN.exe"_s), u"sudo  /sbin/reboot now"_s);
}

void tst_ProgramStarter::installedRestartProgramIsTakenFromItsFolder()
{
    // Installed in the data folder, the restart program there is the one started, whatever lies
    // beside the program that asks (the installer runs from the payload folder).
    m_root->writeFile(u"RESTART.EXE"_s, "#!/bin/sh\n");
    const platform::HostInvocation invocation =
        platform::hostInvocation(u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe"_s, {u"4711"_s});
    QCOMPARE(invocation.program, m_root->file(u"RESTART.EXE"_s));
    QCOMPARE(invocation.arguments, QStringList{u"4711"_s});
    // Named without a folder it is the one beside the running program.
    QCOMPARE(platform::hostInvocation(u"restart.exe"_s, {}).program,
             QCoreApplication::applicationDirPath() + u"/restart"_s);
}

void tst_ProgramStarter::recorderTakesThePlaceOfTheStarter()
{
    platform::ProgramStarter *real = &platform::programStarter();
    {
        testsupport::RecordingProgramStarter recorder;
        platform::setProgramStarter(&recorder);
        QVERIFY(platform::programStarter().start(u"osk.exe"_s, {}));
        recorder.succeed = false;
        QVERIFY(!platform::programStarter().start(u"restart.exe"_s, {u"x"_s}));
        QCOMPARE(recorder.started.size(), 2);
        QCOMPARE(recorder.started.at(1).program, u"restart.exe"_s);
        QCOMPARE(recorder.started.at(1).arguments, QStringList{u"x"_s});
    }
    // A recorder that goes away takes itself out.
    QCOMPARE(&platform::programStarter(), real);
}

void tst_ProgramStarter::realStarterStartsAMappedProgram()
{
    const QString marker = m_root->file(u"temp/started.txt"_s);
    m_root->writeFile(u"temp/Make.sh"_s,
                      "#!/bin/sh\necho \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"\n"_ba);
    const QString script = m_root->file(u"temp/Make.sh"_s);
    QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner));

    QVERIFY(platform::programStarter().start(u"C:\\PROGRAMDATA\\Vantro\\tarvelo\\TEMP\\make.sh"_s,
                                             {u"hello"_s, marker}));
    // The script renames its output into place, so the file is complete once it exists.
    QTRY_VERIFY(QFile::exists(marker));
    QFile written(marker);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), "hello\n"_ba);
}

void tst_ProgramStarter::realStarterReportsAMissingProgram()
{
    QVERIFY(!platform::programStarter().start(u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\none.exe"_s,
                                              {}));
}

QTEST_GUILESS_MAIN(tst_ProgramStarter)
#include "tst_programstarter.moc"
