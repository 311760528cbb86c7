#include "InstallerFixture.h"

#include "installer/install.h"
#include "installer/InstallerRun.h"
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
    void payloadCheck_data();
    void payloadCheck();
    void firstRunWithUacOnRebootsWithoutClick();
    void firstRunWithUacOnWaitsForClickWhenComponentMissing();
    void runAfterRebootInstallsAndSwitchesUacBack();
    void uacStillOnAfterRebootDoesNotRebootAgain();
    void runWithUacOffInstallsAndStartsRestart();
    void missingComponentIsDownloadedThenInstalled();
    void failedCopyIsReportedAndKeepsPayload();
    void closingTheWindowDeletesThePayload();

private:
    QStringList startedPrograms() const
    {
        QStringList programs;
        for (const auto &start : m_starter.started)
            programs.append(start.program);
        return programs;
    }
    void expectInstalled() const;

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

void tst_install::payloadCheck_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("five") << 5 << false;
    QTest::newRow("exactly six") << 6 << true;
}

void tst_install::payloadCheck()
{
    QFETCH(int, files);
    QFETCH(bool, accepted);
    QStringList names;
    for (int i = 0; i < files; ++i)
        names.append(u"file%1.dat"_s.arg(i));
    m_station->addPayload(names);
    m_station->setCameraComponent(false); // an accepted payload then waits for the download

    install window;
    window.Form_Load();
    if (accepted) {
        QVERIFY(!window.hasEnded());
        QVERIFY(m_boxes.shown.isEmpty());
        QCOMPARE(window.File1, names);
    } else {
        QVERIFY(window.hasEnded());
        QCOMPARE(m_boxes.shown.size(), 1);
        QCOMPARE(m_boxes.shown.first().title, u"Fehler"_s);
        QCOMPARE(m_boxes.shown.first().text, u"Fehler - Updatedateien sind nicht vorhanden !"_s);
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
    QCOMPARE(m_station->state(u"AI"_s), u"0"_s);
    QCOMPARE(m_station->runValue().toString(), QString::fromUtf16(installer::NoInstallAutostart));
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
    QVERIFY(m_boxes.shown.first().text.contains(u"restart.exe"_s));
    QVERIFY(!startedPrograms().contains(Restart));
    QVERIFY(!startedPrograms().contains(Shutdown));
    QCOMPARE(installer::payloadList().size(), InstallerStation::fullPayload().size());
    QVERIFY(window.Command1->isVisible());

    // Cause removed, the staff try again.
    QVERIFY(QDir(m_station->root.file(u"restart.exe"_s)).removeRecursively());
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    QTRY_VERIFY(window.hasEnded());
    expectInstalled();
    QCOMPARE(startedPrograms().last(), Restart);
}

void tst_install::closingTheWindowDeletesThePayload()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_station->setCameraComponent(false);
    install window;
    window.Form_Load();
    QVERIFY(!window.hasEnded());
    QVERIFY(window.close());
    QVERIFY(installer::payloadList().isEmpty());
    QVERIFY(m_starter.started.isEmpty());
}

QTEST_MAIN(tst_install)
#include "tst_install.moc"
