/*
 * Checks the admission log end to end: the text of one line, the monthly file name for a station,
 * the bytes appended to that file, and the copy of each line sent to the server. Each test gets a
 * fresh TempRoot, a LoopbackServer that answers "OK" on WritelogPath, and a TARVELO_SERVER
 * variable pointing at that server. cleanup drops them in reverse order. WriteAdmissionLog is the
 * main call; it returns an AdmissionLogResult with flags such as written, sent, queued and
 * offline, plus error texts. Later tests cover an unfinished earlier line, a full disk with an
 * outbox, an unreachable or refusing server, and a branch holding path characters.
 */
#include "admission/AdmissionCheck.h"
#include "admission/AdmissionLog.h"
#include "admission/LogOutbox.h"
#include "platform/DurableFile.h"
#include "platform/WinPath.h"
#include "tests/support/FileFaults.h"
#include "register/VisitLog.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace Qt::StringLiterals;
using namespace admission;
using testsupport::LoopbackServer;
using testsupport::TempRoot;

namespace {

// The request path the loopback server answers. Its "kunde1" segment matches the second value that
// station() passes to LogStation.
const QByteArray WritelogPath = "/tarvelo/DATA/kunde1/writelog.cgi"_ba;

// Only IdCode and RecordFlags vary between tests, and they are what the expected lines show. The
// fixed umlaut surname never appears in a log line.
coding::RecordFields record(const QString &idCode, const QString &flags)
{
    coding::RecordFields r;
    r[coding::RecordField::IdCode] = idCode;
    r[coding::RecordField::Surname] = u"Müller"_s;
    r[coding::RecordField::RecordFlags] = flags;
    return r;
}

// With offline true, no request reaches the server (see offlineWritesOnly), so the write-only
// tests pass true. "12345" is the number that shows up in every expected file name.
LogStation station(bool offline = false)
{
    return LogStation{u"12345"_s, u"kunde1"_s, offline};
}

// An environment variable for the life of a test.
class ScopedEnv {
public:
    // Records whether the variable was set, and its old value, before overwriting it. A second
    // ScopedEnv inside a test therefore restores the one made in init when it is destroyed.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // Telling "unset" apart from "set to empty" matters: a variable that did not exist before
        // is removed again rather than left empty. m_name keeps only the pointer, so callers pass
        // string literals.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// QtTest runs the slots in declaration order. init and cleanup wrap each test and are not tests
// themselves.
class TestAdmissionLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fullDiskKeepsTheLogWholeAndTheLineQueued();
    void init();
    void cleanup();

