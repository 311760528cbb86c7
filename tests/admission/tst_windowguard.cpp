// The window guard against a real X server (Xvfb) with real foreign windows. Skips when the
// program was built without X11 or no X server can be started.
#include "admission/KioskRules.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

using namespace Qt::StringLiterals;
using namespace admission;

namespace {

// A foreign program's window (x11_test_window) on the test's display.
struct ForeignWindow {
    // Owns the helper process; once it is killed, the X server drops its connection and the window
    // goes with it.
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    // Stays XCB_WINDOW_NONE when the helper did not start or printed no id.
    xcb_window_t id = XCB_WINDOW_NONE;
};

} // namespace

// Each test sets the root's active-window property the way a window manager would, runs the guard
// once through runWindowGuard and checks the returned tick and what became of the window. The
// second argument of runWindowGuard is false everywhere except the settings-page test.
class TestWindowGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void closesTheActiveForeignWindow();
    void leavesItsOwnTitles();
    void leavesEverythingWhileTheSettingsPageIsShown();
    void usesTheFocusWithoutWindowManager();
    void leavesWindowsOfThisProcess();
    void leavesTheDesktop();
    void windowWithoutCloseProtocolIsNotClosed();
    void asksTheWindowManagerWhenOneRuns();

private:
    ForeignWindow startWindow(const QString &title, const QStringList &options = {});
    xcb_atom_t atom(const char *name);
    void setActive(xcb_window_t window);
    void setRootWindows(const char *property, xcb_atom_t type, const QList<uint32_t> &values);
    void removeRootProperty(const char *property);
    xcb_window_t createOwnWindow(const char *title, bool withOurPid, const char *type = nullptr);
    void sync();

    QProcess m_xvfb;
    QString m_display;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    // Created once for the Xvfb display and shared by every test.
    std::unique_ptr<platform::ForegroundWindow> m_guard;
    std::deque<ForeignWindow> m_windows; // references stay valid as windows are added
};

void TestWindowGuard::initTestCase()
{
    // A QSKIP in initTestCase skips the whole test case, not one test.
    if (!platform::foregroundWindowHasX11())
        QSKIP("built without X11");
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    // Xvfb picks a free display itself and writes its number to our pipe.
    m_xvfb.start(xvfb, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                        u"640x480x24"_s});
    // Each wait is capped at ten seconds; a server that does not come up skips the tests instead
    // of failing them.
    if (!m_xvfb.waitForStarted(10000))
        QSKIP("Xvfb could not be started");
    // With -displayfd 1 Xvfb writes the display number to stdout once it is ready, so a full line
    // of output is the signal to go on.
    while (!m_xvfb.canReadLine()) {
        if (!m_xvfb.waitForReadyRead(10000))
            QSKIP("Xvfb gave no display");
    }
    // The number becomes a display name such as ":1", used both by xcb_connect and by the guard.
    m_display = u":"_s + QString::fromLatin1(m_xvfb.readLine().trimmed());

    int screen = 0;
    m_c = xcb_connect(m_display.toLatin1().constData(), &screen);
    QVERIFY(!xcb_connection_has_error(m_c));
    // The first screen's root is used; Xvfb runs here with the single screen 0.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    m_guard = platform::createForegroundWindow(m_display);
    // The guard must have reached the server before any test runs.
    QVERIFY(m_guard->available());
}

void TestWindowGuard::cleanupTestCase()
{
    // The guard is dropped before the server is terminated.
    m_guard.reset();
    if (m_c)
        xcb_disconnect(m_c);
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(10000);
    }
}

