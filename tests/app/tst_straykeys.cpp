// Keys pressed by accident at a busy counter never end the station: the window's own exit and
// minimise buttons take no keyboard focus, and no key or combination closes the window.
#include "app/cMain.h"
#include "tests/app/StationFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One key press sent to the station; modifiers default to none, so a plain key can be written as
// `{Qt::Key_Return}` in the sequences below.
struct Key {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
using Keys = QList<Key>;

// Builds a list of `times` copies of one key; for example, `repeated({Qt::Key_Tab}, 40)` gives
// forty Tab presses.
Keys repeated(Key key, int times)
{
    return Keys(times, key);
}

} // namespace

// Registers `Keys` with the meta-type system so that `addColumn<Keys>` and `QFETCH` can carry
// whole sequences.
Q_DECLARE_METATYPE(Keys)

class TestStrayKeys : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUpStation(); }
    void cleanup() { tearDownStation(); }

    void strayKeysLeaveTheStationRunning_data();
    void strayKeysLeaveTheStationRunning();
    void tabChainHoldsOnlyTheStaffsControls();
    void clickOnXEnds_data();
    void clickOnXEnds();
    void closeRequestLeavesTheWindowUp();

private:
    void search(cMain *main, const QString &text);
};

void TestStrayKeys::search(cMain *main, const QString &text)
{
    auto *field = apptest::control<QLineEdit>(main, u"suchfeld"_s);
    QTest::mouseClick(field, Qt::LeftButton);
    apptest::typeText(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

void TestStrayKeys::strayKeysLeaveTheStationRunning_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<Keys>("keys");
    // Shift+Tab is sent as `Key_Backtab` together with the Shift modifier.
    const Key backTab{Qt::Key_Backtab, Qt::ShiftModifier};
    const QList<std::pair<const char *, Keys>> sequences = {
        {"Shift+Tab twice, Enter", {backTab, backTab, {Qt::Key_Return}}},
        {"Escape three times, Shift+Tab twice, two blanks, Enter",
         {{Qt::Key_Escape},
          {Qt::Key_Escape},
          {Qt::Key_Escape},
          backTab,
          backTab,
          {Qt::Key_Space},
          {Qt::Key_Space},
          {Qt::Key_Return}}},
        {"Shift+Tab and Space, a dozen times",
         [&] {
             Keys keys;
             for (int i = 0; i < 12; ++i)
                 keys += {backTab, {Qt::Key_Space}};
             return keys;
         }()},
        {"Escape, Alt+F4, Ctrl+W, Ctrl+Q",
         {{Qt::Key_Escape},
          {Qt::Key_F4, Qt::AltModifier},
          {Qt::Key_W, Qt::ControlModifier},
          {Qt::Key_Q, Qt::ControlModifier}}},
        {"Tab round the whole chain, Enter", repeated({Qt::Key_Tab}, 40) + Keys{{Qt::Key_Return}}},
    };
    // Every key sequence is paired with every station state, so five states times five sequences
    // give 25 rows, each named "state: sequence".
    for (const char *state : {"after start", "after a hit", "after a verdict",
                              "after the idle clear", "with the hit list shown"}) {
        for (const auto &[name, keys] : sequences)
            QTest::addRow("%s: %s", state, name) << QString::fromLatin1(state) << keys;
    }
}

// Puts the station into the row's state, then presses each key on whatever widget holds focus at
// that moment.
void TestStrayKeys::strayKeysLeaveTheStationRunning()
{
    QFETCH(QString, state);
    QFETCH(Keys, keys);
    cMain *main = startDemo();
    QVERIFY(main);
    activate(main);
    if (state == u"after a hit"_s || state == u"after a verdict"_s ||
        state == u"after the idle clear"_s)
        search(main, u"Müller"_s);
    if (state == u"after a verdict"_s) {
        // Return on the focused widget after a hit runs the check; the wait on `TextOK` confirms
        // that a verdict was shown.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(apptest::control<QWidget>(main, u"TextOK"_s)->isVisibleTo(main));
    }
    if (state == u"after the idle clear"_s) {
        // Calls the timer slot directly sixteen times to reach the idle clear, without waiting in
        // real time.
        for (int tick = 0; tick < 16; ++tick)
            main->Timer1_Timer();
    }
    if (state == u"with the hit list shown"_s) {
        search(main, u"straße"_s);
        QTRY_VERIFY(apptest::control<QListWidget>(main, u"Ergebnisse"_s)->isVisibleTo(main));
    }
    for (const Key &k : keys) {
        // Focus can move or vanish after a key, so the target is found again for every key,
        // falling back to the main window when no widget has focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : main;
        QTest::keyClick(target, Qt::Key(k.key), k.modifiers);
    }
    // Ending, restarting, hiding and minimising are each checked, because any of them takes the
    // station away from the counter.
    QCOMPARE(m_endCalls, 0);
    QVERIFY(m_starter.started.isEmpty()); // no restart either
    QVERIFY(main->isVisible());
    QVERIFY(!main->isMinimized());
}

void TestStrayKeys::tabChainHoldsOnlyTheStaffsControls()
{
    cMain *main = startDemo();
    QVERIFY(main);
    activate(main);
    search(main, u"Müller"_s);
    // The window's exit and minimise controls (`RX` and `Down`) must refuse keyboard focus
    // outright.
    for (const QString &name : {u"RX"_s, u"Down"_s})
        QCOMPARE(apptest::control<QWidget>(main, name)->focusPolicy(), Qt::NoFocus);
    QStringList reached;
    // Sixty steps alternate between Shift+Tab on even steps and Tab on odd steps, and the name of
    // each focused widget is recorded.
    for (int step = 0; step < 60; ++step) {
        QTest::keyClick(QApplication::focusWidget(), step % 2 ? Qt::Key_Tab : Qt::Key_Backtab,
                        step % 2 ? Qt::NoModifier : Qt::ShiftModifier);
        if (QWidget *focus = QApplication::focusWidget())
            reached.append(focus->objectName());
    }
    // On failure, the message lists every widget the chain reached.
    QVERIFY2(!reached.contains(u"RX"_s) && !reached.contains(u"Down"_s),
             qPrintable(reached.join(u' ')));
}

void TestStrayKeys::clickOnXEnds_data()
{
    QTest::addColumn<QByteArray>("clients");
    QTest::addColumn<int>("ends");
    QTest::addColumn<int>("restarts");
    // With an empty clients section, a click on `RX` ends the station at once and starts no
    // program.
    QTest::newRow("quitting allowed: ends at once") << QByteArray() << 1 << 0;
    // With `noclose=1`, the click still ends the station, but only after a restart program has
    // been started.
    QTest::newRow("noclose: the restart instead") << "noclose=1\r\n"_ba << 1 << 1;
}

void TestStrayKeys::clickOnXEnds()
{
    QFETCH(QByteArray, clients);
    QFETCH(int, ends);
    QFETCH(int, restarts);
    cMain *main = startOffline(branchFile({}, clients));
    QVERIFY(main);
    activate(main);
    QTest::mouseClick(apptest::control<QPushButton>(main, u"RX"_s), Qt::LeftButton);
    // Before the restart tick nothing has ended yet; a single direct call of the seconds-counter
    // slot then carries the restart through.
    if (restarts > 0) {
        QCOMPARE(m_endCalls, 0);
        main->TimerRestart_Timer(); // the next tick of the seconds counter
    }
    QCOMPARE(m_endCalls, ends);
    QCOMPARE(int(m_starter.started.size()), restarts);
}

void TestStrayKeys::closeRequestLeavesTheWindowUp()
{
    cMain *main = startDemo();
    QVERIFY(main);
    activate(main);
    // What the window manager sends for Alt+F4 or its close button.
    QVERIFY(!main->close());
    QVERIFY(main->isVisible());
    QCOMPARE(m_endCalls, 0);
}

QTEST_MAIN(TestStrayKeys)
#include "tst_straykeys.moc"
