// Every writer of the station on a full disk and on a read-only file: the failure comes back
// with the file and the system's reason, the old bytes stay, nothing is left beside them.
#include "admission/AdmissionLog.h"
#include "admission/LogOutbox.h"
#include "app/iniDateien.h"
#include "platform/DurableFile.h"
#include "platform/IniFile.h"
#include "platform/ReserveFile.h"
#include "tests/support/FileFaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using testsupport::FileSizeLimit;
using testsupport::PermissionsHold;

namespace {

enum class Writer {
    Ini,
    AtomicWrite,
    AtomicCopy,
    OutboxAdd,
    OutboxRemoval,
    AdmissionLog,
    FingerprintCopy,
    TouchPanelSave,
    SignOff,
    ReserveRecord,
};
enum class Fault { FullDisk, ReadOnlyFile };

// Outbox lines start with this server path, and init has the loopback server answer it with OK.
// That way the server never fails a write, only the disk fault does.
const QByteArray OutboxPath = "/tarvelo/DATA/kunde1/writelog.cgi"_ba;
// A signed-in cl.ini. Both the touch panel save and the sign-off rewrite this file, so these exact
// bytes must still be there after either of them fails.
const QByteArray SignedIn =
    "[start]\r\nlog=1\r\nID=theke7\r\nFL=10001\r\n[settings]\r\nGpicP=c:\\bilder\r\n"_ba;

} // namespace

// Registered so that both enums can serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Fault)

class tst_DiskFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void everyWriterKeepsTheOldBytes_data();
    void everyWriterKeepsTheOldBytes();

private:
    // The file the writer replaces or extends (relative to the data folder) and its bytes before.
    struct Target {
        QString file;
        QByteArray before;
    };
    Target targetOf(Writer writer) const;
    // Runs the writer; false with `error` as the station shows it.
    bool run(Writer writer, QString *error);

    // Both are made anew in init, which QTest calls before every data row. Each row therefore
    // starts from an empty root and a server with no recorded requests.
    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
};

void tst_DiskFaults::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<testsupport::LoopbackServer>();
    m_server->setReply(OutboxPath, "OK"_ba);
    // The station's network writers find the loopback server through this variable. cleanup unsets
    // it before the server is destroyed.
    qputenv("TARVELO_SERVER", m_server->baseUrl());
}

void tst_DiskFaults::cleanup()
{
    qunsetenv("TARVELO_SERVER");
    m_server.reset();
    m_root.reset();
}

tst_DiskFaults::Target tst_DiskFaults::targetOf(Writer writer) const
{
    switch (writer) {
    case Writer::Ini:
        // Changes kGA from 21 to 18 and keeps the G1 line. The rewrite therefore differs from the
        // old bytes, and a half-written file cannot pass as unchanged.
        return {u"10001.ini"_s, "[settings]\r\nkGA=21\r\nG1=12-1-0-0-0-1\r\n"_ba};
    case Writer::AtomicWrite:
        return {u"oasis.ini"_s, "[LOG]\r\nU=alt\r\n"_ba};
    case Writer::AtomicCopy:
        return {u"10001.ini"_s, "[settings]\r\nkGA=21\r\n"_ba};
    case Writer::OutboxAdd:
    case Writer::OutboxRemoval:
        // Two waiting lines, A and B. OutboxRemoval needs both: the server takes A and refuses B,
        // so taking out A means rewriting the file with B still in it.
        return {u"logausgang.txt"_s, OutboxPath + "?2026_12_10001.ini---A_1\r\n" + OutboxPath +
                                         "?2026_12_10001.ini---B_1\r\n"};
    case Writer::AdmissionLog:
        return {u"log/2026_12_10001.ini"_s, "MUJU12.03.1970_01.12.2026_10:00:00_1_10001\r\n"_ba};
    case Writer::FingerprintCopy:
        // 4096 bytes. The source laid in fp/ has 12288, so the copy has to make the file three
        // times larger, well past any size limit.
        return {u"data/FP10001.mdb"_s, QByteArray(4096, 'f')};
    case Writer::TouchPanelSave:
    case Writer::SignOff:
        return {u"cl.ini"_s, SignedIn};
    case Writer::ReserveRecord:
        // 2048 zero bytes, the same size that run passes to ReserveFile. The reserve therefore
        // loads its full old content before put tries to change it.
        return {u"logreserve.dat"_s, QByteArray(2048, '\0')};
    }
    return {};
}