    void line_data();
    void line();
    void fileName_data();
    void fileName();
    void fileBytes();
    void logFolderGoneDuringTheDay();
    void anotherDayOrBranchIsLookedUpAnew();
    void monthChangesAtMidnight();
    void unfinishedLastLineIsEnded_data();
    void unfinishedLastLineIsEnded();
    void sentToServer_data();
    void sentToServer();
    void offlineWritesOnly();
    void serverRefuses();
    void serverUnreachable();
    void unwritableFileStillSends();
    void branchWithPathIsRefused();

private:
    // All three members are rebuilt by init for every test, so no test sees another's files,
    // recorded requests or server replies.
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<ScopedEnv> m_serverEnv;
};

void TestAdmissionLog::init()
{
    m_root = std::make_unique<TempRoot>();
    m_server = std::make_unique<LoopbackServer>();
    // Without this reply, a request to the writelog path gets a 404; serverRefuses relies on that
    // by clearing the replies.
    m_server->setReply(WritelogPath, "OK"_ba);
    // The log code finds its server through this variable, which points it at the loopback
    // server's base URL.
    m_serverEnv = std::make_unique<ScopedEnv>("TARVELO_SERVER", m_server->baseUrl());
}

void TestAdmissionLog::cleanup()
{
    // Reverse of init's order: the variable is restored before the server and root it refers to go
    // away.
    m_serverEnv.reset();
    m_server.reset();
    m_root.reset();
}

// Expected line form is id_dd.MM.yyyy_HH:mm:ss_A_B. A is 1 or 0 from the admitted argument, not
// from the flags' last part (see "refused"). B is the text after the first ';' of the flags, up to
// the next ';'. For example, "01.02.2020;12345;0" gives 12345, ";1;0" gives 1, and "xy",
// "01.02.2020;" or no flags give an empty B.
void TestAdmissionLog::line_data()
{
    QTest::addColumn<QString>("idCode");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("line");

    const QDateTime march(QDate(2027, 3, 3), QTime(9, 5, 7));
    QTest::newRow("admitted") << u"4711-0815"_s << march << true << u"01.02.2020;12345;0"_s
                              << u"4711-0815_03.03.2027_09:05:07_1_12345"_s;
    QTest::newRow("refused") << u"4711-0815"_s << march << false << u"01.02.2020;12345;1"_s
                             << u"4711-0815_03.03.2027_09:05:07_0_12345"_s;
    QTest::newRow("other owner branch") << u"77"_s << march << true << u"01.02.2020;00042;0"_s
                                        << u"77_03.03.2027_09:05:07_1_00042"_s;
    QTest::newRow("flags xy: empty branch field")
        << u"77"_s << march << true << u"xy"_s << u"77_03.03.2027_09:05:07_1_"_s;
    QTest::newRow("flags without branch")
        << u"77"_s << march << false << u"01.02.2020;"_s << u"77_03.03.2027_09:05:07_0_"_s;
    QTest::newRow("no flags") << u"77"_s << march << true << QString()
                              << u"77_03.03.2027_09:05:07_1_"_s;
    QTest::newRow("midnight") << u"77"_s << QDateTime(QDate(2027, 12, 31), QTime(0, 0, 0)) << true
                              << u";1;0"_s << u"77_31.12.2027_00:00:00_1_1"_s;
    // The CR and LF inside the id each become one blank, so "77\r\n88" is written as "77  88" and
    // the entry stays on one line.
    QTest::newRow("line break in a field stays one line")
        << u"77\r\n88"_s << march << true << u";1;0"_s << u"77  88_03.03.2027_09:05:07_1_1"_s;
}

void TestAdmissionLog::line()
{
    QFETCH(QString, idCode);
    QFETCH(QDateTime, now);
    QFETCH(bool, admitted);
    QFETCH(QString, flags);
    QFETCH(QString, line);
    // AdmissionLogLine is checked on its own, without touching files or the server.
    QCOMPARE(AdmissionLogLine(idCode, now, admitted, flags), line);
}

// The month has no leading zero (3, not 03) and the station number closes the name, as in
// year_month_station.ini.
void TestAdmissionLog::fileName_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("file");
    QTest::newRow("March without leading zero")
        << QDate(2027, 3, 3) << u"c:\\ProgramData\\Vantro\\tarvelo\\log\\2027_3_12345.ini"_s;
    QTest::newRow("October") << QDate(2027, 10, 1)
                             << u"c:\\ProgramData\\Vantro\\tarvelo\\log\\2027_10_12345.ini"_s;
    QTest::newRow("December") << QDate(2026, 12, 31)
                              << u"c:\\ProgramData\\Vantro\\tarvelo\\log\\2026_12_12345.ini"_s;
}

void TestAdmissionLog::fileName()
{
    QFETCH(QDate, date);
    QFETCH(QString, file);
    QCOMPARE(AdmissionLogFile(date, u"12345"_s), file);
}

// Three writes at the same second to an offline station; the file must hold exactly these bytes in
// order, each entry ended by CRLF.
void TestAdmissionLog::fileBytes()
{
    const QDateTime now(QDate(2027, 3, 3), QTime(9, 5, 7));
    // The IdCode's umlaut goes out as its Windows-1252 byte.
    const coding::RecordFields guest = record(u"Ä4711"_s, u"01.02.2020;12345;0"_s);
    QVERIFY(WriteAdmissionLog(guest, true, station(true), now).ok());
    // Two checks in the same second give two identical lines.
    QVERIFY(WriteAdmissionLog(guest, true, station(true), now).ok());
    // Flags "xy" carry no branch, so the third line ends with a bare underscore.
    QVERIFY(WriteAdmissionLog(record(u"9"_s, u"xy"_s), false, station(true), now).ok());
    const QByteArray line = "\xC4"
                            "4711_03.03.2027_09:05:07_1_12345\r\n"_ba;
    // readFile resolves the path under the temporary root, which stands for the Windows folder
    // that AdmissionLogFile names.
    QCOMPARE(m_root->readFile(u"log/2027_3_12345.ini"_s),
             line + line + "9_03.03.2027_09:05:07_0_\r\n"_ba);
}

