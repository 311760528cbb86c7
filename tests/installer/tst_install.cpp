#include "InstallerFixture.h"

#include "installer/install.h"
#include "installer/InstallerRun.h"
#include "platform/Clock.h"
#include "platform/InstanceLock.h"
#include "tests/support/Recorders.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString Shutdown = QString::fromUtf16(installer::ShutdownProgram);
const QString Restart = QString::fromUtf16(installer::RestartProgram);
const QString MissingComponent =
    u"Fehlende Komponente ! Optivane_ActiveX ! Bitte jetzt manuell downloaden und installieren."_s;

} // namespace

class tst_install : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_station = std::make_unique<InstallerStation>();
        m_starter.started.clear();
        m_starter.succeed = true;
        m_boxes.shown.clear();
        platform::setProgramStarter(&m_starter);
        platform::setMessageBoxes(&m_boxes);
    }
    void cleanup()
    {
        platform::setProgramStarter(nullptr);
        platform::setMessageBoxes(nullptr);
        m_station.reset();
    }

    void windowStartsWithItsControlsHidden();
    void mainProgramRunningEndsAtOnce();
    void secondInstallerEndsAtOnce();
    void payloadCheck_data();
    void payloadCheck();
    void firstRunWithUacOnRebootsWithoutClick();
    void firstRunWithUacOnWaitsForClickWhenComponentMissing();
    void runAfterRebootInstallsAndSwitchesUacBack();
    void uacStillOnAfterRebootDoesNotRebootAgain();
    void uacOnFromElsewhereCopiesTheInstallerBeforeTheReboot();
    void uacOnWithoutAutostartTargetChangesNothing();
    void runWithUacOffInstallsAndStartsRestart();
    void missingComponentIsDownloadedThenInstalled();
    void failedCopyIsReportedAndKeepsPayload();
    void copyRunsOffTheWindowFileByFile();
    void closingTheWindowKeepsThePayload();

private:
    QStringList startedPrograms() const
    {
        QStringList programs;
        for (const auto &start : m_starter.started)
            programs.append(start.program);
        return programs;
    }
    void expectInstalled() const;
    QString log() const
    {
        // Windows-1252 agrees with Latin-1 on the letters of these lines.
        return QString::fromLatin1(m_station->root.readFile(u"log/install.log"_s));
    }

    std::unique_ptr<InstallerStation> m_station;
    testsupport::RecordingProgramStarter m_starter;
    testsupport::RecordingMessageBoxes m_boxes;
};

void tst_install::expectInstalled() const
{
    QCOMPARE(m_station->root.readFile(u"tarvelo_cl.exe"_s), "payload tarvelo_cl.exe"_ba);
    QVERIFY(!QFileInfo::exists(m_station->root.file(u"kavrun_cl.exe"_s)));
    QVERIFY(QFileInfo::exists(m_station->systemFile(u"UFScanner.dll"_s)));
    QVERIFY(startedPrograms().contains(u"regsvr32"_s));
    QVERIFY(QFileInfo::exists(installer::shortcutPath(m_station->desktopFolder())));
    QVERIFY(QFileInfo::exists(installer::shortcutPath(m_station->programsFolder())));
    QVERIFY(installer::payloadList().isEmpty());
}

void tst_install::windowStartsWithItsControlsHidden()
{
    install window;
    QCOMPARE(window.windowTitle(), u"Install TARVELO Client"_s);
    for (QWidget *control : std::initializer_list<QWidget *>{
             window.BUAC, window.AutoI, window.UACon, window.Label5, window.okocx, window.okDLL,
             window.okAX, window.Command1, window.WebcamD})
        QVERIFY(control->isHidden());
    QVERIFY(!window.Label1->isHidden());
    QVERIFY(!window.ProgressBar1->isHidden());
    QCOMPARE(window.Command1->text(), u"Start Installation"_s);
}

void tst_install::mainProgramRunningEndsAtOnce()
{
    m_station->addPayload(InstallerStation::fullPayload());
    const QByteArray hash =
        QCryptographicHash::hash(platform::tarveloRoot().toUtf8(), QCryptographicHash::Sha1);
    platform::InstanceLock lock(u"tarvelo_cl-"_s + QString::fromLatin1(hash.toHex().left(12)));
    QVERIFY(lock.tryLock());

    install window;
    QSignalSpy ended(&window, &install::ended);
    window.Form_Load();
    QVERIFY(window.hasEnded());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.first().title, u"Hinweis"_s);
    QCOMPARE(m_boxes.shown.first().text, u"Bitte beenden Sie zuerst die TARVELO Software !"_s);
    QVERIFY(m_starter.started.isEmpty());
}

