#pragma once

// A test main that runs the test on the offscreen platform with one screen of a station's size
// (such as "1024x768"), so that windows are laid out as on that screen. Header only.

#include "tests/support/BrowserTestMain.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

namespace apptest {

template <typename TestObject> int runOnStationScreen(int argc, char **argv, QByteArray size)
{
    if (qEnvironmentVariableIsSet("TARVELO_TEST_SCREEN"))
        size = qgetenv("TARVELO_TEST_SCREEN");
    const QList<QByteArray> wh = size.split('x');
    QTemporaryFile config;
    if (wh.size() != 2 || !config.open())
        return 2;
    config.write(R"({"screens":[{"name":"station","x":0,"y":0,"width":)" + wh[0] + R"(,"height":)" +
                 wh[1] + R"(,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    testsupport::prepareBrowser();
    QApplication app(argc, argv);
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}

// A test main that runs the test once on each station screen size (1024x768, 1280x1024), each
// in a process of its own with that screen; the exit code counts the sizes that failed.
template <typename TestObject> int runOnEachStationScreen(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("TARVELO_TEST_SCREEN"))
        return runOnStationScreen<TestObject>(argc, argv, {});
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (const char *screen : {"1024x768", "1280x1024"}) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARVELO_TEST_SCREEN"), QString::fromLatin1(screen));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
        if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit ||
            run.exitCode() != 0)
            ++failed;
    }
    return failed;
}

} // namespace apptest