void TestAdmissionLog::logFolderGoneDuringTheDay()
{
    // The file is looked up once a day; a log folder removed after that is made again.
    const QDateTime now(QDate(2027, 3, 3), QTime(9, 5, 7));
    const coding::RecordFields guest = record(u"K1"_s, u"01.02.2020;12345;0"_s);
    QVERIFY(WriteAdmissionLog(guest, true, station(true), now).ok());
    QVERIFY(QDir(m_root->file(u"log"_s)).removeRecursively());
    // admitted is false this time, so the only line left in the recreated file ends in _0_12345.
    const AdmissionLogResult again = WriteAdmissionLog(guest, false, station(true), now);
    QVERIFY2(again.ok(), qPrintable(again.writeError));
    QCOMPARE(again.file, m_root->file(u"log/2027_3_12345.ini"_s));
    // The first line was deleted with the folder, so only the second write is in the file.
    QCOMPARE(m_root->readFile(u"log/2027_3_12345.ini"_s), "K1_03.03.2027_09:05:07_0_12345\r\n"_ba);
}

// 31 March 2027 plus one day crosses into April, so the month part changes from 3 to 4. Changing
// only the second argument, or only the root, must also give a new path rather than an earlier
// lookup.
void TestAdmissionLog::anotherDayOrBranchIsLookedUpAnew()
{
    const QDate day(2027, 3, 31);
    QCOMPARE(logFileHostPath(day, u"12345"_s), m_root->file(u"log/2027_3_12345.ini"_s));
    QCOMPARE(logFileHostPath(day.addDays(1), u"12345"_s), m_root->file(u"log/2027_4_12345.ini"_s));
    QCOMPARE(logFileHostPath(day.addDays(1), u"777"_s), m_root->file(u"log/2027_4_777.ini"_s));
    // Another station root (as for each test) is looked up anew.
    TempRoot other;
    QCOMPARE(logFileHostPath(day.addDays(1), u"777"_s), other.file(u"log/2027_4_777.ini"_s));
}

// Cases "before" to "after": a file not ending in LF gets CRLF added before the new line. A lone
// trailing CR gets a full CRLF after it, giving "\r\r\n". A file already ending in CRLF, or an
// empty file, gets only the new line, with no extra line break at the start.
void TestAdmissionLog::unfinishedLastLineIsEnded_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray line = "K9_03.03.2027_09:05:07_1_12345\r\n"_ba;
    QTest::newRow("cut after the flag") << "K1_03.03.2027_09:01:00_1"_ba
                                        << "K1_03.03.2027_09:01:00_1\r\n"_ba + line;
    QTest::newRow("cut between CR and LF") << "K1_03.03.2027_09:01:00_1_12345\r"_ba
                                           << "K1_03.03.2027_09:01:00_1_12345\r\r\n"_ba + line;
    QTest::newRow("whole lines stay as they are") << "K1_03.03.2027_09:01:00_1_12345\r\n"_ba
                                                  << "K1_03.03.2027_09:01:00_1_12345\r\n"_ba + line;
    QTest::newRow("empty file") << QByteArray() << line;
}

void TestAdmissionLog::unfinishedLastLineIsEnded()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // An earlier append stopped part-way (a full disk, a power cut).
    m_root->writeFile(u"log/2027_3_12345.ini"_s, before);
    const QDateTime now(QDate(2027, 3, 3), QTime(9, 5, 7));
    QVERIFY(
        WriteAdmissionLog(record(u"K9"_s, u"01.02.2020;12345;0"_s), true, station(true), now).ok());
    QCOMPARE(m_root->readFile(u"log/2027_3_12345.ini"_s), after);
    // Reading back through the visit register checks that the repaired file still parses and that
    // the new entry comes out as its own last line.
    const guestregister::VisitLogResult visits =
        guestregister::Read_log(u"12345"_s, QDate(2027, 3, 3));
    QCOMPARE(visits.loglist.last(), u"K9_03.03.2027_09:05:07_1_12345"_s);
}