void tst_install::secondInstallerEndsAtOnce()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_station->setCameraComponent(true);
    // The first installer holds its lock while it runs.
    platform::InstanceLock first(installer::installerInstanceName());
    QVERIFY(first.tryLock());

    install window;
    window.Form_Load();
    QVERIFY(window.hasEnded());
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.first().title, u"Hinweis"_s);
    QVERIFY(m_boxes.shown.first().text.contains(u"läuft bereits"_s));
    QVERIFY(m_starter.started.isEmpty());
    QCOMPARE(installer::payloadList().size(), InstallerStation::fullPayload().size());
    QVERIFY(!QFileInfo::exists(m_station->root.file(u"tarvelo_cl.exe"_s)));
    QVERIFY2(log().contains(u"ein anderes Installationsprogramm läuft bereits"_s),
             qPrintable(log()));
}

void tst_install::payloadCheck_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    const QString tooFew = u"Fehler - Updatedateien sind nicht vorhanden !"_s;
    QTest::newRow("none") << QStringList() << tooFew;
    QTest::newRow("five") << QStringList{u"tarvelo_cl.exe"_s, u"restart.exe"_s, u"a.dat"_s,
                                         u"b.dat"_s, u"c.dat"_s}
                          << tooFew;
    QTest::newRow("exactly six") << QStringList{u"a.dat"_s, u"b.dat"_s,       u"c.dat"_s,
                                                u"d.dat"_s, u"restart.exe"_s, u"tarvelo_cl.exe"_s}
                                 << QString();
    QTest::newRow("names in other case")
        << QStringList{u"a.dat"_s, u"b.dat"_s,       u"c.dat"_s,
                       u"d.dat"_s, u"RESTART.EXE"_s, u"Tarvelo_CL.exe"_s}
        << QString();
    QTest::newRow("main program missing")
        << QStringList{u"a.dat"_s, u"b.dat"_s, u"c.dat"_s, u"d.dat"_s, u"e.dat"_s, u"restart.exe"_s}
        << u"tarvelo_cl.exe fehlt"_s;
    QTest::newRow("restart program missing")
        << QStringList{u"a.dat"_s, u"b.dat"_s, u"c.dat"_s,
                       u"d.dat"_s, u"e.dat"_s, u"tarvelo_cl.exe"_s}
        << u"restart.exe fehlt"_s;
    QTest::newRow("both programs missing")
        << QStringList{u"a.dat"_s, u"b.dat"_s, u"c.dat"_s, u"d.dat"_s, u"e.dat"_s, u"f.dat"_s}
        << u"tarvelo_cl.exe und restart.exe fehlen"_s;
}

void tst_install::payloadCheck()
{
    QFETCH(QStringList, names);
    QFETCH(QString, refusal);
    m_station->addPayload(names);
    m_station->setCameraComponent(false); // an accepted payload then waits for the download
    m_station->setUac(1);
    const platform::ScopedTestClock clock(QDateTime(QDate(2026, 3, 2), QTime(7, 5, 9)));

    install window;
    window.Form_Load();
    if (refusal.isEmpty()) {
        QVERIFY(!window.hasEnded());
        QVERIFY(m_boxes.shown.isEmpty());
        QCOMPARE(window.File1.size(), names.size());
        QVERIFY(window.Command1->isVisible());
    } else {
        QVERIFY(window.hasEnded());
        QCOMPARE(m_boxes.shown.size(), 1);
        QCOMPARE(m_boxes.shown.first().title, u"Fehler"_s);
        QVERIFY2(m_boxes.shown.first().text.contains(refusal),
                 qPrintable(m_boxes.shown.first().text));
        // The log says why, on the station's clock.
        QVERIFY2(log().contains(u"02.03.2026 07:05:09 Abbruch: "_s), qPrintable(log()));
        // Nothing was changed on the way out.
        QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(1)));
        QCOMPARE(m_station->state(u"AI"_s), u"<none>"_s);
        QVERIFY(!QFileInfo::exists(installer::shortcutPath(m_station->desktopFolder())));
        QCOMPARE(installer::payloadList().size(), names.size());
    }
    QVERIFY(m_starter.started.isEmpty());
}