// Runs after each test: kills the helpers still running and deletes the root properties a test may
// have set, so the next test starts with no active window and no pretended window manager.
void TestWindowGuard::cleanup()
{
    for (ForeignWindow &w : m_windows) {
        if (w.process->state() != QProcess::NotRunning) {
            w.process->kill();
            w.process->waitForFinished(10000);
        }
    }
    m_windows.clear();
    if (m_c) {
        for (const char *p : {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"})
            removeRootProperty(p);
        // A property deletion gets no reply of its own, so the round trip makes sure the deletions
        // are done before the next test.
        sync();
    }
}

// Starts the helper with DISPLAY pointing at the test's server and reads the window id it prints
// once the window is mapped; if the process fails to start or prints nothing within ten seconds,
// the id stays XCB_WINDOW_NONE.
ForeignWindow TestWindowGuard::startWindow(const QString &title, const QStringList &options)
{
    ForeignWindow w;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, m_display);
    w.process->setProcessEnvironment(env);
    w.process->start(QStringLiteral(X11_TEST_WINDOW), QStringList{title} + options);
    if (!w.process->waitForStarted(10000))
        return w;
    while (!w.process->canReadLine()) {
        if (!w.process->waitForReadyRead(10000))
            return w;
    }
    // The id is printed in decimal; text that does not parse gives 0, the same value as
    // XCB_WINDOW_NONE.
    w.id = w.process->readLine().trimmed().toUInt();
    return w;
}

xcb_atom_t TestWindowGuard::atom(const char *name)
{
    // Interns the atom, creating it if the server does not know it yet, and frees the reply xcb
    // allocated; an error gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

void TestWindowGuard::sync()
{
    // GetInputFocus needs a reply and the server answers requests in order, so once the reply
    // arrives every earlier request has been carried out.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

// The test plays the window manager's part of keeping the active window on the root.
void TestWindowGuard::setActive(xcb_window_t window)
{
    setRootWindows("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window});
}

void TestWindowGuard::setRootWindows(const char *property, xcb_atom_t type,
                                     const QList<uint32_t> &values)
{
    // Replaces the whole property with the given 32-bit values and syncs, so the guard on its own
    // connection already sees the new value.
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom(property), type, 32,
                        uint32_t(values.size()), values.constData());
    sync();
}

void TestWindowGuard::removeRootProperty(const char *property)
{
    xcb_delete_property(m_c, m_root, atom(property));
}

// Creates a 50x50 window on the test's own connection, titled through WM_NAME only; withOurPid
// gives it this process's pid, and type sets a single _NET_WM_WINDOW_TYPE atom. These windows list
// no WM_PROTOCOLS.
xcb_window_t TestWindowGuard::createOwnWindow(const char *title, bool withOurPid, const char *type)
{
    const xcb_window_t window = xcb_generate_id(m_c);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(title)), title);
    if (withOurPid) {
        const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    if (type) {
        const xcb_atom_t t = atom(type);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &t);
    }
    xcb_map_window(m_c, window);
    sync();
    return window;
}

void TestWindowGuard::closesTheActiveForeignWindow()
{
    m_windows.push_back(startWindow(u"Rechnung für Müller – Editor"_s));
    ForeignWindow &editor = m_windows.back();
    QVERIFY(editor.id != XCB_WINDOW_NONE);
    setActive(editor.id);

    // One pass of the guard with the settings page not shown.
    const GuardTick tick = runWindowGuard(*m_guard, false);
    QVERIFY(tick.foreground);
    QCOMPARE(tick.foreground->id, quint64(editor.id));
    // The title with umlauts and an en dash comes back exactly as the helper set it.
    QCOMPARE(tick.foreground->title, u"Rechnung für Müller – Editor"_s);
    QVERIFY(!tick.foreground->ownProcess);
    QCOMPARE(tick.decision, GuardDecision::Close);
    QVERIFY(tick.closeRequested);
    QVERIFY(editor.process->waitForFinished(10000));
    // The helper exits with 0 only after a WM_DELETE_WINDOW message; a kill would not end it with
    // a normal exit code.
    QCOMPARE(editor.process->exitCode(), 0); // it was asked to close, not killed
}

void TestWindowGuard::leavesItsOwnTitles()
{
    // Each title in turn becomes the active window; earlier helpers keep running until cleanup.
    for (const QString &title : {u"TARVELO Spielerschutz"_s, u"Bildschirmtastatur"_s,
                                 u"3D-Ansicht"_s, u"Screen Saver"_s}) {
        m_windows.push_back(startWindow(title));
        ForeignWindow &w = m_windows.back();
        QVERIFY(w.id != XCB_WINDOW_NONE);
        setActive(w.id);
        const GuardTick tick = runWindowGuard(*m_guard, false);
        QCOMPARE(tick.decision, GuardDecision::Leave);
        QVERIFY(!tick.closeRequested);
        QCOMPARE(w.process->state(), QProcess::Running);
    }
}

void TestWindowGuard::leavesEverythingWhileTheSettingsPageIsShown()
{
    m_windows.push_back(startWindow(u"Terminal"_s));
    setActive(m_windows.back().id);
    // true tells the guard the settings page is shown, and even a foreign terminal is then left
    // alone.
    const GuardTick tick = runWindowGuard(*m_guard, true);
    QCOMPARE(tick.decision, GuardDecision::Leave);
    QCOMPARE(m_windows.back().process->state(), QProcess::Running);
}

void TestWindowGuard::usesTheFocusWithoutWindowManager()
{
    m_windows.push_back(startWindow(u"Terminal"_s));
    ForeignWindow &terminal = m_windows.back();
    // With no _NET_ACTIVE_WINDOW on the root, the guard has to find the foreground window through
    // the X input focus.
    removeRootProperty("_NET_ACTIVE_WINDOW");
    xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, terminal.id, XCB_CURRENT_TIME);
    sync();

    const GuardTick tick = runWindowGuard(*m_guard, false);
    QVERIFY(tick.foreground);
    QCOMPARE(tick.foreground->id, quint64(terminal.id));
    QCOMPARE(tick.decision, GuardDecision::Close);
    QVERIFY(terminal.process->waitForFinished(10000));
    QCOMPARE(terminal.process->exitCode(), 0);
}