// The file follows the timestamp passed in, not the system clock: 23:59:59 on 31 March goes to the
// _3_ file and 00:00:01 on 1 April to the _4_ file.
void TestAdmissionLog::monthChangesAtMidnight()
{
    const coding::RecordFields guest = record(u"1"_s, u";12345;0"_s);
    QVERIFY(WriteAdmissionLog(guest, true, station(true),
                              QDateTime(QDate(2027, 3, 31), QTime(23, 59, 59)))
                .ok());
    QVERIFY(
        WriteAdmissionLog(guest, true, station(true), QDateTime(QDate(2027, 4, 1), QTime(0, 0, 1)))
            .ok());
    QCOMPARE(m_root->readFile(u"log/2027_3_12345.ini"_s), "1_31.03.2027_23:59:59_1_12345\r\n"_ba);
    QCOMPARE(m_root->readFile(u"log/2027_4_12345.ini"_s), "1_01.04.2027_00:00:01_1_12345\r\n"_ba);
}

// The query is the bare file name, then "---", then the log line. The line is percent-encoded:
// blank becomes %20, & becomes %26, # becomes %23, and ä a single byte %E4, matching the one-byte
// form used in the file.
void TestAdmissionLog::sentToServer_data()
{
    QTest::addColumn<QString>("idCode");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QByteArray>("query");

    QTest::newRow("admitted") << u"4711-0815"_s << true << u"01.02.2020;12345;0"_s
                              << "2027_3_12345.ini---4711-0815_03.03.2027_09:05:07_1_12345"_ba;
    QTest::newRow("refused") << u"4711-0815"_s << false << u"01.02.2020;12345;1"_s
                             << "2027_3_12345.ini---4711-0815_03.03.2027_09:05:07_0_12345"_ba;
    QTest::newRow("no owner branch")
        << u"4711"_s << true << u"xy"_s << "2027_3_12345.ini---4711_03.03.2027_09:05:07_1_"_ba;
    QTest::newRow("characters that would break the request")
        << u"a b&c#ä"_s << true << u";1;0"_s
        << "2027_3_12345.ini---a%20b%26c%23%E4_03.03.2027_09:05:07_1_1"_ba;
}

void TestAdmissionLog::sentToServer()
{
    QFETCH(QString, idCode);
    QFETCH(bool, admitted);
    QFETCH(QString, flags);
    QFETCH(QByteArray, query);

    // station() with no argument is online, so the line is both written and sent.
    const AdmissionLogResult r = WriteAdmissionLog(record(idCode, flags), admitted, station(),
                                                   QDateTime(QDate(2027, 3, 3), QTime(9, 5, 7)));
    QVERIFY2(r.ok(), qPrintable(r.writeError + r.sendError));
    QVERIFY(r.sent);
    QCOMPARE(r.reply.body, "OK"_ba);
    const QList<testsupport::RecordedRequest> requests = m_server->requests();
    // Exactly one request: the write must not retry or send the line twice after an OK reply.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, "GET"_ba);
    QCOMPARE(requests.first().path, WritelogPath);
    QCOMPARE(requests.first().query, query);
}

// The log is filled with 40 lines, then the process file-size limit is set to only 4 bytes more
// than that. The next line, being longer than 4 bytes, cannot fit. The server has no replies, so
// nothing is delivered. The line must land in the outbox, and the log file must keep exactly its
// old bytes.
void TestAdmissionLog::fullDiskKeepsTheLogWholeAndTheLineQueued()
{
    const QDateTime now(QDate(2027, 3, 3), QTime(9, 5, 7));
    // A month of entries already: the disk has room for the small outbox, not for the log.
    QByteArray month;
    for (int n = 0; n < 40; ++n)
        month += "MUJU12.03.1970_03.03.2027_09:00:00_1_12345\r\n";
    const QString logFile = AdmissionLogFile(now.date(), u"12345"_s);
    // The log file is made here directly, not by WriteAdmissionLog, so its folder has to be
    // created first.
    QVERIFY(QDir().mkpath(QFileInfo(platform::hostPath(logFile)).absolutePath()));
    {
        QFile out(platform::hostPath(logFile));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(month), month.size());
    }
    // The outbox file is separate and small enough to stay under the limit.
    m_server->clearReplies(); // the server is away: the line must wait
    LogOutbox outbox(LogOutbox::defaultFile());
    // An hour between retries keeps the outbox from resending during the test.
    outbox.setRetryInterval(3600 * 1000);
    AdmissionLogResult r;
    {
        // The limit lives only inside this block, so the reads and checks below run without it.
        const testsupport::FileSizeLimit limit(rlim_t(month.size() + 4));
        QVERIFY(limit.ok());
        r = WriteAdmissionLog(record(u"NOPI12.03.1970"_s, u";12345;0"_s), true, station(), now,
                              &outbox);
    }
    QVERIFY(!r.written);
    // The write error must carry the system text for EFBIG (file too large), not a generic
    // "Unknown error".
    QVERIFY2(r.writeError.contains(platform::systemErrorText(EFBIG)), qPrintable(r.writeError));
    QVERIFY(!r.writeError.contains(u"Unknown error"_s));
    QFile log(platform::hostPath(logFile));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // A partly written line would show up here as extra bytes after the old month.
    QCOMPARE(log.readAll(), month); // no fragment of the new line
    QVERIFY(r.queued);
    QCOMPARE(outbox.waiting(), 1);
    QVERIFY(outbox.lines().first().contains("NOPI12.03.1970"));
}