void tst_install::firstRunWithUacOnRebootsWithoutClick()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_station->setCameraComponent(true);
    m_station->setUac(1);

    install window;
    window.Form_Load();
    QVERIFY(window.hasEnded());
    QCOMPARE(startedPrograms(), QStringList{Shutdown});
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(0)));
    QCOMPARE(m_station->state(u"UAC"_s), u"1"_s);
    QCOMPARE(m_station->state(u"AI"_s), u"1"_s);
    QCOMPARE(m_station->runValue().toString(), QString::fromUtf16(installer::InstallerAutostart));
    // Nothing is installed in the first run.
    QVERIFY(!QFileInfo::exists(m_station->root.file(u"tarvelo_cl.exe"_s)));
    QCOMPARE(installer::payloadList().size(), InstallerStation::fullPayload().size());
}

void tst_install::firstRunWithUacOnWaitsForClickWhenComponentMissing()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_station->setCameraComponent(false);
    m_station->setUac(1);

    install window;
    window.Form_Load();
    QVERIFY(!window.hasEnded());
    QVERIFY(m_starter.started.isEmpty());
    QVERIFY(window.isVisible());
    QCOMPARE(window.UACon->text(), u"ON"_s);
    QCOMPARE(window.UACon->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    QVERIFY(window.Label5->isVisible());
    QVERIFY(window.okAX->isHidden());
    QVERIFY(window.WebcamD->isHidden());
    QVERIFY(window.Command1->isVisible());
    QCOMPARE(window.Command1->text(), u"Auto-Installation"_s);

    QTest::mouseClick(window.Command1, Qt::LeftButton);
    QTRY_VERIFY(window.hasEnded());
    QCOMPARE(startedPrograms(), QStringList{Shutdown});
    QCOMPARE(m_station->state(u"AI"_s), u"1"_s);
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(0)));
}

void tst_install::runAfterRebootInstallsAndSwitchesUacBack()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_station->setCameraComponent(true);
    m_station->setUac(1);
    {
        install first;
        first.Form_Load();
        QVERIFY(first.hasEnded());
    }
    m_starter.started.clear();

    install second;
    second.Form_Load();
    QVERIFY(second.hasEnded());
    QVERIFY2(m_boxes.shown.isEmpty(), qPrintable(m_boxes.shown.value(0).text));
    expectInstalled();
    QCOMPARE(startedPrograms().last(), Shutdown);
    QVERIFY(!startedPrograms().contains(Restart));
    QCOMPARE(second.okocx->text(), u"OK"_s);
    QCOMPARE(second.okDLL->text(), u"OK"_s);
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(1)));
    QCOMPARE(m_station->state(u"AI"_s), u"0"_s);
    QCOMPARE(m_station->runValue().toString(), QString::fromUtf16(installer::NoInstallAutostart));

    // A further start finds control on, nothing pending and no payload: nothing reboots.
    m_starter.started.clear();
    install third;
    third.Form_Load();
    QVERIFY(third.hasEnded());
    QVERIFY(m_starter.started.isEmpty());
}

void tst_install::uacStillOnAfterRebootDoesNotRebootAgain()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_station->setCameraComponent(true);
    m_station->setUac(1);
    m_station->setState(u"UAC"_s, u"1"_s);
    m_station->setState(u"AI"_s, u"1"_s);

    install window;
    window.Form_Load();
    QVERIFY(m_starter.started.isEmpty());
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.first().title, u"Fehler"_s);
    QVERIFY(m_boxes.shown.first().text.contains(u"starten Sie die Installation erneut"_s));
    QCOMPARE(m_station->state(u"AI"_s), u"0"_s);
    QCOMPARE(m_station->runValue().toString(), QString::fromUtf16(installer::NoInstallAutostart));
    // The window offers no button it does not have.
    QVERIFY(window.Command1->isHidden());
    QVERIFY(!window.Label5->text().contains(u"Klicken Sie"_s));
    QVERIFY(window.Label5->text().contains(u"von Hand aus"_s));

    // The technician is told to start again: the payload, installer included, is still there.
    QVERIFY(window.close());
    QCOMPARE(installer::payloadList().size(), InstallerStation::fullPayload().size());
    QVERIFY(log().contains(u"immer noch an"_s));
}