bool tst_DiskFaults::run(Writer writer, QString *error)
{
    // The trailing slash lets each case append a path relative to the data folder.
    const QString data = m_root->dataFolder() + u'/';
    switch (writer) {
    case Writer::Ini:
        return platform::writeIni(data + u"10001.ini"_s, u"settings"_s, u"kGA"_s, u"18"_s, error);
    case Writer::AtomicWrite:
        // The new content is longer than the old "U=alt", so a write cut short cannot leave bytes
        // equal to the old ones.
        return platform::writeFileAtomically(data + u"oasis.ini"_s,
                                             "[LOG]\r\nU=neu und etwas länger\r\n"_ba, error);
    case Writer::AtomicCopy:
        return platform::copyFileAtomically(data + u"data/10001c.ini"_s, data + u"10001.ini"_s,
                                            error);
    case Writer::OutboxAdd: {
        admission::LogOutbox outbox(data + u"logausgang.txt"_s);
        // One hour between retries, so the outbox never tries again on its own while the row runs.
        outbox.setRetryInterval(3600 * 1000);
        // Adds a third line, C, to a file that already holds A and B. The whole file must stay as
        // it was when this fails.
        return outbox.add(OutboxPath + "?2026_12_10001.ini---C_1", error);
    }
    case Writer::OutboxRemoval: {
        // The server takes the first line and not the second; the first one's removal is the
        // rewrite that must not empty the file.
        m_server->setHandler(OutboxPath, [](const testsupport::RecordedRequest &request) {
            testsupport::ScriptedReply reply;
            reply.body = "OK"_ba;
            if (!request.target.endsWith("---A_1"))
                reply.status = 503;
            return reply;
        });
        admission::LogOutbox outbox(data + u"logausgang.txt"_s);
        outbox.setRetryInterval(3600 * 1000);
        QSignalSpy changed(&outbox, &admission::LogOutbox::waitingChanged);
        outbox.flush();
        // If no waitingChanged arrives within ten seconds, the removal counts as done. The row
        // then fails its check that no write was reported as done.
        if (!changed.wait(10000))
            return true;
        *error = changed.last().at(1).toString();
        return error->isEmpty();
    }
    case Writer::AdmissionLog:
        // The station names the file by its Windows path. The row reads the same file back as
        // log/2026_12_10001.ini in the data folder.
        return admission::appendAdmissionLogLine(
            u"c:\\ProgramData\\Vantro\\tarvelo\\log\\2026_12_10001.ini"_s,
            u"MUJU12.03.1970_01.12.2026_10:05:00_1_10001"_s, error);
    case Writer::FingerprintCopy:
        return platform::copyFileAtomically(data + u"fp/FP10001.mdb"_s,
                                            data + u"data/FP10001.mdb"_s, error);
    case Writer::TouchPanelSave:
        return WriteINIValue(u"c:\\ProgramData\\Vantro\\tarvelo\\cl.ini"_s, u"settings"_s,
                             u"GpicP"_s, u"c:\\ProgramData\\Vantro\\tarvelo\\pics\\eingang"_s,
                             error);
    case Writer::SignOff:
        // Signing off rewrites cl.ini, which targetOf lays down as the signed-in SignedIn bytes.
        return SignOffStation(error);
    case Writer::ReserveRecord: {
        platform::ReserveFile reserve(data + u"logreserve.dat"_s, 2048);
        qint64 offset = -1;
        // The && lets put run only after a successful load, so a fault met by either step makes
        // the row's failure. The offset put reports is not checked.
        return reserve.load(error) &&
               reserve.put("LS"_ba,
                           {"log/2026_12_10001.ini"_ba, "0"_ba,
                            "MUJU12.03.1970_01.12.2026_10:05:00_1_10001"_ba, OutboxPath},
                           &offset, error);
    }
    }
    // Reached only for a value outside the enum. Returning true makes such a row fail its first
    // check.
    return true;
}

