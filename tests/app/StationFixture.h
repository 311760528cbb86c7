#pragma once

#include "platform/AdapterSource.h"
#include "platform/Clock.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempRoot.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QComboBox;
class QWidget;
class QWindow;
class cMain;
class start;

namespace apptest {

// The network adapters the station's network check finds.
class FakeAdapters : public platform::AdapterSource {
public:
    FakeAdapters();
    QStringList adapterAddresses() override;

    QStringList addresses;
    int emptyCalls = 0; // the first n checks find nothing
    int calls = 0;
};

// A station of branch 10001 for window tests, on a temp data folder with a loopback server as
// the central server: one network adapter, recorded message boxes and program starts, a program
// end that only counts and pauses that do not wait. A test class derives from it next to QObject,
// calls setUpStation() in init() and tearDownStation() in cleanup().
class StationFixture {
public:
    StationFixture();
    ~StationFixture();
    StationFixture(const StationFixture &) = delete;
    StationFixture &operator=(const StationFixture &) = delete;

    // The ID every station of these tests signs in with.
    static QString stationId();
    // The station's clock stands at this moment when a test starts; tests that need another
    // moment set m_clock. Expectations built from it hold whatever day the tests run on.
    static QDateTime stationNow();
    static QDate stationToday() { return stationNow().date(); }
    // A branch settings file: "[settings]" with `settings`, then "[clients]" with `clients`.
    static QByteArray branchFile(const QByteArray &settings, const QByteArray &clients = {});

protected:
    void setUpStation();
    // Closes the windows (the query window first: it reads the main window's settings and record
    // fields), removes every seam and both folders.
    void tearDownStation();

    // cl.ini of an offline station with `branch` as the backup data/10001c.ini.
    void writeOfflineStation(const QByteArray &branch) const;
    // cl.ini of an online station of customer folder kunde1, `stationLines` added to its
    // [station]; the server offers no update and answers x10001.ini with `branch`, its line ends
    // as commas as the central server sends them.
    void serveOnlineStation(const QByteArray &branch, const QByteArray &stationLines = {}) const;

    // A new start window, deleted at tear-down; m_start points to it.
    start *makeStart();
    void deleteStartWindows();
    // Loads a new start window with `arguments` as the command line, signs in as stationId() when
    // asked and runs the online step the timer would run 2.5 s later. Returns the main window.
    cMain *signIn(const QStringList &arguments = {});
    cMain *startOffline(const QByteArray &branch);
    cMain *startOnline(const QByteArray &branch, const QByteArray &stationLines = {});
    // What the result lines of an offline station carry beside every search's and verdict's
    // text: "Gästedaten Stand <time of its branch's copy data/<branch>.ini> – Station offline",
    // the date too when the copy is not of the station's day.
    QString offlineStand(const QString &branch = QStringLiteral("10001")) const;
    // Makes `main` the active window, as the staff's first click does, so that focus moves.
    static void activate(cMain *main);
    // The demo folder as data folder, signed in offline by its remembered ID; null on failure.
    cMain *startDemo();

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
    testsupport::RecordingMessageBoxes m_boxes;
    testsupport::RecordingProgramStarter m_starter;
    FakeAdapters m_adapters;
    platform::TestClock m_clock{stationNow()};
    start *m_start = nullptr; // the start window made last
    int m_endCalls = 0;       // program ends the station asked for

private:
    QList<start *> m_startWindows;
};

// A control of a window by its object name, as the staff would find it on screen: the window's
// own controls before those of the pages and windows inside it. Null, with a warning, when
// there is none.
template <typename T> T *control(const QObject *window, const QString &name)
{
    if (!window)
        return nullptr;
    if (T *own = window->findChild<T *>(name, Qt::FindDirectChildrenOnly))
        return own;
    T *found = window->findChild<T *>(name);
    if (!found)
        qWarning("no control %s in %s", qPrintable(name), qPrintable(window->objectName()));
    return found;
}

// A control of the main window's settings page.
template <typename T> T *setting(const QObject *main, const QString &name)
{
    return control<T>(control<QWidget>(main, QStringLiteral("setuppic")), name);
}

// Picks entry `index` of a drop-down list as staff do: a click opens it, the arrow keys walk,
// Enter takes the entry.
void chooseFromList(QComboBox *list, int index);

// The notices the second message line lists, newest first, without their times.
QStringList notices(cMain *main);

// Types `text` into `box`: letters beyond ASCII arrive as key events that carry their text, as a
// German keyboard sends them.
void typeText(QWidget *box, const QString &text);

// Presses one key on the keyboard of `window`, which hands it to its focus as a real keyboard
// does: "\n" is Enter, "\b" Backspace, "\t" Tab, "\x1b" Escape, any other character types
// itself.
void pressOnKeyboard(QWindow *window, QChar key);

// A hand on the keyboard while the station works: from the event loop it presses the keys of
// `keys` on `window` one every `gapMs` (see pressOnKeyboard); `done` runs after the last.
class TypingHand : public QObject {
public:
    TypingHand(QWindow *window, const QString &keys, int gapMs, std::function<void()> done = {});
    bool finished() const { return m_next >= m_keys.size(); }

private:
    QWindow *m_window;
    QString m_keys;
    qsizetype m_next = 0;
    std::function<void()> m_done;
    QTimer m_timer;
};

} // namespace apptest