void TestAdmissionLog::offlineWritesOnly()
{
    // The current time is used, so the file name is not fixed; r.file tells the test where to
    // look.
    const AdmissionLogResult r = WriteAdmissionLog(record(u"1"_s, u";12345;0"_s), true,
                                                   station(true), QDateTime::currentDateTime());
    QVERIFY(r.ok());
    QVERIFY(r.written);
    QVERIFY(r.offline);
    QVERIFY(!r.sent);
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(QFile::exists(r.file));
}

void TestAdmissionLog::serverRefuses()
{
    // With no reply set, the server answers 404. The line is still written, and sent stays true
    // because a request was made. ok() turns false once the reply is an error, so ok() needs a
    // good reply as well as the file write.
    m_server->clearReplies(); // writelog.cgi unknown: 404
    const AdmissionLogResult r = WriteAdmissionLog(record(u"1"_s, u";12345;0"_s), true, station(),
                                                   QDateTime(QDate(2027, 3, 3), QTime(9, 5, 7)));
    QVERIFY(r.written);
    QVERIFY(r.sent);
    QCOMPARE(r.reply.status, 404);
    QVERIFY(!r.ok());
    QVERIFY(r.sendError.contains(u"404"_s));
    QCOMPARE(m_root->readFile(u"log/2027_3_12345.ini"_s), "1_03.03.2027_09:05:07_1_12345\r\n"_ba);
}

void TestAdmissionLog::serverUnreachable()
{
    // This nested ScopedEnv overrides init's server address for this test only. It restores init's
    // value when the test returns, before cleanup runs.
    const ScopedEnv nowhere("TARVELO_SERVER",
                            "http://127.0.0.1:"_ba +
                                QByteArray::number(LoopbackServer::refusedPort()));
    const AdmissionLogResult r = WriteAdmissionLog(record(u"1"_s, u";12345;0"_s), false, station(),
                                                   QDateTime(QDate(2027, 3, 3), QTime(9, 5, 7)));
    QVERIFY(r.written);
    QVERIFY(r.sent);
    // A refused connection leaves reply.ok false, gives a non-empty sendError, and still counts as
    // sent because the attempt was made.
    QVERIFY(!r.reply.ok);
    QVERIFY(!r.sendError.isEmpty());
    QVERIFY(!r.ok());
}

void TestAdmissionLog::unwritableFileStillSends()
{
    // A file where the log folder belongs: nothing can be written below it.
    QVERIFY(QDir(m_root->file(u"log"_s)).removeRecursively());
    // A plain file named "log" blocks creating the log folder, so the write fails. The line must
    // still go to the server.
    m_root->writeFile(u"log"_s, "no folder"_ba);
    const AdmissionLogResult r = WriteAdmissionLog(record(u"1"_s, u";12345;0"_s), true, station(),
                                                   QDateTime(QDate(2027, 3, 3), QTime(9, 5, 7)));
    QVERIFY(!r.written);
    QVERIFY(!r.writeError.isEmpty());
    QVERIFY(!r.ok());
    QVERIFY(r.sent);
    QCOMPARE(m_server->requestsTo(WritelogPath).size(), 1);
}

void TestAdmissionLog::branchWithPathIsRefused()
{
    LogStation bad = station();
    bad.branch = u"..\\..\\x"_s;
    const AdmissionLogResult r = WriteAdmissionLog(record(u"1"_s, u";12345;0"_s), true, bad,
                                                   QDateTime(QDate(2027, 3, 3), QTime(9, 5, 7)));
    QVERIFY(!r.written);
    QVERIFY(!r.sent);
    QVERIFY(!r.ok());
    QVERIFY(m_server->requests().isEmpty());
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application object. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAdmissionLog)
#include "tst_admissionlog.moc"
