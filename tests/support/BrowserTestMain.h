#pragma once

// A test main for tests that show the exclusion query window with its real browser. Header only:
// the test links Widgets and the browser through the library it tests, testsupport stays free of
// both.

#include <QApplication>
#include <QtTest>

namespace testsupport {

// The browser runs without GPU and, as the tests run as root in a container, without its sandbox.
// Must run before the application object exists.
inline void prepareBrowser()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

template <typename TestObject> int browserTestMain(int argc, char **argv)
{
    prepareBrowser();
    QApplication app(argc, argv);
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace testsupport

// In place of QTEST_MAIN for a test that shows the query window.
#define TARVELO_BROWSER_TEST_MAIN(TestObject)                                                      \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return testsupport::browserTestMain<TestObject>(argc, argv);                               \
    }