void tst_install::uacOnFromElsewhereCopiesTheInstallerBeforeTheReboot()
{
    QStringList payload = InstallerStation::fullPayload();
    payload.removeAll(u"kavrun_cl.exe"_s);
    m_station->addPayload(payload);
    m_station->setCameraComponent(true);
    m_station->setUac(1);
    // Started from a stick: the installer is not in the temp folder.
    const QString stick = m_station->root.root() + u"/stick/kavrun_cl.exe"_s;
    QDir().mkpath(QFileInfo(stick).absolutePath());
    QFile program(stick);
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("the installer");
    program.close();

    install window;
    window.runningProgram = stick;
    window.Form_Load();
    QVERIFY(window.hasEnded());
    QCOMPARE(startedPrograms(), QStringList{Shutdown});
    QCOMPARE(m_station->runValue().toString(), QString::fromUtf16(installer::InstallerAutostart));
    // What the autostart names after the reboot is there.
    QCOMPARE(m_station->root.readFile(u"temp/kavrun_cl.exe"_s), "the installer"_ba);
    QVERIFY(QFileInfo(m_station->root.file(u"temp/kavrun_cl.exe"_s)).isExecutable());
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(0)));
    QVERIFY2(log().contains(u"Installationsprogramm nach"_s), qPrintable(log()));
    QVERIFY2(log().contains(u"Neustart ausgelöst"_s), qPrintable(log()));
}

void tst_install::uacOnWithoutAutostartTargetChangesNothing()
{
    QStringList payload = InstallerStation::fullPayload();
    payload.removeAll(u"kavrun_cl.exe"_s);
    m_station->addPayload(payload);
    m_station->setCameraComponent(true);
    m_station->setUac(1);
    // Where the installer would have to go lies a folder of that name.
    QVERIFY(QDir().mkpath(m_station->root.file(u"temp/kavrun_cl.exe"_s)));

    install window;
    window.runningProgram = m_station->root.root() + u"/stick/kavrun_cl.exe"_s;
    window.Form_Load();
    QVERIFY(m_starter.started.isEmpty());
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.first().title, u"Fehler"_s);
    const QString text = m_boxes.shown.first().text;
    QVERIFY2(text.contains(u"nicht ausgeschaltet"_s), qPrintable(text));
    QVERIFY2(text.contains(u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\"_s), qPrintable(text));
    QVERIFY2(!text.contains(m_station->root.root()), qPrintable(text));
    // Control stays on, nothing pending, nothing registered.
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(1)));
    QCOMPARE(m_station->state(u"AI"_s), u"<none>"_s);
    QCOMPARE(m_station->state(u"UAC"_s), u"<none>"_s);
    QVERIFY(!m_station->runValue().isValid());
    QVERIFY(window.Command1->isHidden());
    QVERIFY(!window.Label5->text().contains(u"Klicken Sie auf Auto-Installation"_s));
    QVERIFY2(log().contains(u"nicht ausgeschaltet"_s), qPrintable(log()));
}

void tst_install::runWithUacOffInstallsAndStartsRestart()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_station->setCameraComponent(true);
    m_station->setUac(0);
    m_station->root.writeFile(u"FPData.mdb"_s, "enrolled fingers");

    install window;
    window.Form_Load();
    QVERIFY(window.hasEnded());
    QVERIFY2(m_boxes.shown.isEmpty(), qPrintable(m_boxes.shown.value(0).text));
    expectInstalled();
    QCOMPARE(m_station->root.readFile(u"FPData.mdb"_s), "enrolled fingers"_ba);
    QCOMPARE(startedPrograms().last(), Restart);
    QVERIFY(!startedPrograms().contains(Shutdown));
    QCOMPARE(window.UACon->text(), u"OK"_s);
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(0)));
    QCOMPARE(m_station->state(u"AI"_s), u"<none>"_s);
}

void tst_install::missingComponentIsDownloadedThenInstalled()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_station->setCameraComponent(false);

    install window;
    window.Form_Load();
    QVERIFY(!window.hasEnded());
    QCOMPARE(window.okAX->text(), MissingComponent);
    QVERIFY(window.okAX->isVisible());
    QVERIFY(window.ProgressBar1->isHidden());
    QVERIFY(window.WebcamD->isVisible());
    QVERIFY(window.Command1->isHidden());

    QTest::mouseClick(window.WebcamD, Qt::LeftButton);
    QCOMPARE(m_starter.started.size(), 1);
    QCOMPARE(m_starter.started.first().program, QString::fromUtf16(installer::BrowserProgram));
    QCOMPARE(m_starter.started.first().arguments, QStringList{installer::cameraDownloadAddress()});
    QVERIFY(window.Command1->isVisible());
    QCOMPARE(window.Command1->text(), u"Start Installation"_s);

    // Clicked before the component is there: nothing is installed.
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    QVERIFY(window.Command1->isHidden());
    QVERIFY(!window.hasEnded());
    QCOMPARE(m_starter.started.size(), 1);

    m_station->setCameraComponent(true);
    QTest::mouseClick(window.WebcamD, Qt::LeftButton);
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    QTRY_VERIFY(window.hasEnded());
    expectInstalled();
    QCOMPARE(startedPrograms().last(), Restart);
}