void tst_DiskFaults::everyWriterKeepsTheOldBytes_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<Fault>("fault");
    const std::pair<const char *, Writer> writers[] = {
        {"INI value", Writer::Ini},
        {"file replaced", Writer::AtomicWrite},
        {"file copied", Writer::AtomicCopy},
        {"outbox line added", Writer::OutboxAdd},
        {"outbox line removed", Writer::OutboxRemoval},
        {"admission log line", Writer::AdmissionLog},
        {"fingerprint file copied", Writer::FingerprintCopy},
        {"touch panel photo folder", Writer::TouchPanelSave},
        {"sign-off", Writer::SignOff},
        {"admission log line kept in the reserve", Writer::ReserveRecord},
    };
    // Every writer gives two rows, one per fault: twenty rows from the ten writers.
    for (const auto &[name, writer] : writers) {
        QTest::addRow("%s, full disk", name) << writer << Fault::FullDisk;
        QTest::addRow("%s, read-only file", name) << writer << Fault::ReadOnlyFile;
    }
}

void tst_DiskFaults::everyWriterKeepsTheOldBytes()
{
    QFETCH(Writer, writer);
    QFETCH(Fault, fault);
    const Target target = targetOf(writer);
    m_root->writeFile(target.file, target.before);
    // What the copies copy: longer than the file they replace.
    QVERIFY(QDir().mkpath(m_root->file(u"fp"_s)));
    m_root->writeFile(u"fp/FP10001.mdb"_s, QByteArray(12288, 'n'));
    // The copy sources are laid in every row, copy or not. The listing below is taken after them,
    // so they already count as present.
    m_root->writeFile(u"data/10001c.ini"_s, "[settings]\r\nkGA=18\r\nG1=12-1-0-0-0-1\r\n"_ba);
    const QString hostFile = m_root->file(target.file);
    // Taken after all setup writes. Any file a writer leaves behind, such as a temporary copy,
    // then shows as a difference at the end.
    const QStringList filesBefore = QDir(QFileInfo(hostFile).absolutePath()).entryList(QDir::Files);

    QString error;
    bool written = false;
    int expectedErrno = 0;
    if (fault == Fault::FullDisk) {
        // Room for a few bytes only: every file being written ends in the middle.
        const FileSizeLimit limit(8);
        QVERIFY(limit.ok());
        written = run(writer, &error);
        expectedErrno = EFBIG;
    } else {
        // Only the target is made read-only; its folder keeps its mode. The row is skipped if the
        // hold cannot take away the superuser's right to write anyway.
        QVERIFY(::chmod(QFile::encodeName(hostFile).constData(), 0444) == 0);
        const PermissionsHold hold;
        if (!hold.ok())
            QSKIP("the superuser's rights cannot be set aside here");
        written = run(writer, &error);
        expectedErrno = EACCES;
    }
    ::chmod(QFile::encodeName(hostFile).constData(), 0600);

    QVERIFY2(!written, "the write was reported as done");
    QCOMPARE(m_root->readFile(target.file), target.before);
    // The error must name the file by its base name, whatever path form the writer was given.
    QVERIFY2(error.contains(QFileInfo(hostFile).fileName()), qPrintable(error));
    // The error must also carry the system's text for the errno the fault causes: EFBIG for the
    // size limit, EACCES for the read-only file.
    QVERIFY2(error.contains(platform::systemErrorText(expectedErrno)), qPrintable(error));
    // No temporary file is left beside the target.
    QCOMPARE(QDir(QFileInfo(hostFile).absolutePath()).entryList(QDir::Files), filesBefore);
}

// No widgets are needed: every writer here is called directly, without the station's windows.
QTEST_GUILESS_MAIN(tst_DiskFaults)
#include "tst_diskfaults.moc"
