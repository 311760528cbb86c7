/*
 * Checks how platform::serverDataAddress and platform::serverCaFile choose their value: an
 * environment variable first, then keys in the [server] section of a cl.ini written under a
 * temporary root, then a built-in default. Each row sets or clears the variable and may write
 * cl.ini before asking. init records whether TARVELO_SERVER was set and its value, and cleanup
 * puts that back and drops the temporary root, so rows do not pass settings on to one another.
 */
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"
#include "tests/support/TempRoot.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_ServerConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void address_data();
    void address();
    void caFile_data();
    void caFile();

private:
    std::unique_ptr<testsupport::TempRoot> m_root;
    QByteArray m_oldServer;
    // Kept apart from m_oldServer because an unset variable and one set to an empty value both
    // leave m_oldServer empty.
    bool m_hadServer = false;
};

void tst_ServerConfig::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_hadServer = qEnvironmentVariableIsSet("TARVELO_SERVER");
    m_oldServer = qgetenv("TARVELO_SERVER");
}

void tst_ServerConfig::cleanup()
{
    // A variable that was absent before is removed, not set to an empty value.
    if (m_hadServer)
        qputenv("TARVELO_SERVER", m_oldServer);
    else
        qunsetenv("TARVELO_SERVER");
    m_root.reset();
}

void tst_ServerConfig::address_data()
{
    QTest::addColumn<QByteArray>("environment"); // null: unset
    QTest::addColumn<QByteArray>("clIni");       // null: no cl.ini
    QTest::addColumn<QByteArray>("expected");

    const QByteArray configured =
        "[start]\r\nlog=1\r\n[server]\r\nServerDataAddress=http://10.1.2.3:81/\r\n"_ba;
    QTest::newRow("nothing configured")
        << QByteArray() << QByteArray() << "http://127.0.0.1:8080"_ba;
    QTest::newRow("cl.ini without the key") << QByteArray() << "[start]\r\nlog=1\r\n"_ba
                                            << "http://127.0.0.1:8080"_ba;
    QTest::newRow("from cl.ini, trailing slash dropped")
        << QByteArray() << configured << "http://10.1.2.3:81"_ba;
    QTest::newRow("cl.ini host without scheme")
        << QByteArray() << "[Server]\r\nserverdataaddress = central:8000\r\n"_ba
        << "http://central:8000"_ba;
    QTest::newRow("environment wins")
        << "http://127.0.0.2:9000"_ba << configured << "http://127.0.0.2:9000"_ba;
    // ""_ba is empty but not null, so address() sets the variable to an empty value; an empty
    // value counts as not configured and the cl.ini address is used.
    QTest::newRow("empty environment ignored") << ""_ba << configured << "http://10.1.2.3:81"_ba;
}

void tst_ServerConfig::address()
{
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, clIni);
    QFETCH(QByteArray, expected);
    // isNull, not isEmpty, separates the unset rows from the row with an empty value.
    if (environment.isNull())
        qunsetenv("TARVELO_SERVER");
    else
        qputenv("TARVELO_SERVER", environment);
    if (!clIni.isNull())
        m_root->writeFile(u"cl.ini"_s, clIni);
    QCOMPARE(platform::serverDataAddress(), expected);
}

void tst_ServerConfig::caFile_data()
{
    QTest::addColumn<QByteArray>("environment"); // null: unset
    QTest::addColumn<QByteArray>("clIni");       // null: no cl.ini
    QTest::addColumn<QString>("expected");       // relative to the temp root; empty: none

    QTest::newRow("nothing configured") << QByteArray() << QByteArray() << QString();
    QTest::newRow("station path from cl.ini")
        << QByteArray() << "[server]\r\nCaFile=c:\\ProgramData\\Vantro\\tarvelo\\ca.pem\r\n"_ba
        << u"c:\\ProgramData\\Vantro\\tarvelo\\ca.pem"_s;
    QTest::newRow("environment wins")
        << "/etc/tarvelo/ca.pem"_ba
        << "[server]\r\nCaFile=c:\\x.pem\r\n"_ba << u"/etc/tarvelo/ca.pem"_s;
}

void tst_ServerConfig::caFile()
{
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, clIni);
    QFETCH(QString, expected);
    if (environment.isNull())
        qunsetenv("TARVELO_CA_FILE");
    else
        qputenv("TARVELO_CA_FILE", environment);
    if (!clIni.isNull())
        m_root->writeFile(u"cl.ini"_s, clIni);
    // A Windows-style path from cl.ini comes back mapped onto the host through hostPath, so the
    // expected value is mapped the same way; a value from the environment is expected unchanged.
    const QString wanted = expected.startsWith(u"c:"_s) ? platform::hostPath(expected) : expected;
    QCOMPARE(platform::serverCaFile(), wanted);
    // TARVELO_CA_FILE is not saved in init, so each row clears it at the end.
    qunsetenv("TARVELO_CA_FILE");
}

QTEST_GUILESS_MAIN(tst_ServerConfig)
#include "tst_serverconfig.moc"