void tst_install::failedCopyIsReportedAndKeepsPayload()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_station->setCameraComponent(true);
    QDir().mkpath(m_station->root.file(u"restart.exe"_s)); // cannot be replaced by a file

    install window;
    window.Form_Load();
    QVERIFY(!window.hasEnded());
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.first().title, u"Fehler"_s);
    // The station's own path and a German reason, not the host's path and a system text.
    const QString text = m_boxes.shown.first().text;
    QVERIFY2(text.contains(u"restart.exe kann nicht nach c:\\ProgramData\\Vantro\\tarvelo\\ "
                           u"kopiert werden: am Ziel liegt ein Ordner gleichen Namens."_s),
             qPrintable(text));
    QVERIFY2(!text.contains(m_station->root.root()), qPrintable(text));
    QVERIFY(!startedPrograms().contains(Restart));
    QVERIFY(!startedPrograms().contains(Shutdown));
    QCOMPARE(installer::payloadList().size(), InstallerStation::fullPayload().size());
    QVERIFY(window.Command1->isVisible());
    // One line in the log, the failures side by side.
    const QStringList failureLines =
        log().split(u"\r\n"_s).filter(u"Die Installation ist nicht vollständig"_s);
    QCOMPARE(failureLines.size(), 1);
    QVERIFY(failureLines.first().contains(u"restart.exe kann nicht"_s));

    // Cause removed, the staff try again.
    QVERIFY(QDir(m_station->root.file(u"restart.exe"_s)).removeRecursively());
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    QTRY_VERIFY(window.hasEnded());
    expectInstalled();
    QCOMPARE(startedPrograms().last(), Restart);
}

void tst_install::copyRunsOffTheWindowFileByFile()
{
    QStringList names = InstallerStation::fullPayload();
    m_station->addPayload(names);
    // Big enough that the copy takes many turns of the window's event loop.
    for (int i = 0; i < 12; ++i) {
        const QString name = u"video%1.dat"_s.arg(i, 2, 10, QLatin1Char('0'));
        m_station->root.writeFile(u"temp/"_s + name, QByteArray(8 * 1024 * 1024, char('a' + i)));
        names.append(name);
    }
    m_station->setCameraComponent(true);

    install window;
    QList<int> progress;
    connect(window.ProgressBar1, &QProgressBar::valueChanged, &window,
            [&progress](int value) { progress.append(value); });
    // Ticks of the window's thread while the copy runs; each sees what the window shows.
    int ticksWhileCopying = 0;
    bool closedWhileCopying = false;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &window, [&] {
        if (!window.isCopying())
            return;
        ++ticksWhileCopying;
        QVERIFY(!window.Command1->isEnabled());
        if (!closedWhileCopying) {
            closedWhileCopying = true;
            QVERIFY(!window.close()); // half a copy is no state to leave
        }
    });
    tick.start(0);
    window.Form_Load();
    tick.stop();

    QVERIFY(window.hasEnded());
    QVERIFY2(m_boxes.shown.isEmpty(), qPrintable(m_boxes.shown.value(0).text));
    QVERIFY(ticksWhileCopying > 0);
    QVERIFY(closedWhileCopying);
    // File by file up to the whole payload, never backwards.
    QCOMPARE(window.ProgressBar1->maximum(), names.size());
    QCOMPARE(progress.value(progress.size() - 1), names.size());
    QVERIFY(progress.size() >= 3);
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    expectInstalled();
    QCOMPARE(m_station->root.readFile(u"video11.dat"_s), QByteArray(8 * 1024 * 1024, 'l'));
}

void tst_install::closingTheWindowKeepsThePayload()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_station->setCameraComponent(false);
    install window;
    window.Form_Load();
    QVERIFY(!window.hasEnded());
    QVERIFY(window.close());
    // Nothing was installed: the payload stays for the next start.
    QCOMPARE(installer::payloadList().size(), InstallerStation::fullPayload().size());
    QVERIFY(m_starter.started.isEmpty());
    QVERIFY(log().contains(u"Fenster geschlossen"_s));
}

QTEST_MAIN(tst_install)
#include "tst_install.moc"