void TestWindowGuard::leavesWindowsOfThisProcess()
{
    // A window on the test's connection carrying this process's pid counts as the program's own.
    const xcb_window_t own = createOwnWindow("Drucken", true);
    setActive(own);
    GuardTick tick = runWindowGuard(*m_guard, false);
    QVERIFY(tick.foreground && tick.foreground->ownProcess);
    QCOMPARE(tick.decision, GuardDecision::Leave);

    // The same title from another process is foreign.
    const xcb_window_t other = createOwnWindow("Drucken", false);
    setActive(other);
    tick = runWindowGuard(*m_guard, false);
    QVERIFY(tick.foreground && !tick.foreground->ownProcess);
    // Only the decision is checked here; this window lists no WM_PROTOCOLS to close it through.
    QCOMPARE(tick.decision, GuardDecision::Close);
    // These windows belong to the test's connection, not to a helper, so the test destroys them
    // itself.
    xcb_destroy_window(m_c, own);
    xcb_destroy_window(m_c, other);
}

void TestWindowGuard::leavesTheDesktop()
{
    // The root window itself counts as the desktop.
    setActive(m_root);
    GuardTick tick = runWindowGuard(*m_guard, false);
    QVERIFY(tick.foreground && tick.foreground->desktop);
    QCOMPARE(tick.decision, GuardDecision::Leave);

    const xcb_window_t desktop =
        createOwnWindow("Schreibtisch", false, "_NET_WM_WINDOW_TYPE_DESKTOP");
    setActive(desktop);
    tick = runWindowGuard(*m_guard, false);
    QVERIFY(tick.foreground && tick.foreground->desktop);
    QCOMPARE(tick.decision, GuardDecision::Leave);
    xcb_destroy_window(m_c, desktop);

    // With the active window set to none there is no foreground window, and the decision is Leave.
    setActive(XCB_WINDOW_NONE);
    tick = runWindowGuard(*m_guard, false);
    QVERIFY(!tick.foreground);
    QCOMPARE(tick.decision, GuardDecision::Leave);
}

void TestWindowGuard::windowWithoutCloseProtocolIsNotClosed()
{
    // --no-delete makes the helper leave out WM_PROTOCOLS.
    m_windows.push_back(startWindow(u"Trotzkopf"_s, {u"--no-delete"_s}));
    ForeignWindow &w = m_windows.back();
    setActive(w.id);
    const GuardTick tick = runWindowGuard(*m_guard, false);
    // The window is still foreign and the decision is Close; only the request cannot be made.
    QCOMPARE(tick.decision, GuardDecision::Close);
    QVERIFY(!tick.closeRequested); // reported, not forced
    QCOMPARE(w.process->state(), QProcess::Running);
}

void TestWindowGuard::asksTheWindowManagerWhenOneRuns()
{
    // A window manager as far as the guard can see: its check window, what it supports, and
    // the root's substructure redirected to it.
    const xcb_window_t check = createOwnWindow("wm", false);
    // The check window names itself in _NET_SUPPORTING_WM_CHECK, matching the root property that
    // points to it.
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, check, atom("_NET_SUPPORTING_WM_CHECK"),
                        XCB_ATOM_WINDOW, 32, 1, &check);
    setRootWindows("_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
    setRootWindows("_NET_SUPPORTED", XCB_ATOM_ATOM,
                   {atom("_NET_ACTIVE_WINDOW"), atom("_NET_CLOSE_WINDOW")});
    const uint32_t redirect =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Only one client at a time may select SubstructureRedirect on the root, and the checked
    // request fails if another client already holds it, so the test verifies it got it.
    QVERIFY(!xcb_request_check(
        m_c, xcb_change_window_attributes_checked(m_c, m_root, XCB_CW_EVENT_MASK, &redirect)));

    m_windows.push_back(startWindow(u"Browser"_s));
    ForeignWindow &browser = m_windows.back();
    setActive(browser.id);
    const GuardTick tick = runWindowGuard(*m_guard, false);
    QCOMPARE(tick.decision, GuardDecision::Close);
    QVERIFY(tick.closeRequested);

    xcb_window_t asked = XCB_WINDOW_NONE;
    const xcb_atom_t closeWindow = atom("_NET_CLOSE_WINDOW");
    // The lambda is run again until a _NET_CLOSE_WINDOW message turns up or ten seconds pass; each
    // run drains and frees every queued event.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                // Masking off the top bit also accepts events that another client sent with
                // SendEvent.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                    if (message->type == closeWindow)
                        asked = message->window;
                }
                std::free(event);
            }
            return asked != XCB_WINDOW_NONE;
        }(),
        10000);
    // The message's window field names the window to be closed.
    QCOMPARE(asked, browser.id);
    // The window manager decides; the window itself heard nothing yet.
    QCOMPARE(browser.process->state(), QProcess::Running);

    // Gives up the redirect and removes the check window; cleanup then deletes the root
    // properties.
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &none);
    xcb_destroy_window(m_c, check);
    sync();
}

// A core application is enough, since the test reaches the X server through xcb itself.
QTEST_GUILESS_MAIN(TestWindowGuard)
#include "tst_windowguard.moc"
