// The input of a wait the staff did not start, on plain windows of the program: what is typed
// reaches the field afterwards in order; what would act is refused, never carried out later.
#include "app/HeldWait.h"
#include "tests/app/StationFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A window where the staff type: a field and a button.
struct Counter {
    Counter()
    {
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        button = new QPushButton(u"Drucken"_s, &window);
        layout->addWidget(field);
        layout->addWidget(button);
        QObject::connect(field, &QLineEdit::returnPressed, field, [this] { ++acted; });
        QObject::connect(button, &QPushButton::clicked, button, [this] { ++acted; });
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
    void press(const QString &keys)
    {
        for (const QChar key : keys) {
            if (key == u'\x01')
                QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
            else
                apptest::pressOnKeyboard(window.windowHandle(), key);
        }
    }

    QWidget window;
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;
    int acted = 0; // Enter in the field and clicks of the button
};

} // namespace

class TestKeptInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysDuringTheWait_data();
    void keysDuringTheWait();
    void keysAfterTheWaitFollowTheKeptOnes();
    void aWaitTheStaffStartedHoldsTheKeptKeys();
    void keysForAFieldGoneMeanwhileReachNoOther();
    void clickIsRefused_data();
    void clickIsRefused();
    void dialogKeepsItsInput();
};

void TestKeptInput::keysDuringTheWait_data()
{
    QTest::addColumn<bool>("onButton"); // the button has the keyboard, not the field
    QTest::addColumn<QString>("keys");  // "\n" Enter, "\b" Backspace, "\t" Tab, "\x1b" Escape,
                                        // "\x01" Ctrl+A
    QTest::addColumn<QString>("field"); // the field afterwards
    QTest::addColumn<int>("refused");
    QTest::newRow("letters") << false << u"Fuchs"_s << u"Fuchs"_s << 0;
    QTest::newRow("umlauts and a blank") << false << u"Jürgen Weiß"_s << u"Jürgen Weiß"_s << 0;
    QTest::newRow("a slip mended") << false << u"Fux\bchs"_s << u"Fuchs"_s << 0;
    QTest::newRow("Enter, and the letters after it") << false << u"Fu\nchs"_s << u"Fu"_s << 4;
    QTest::newRow("Tab") << false << u"Fu\tchs"_s << u"Fu"_s << 4;
    QTest::newRow("Escape") << false << u"Fu\x1b"_s << u"Fu"_s << 1;
    QTest::newRow("Ctrl+A") << false << u"Fu\x01x"_s << u"Fu"_s << 2;
    QTest::newRow("Space on a button") << true << u" "_s << QString() << 1;
    QTest::newRow("Enter on a button") << true << u"\n"_s << QString() << 1;
}

void TestKeptInput::keysDuringTheWait()
{
    QFETCH(bool, onButton);
    QFETCH(QString, keys);
    QFETCH(QString, field);
    QFETCH(int, refused);
    Counter counter;
    QVERIFY(QTest::qWaitForWindowActive(&counter.window));
    QWidget *typing = onButton ? static_cast<QWidget *>(counter.button) : counter.field;
    typing->setFocus();
    int said = 0;
    {
        const app::KeptInput kept(&counter.window, [&] { ++said; });
        counter.press(keys);
        QCOMPARE(counter.field->text(), QString());
    }
    QCOMPARE(said, refused);
    QTRY_COMPARE(counter.field->text(), field);
    QTest::qWait(100);
    QCOMPARE(counter.field->text(), field);
    QCOMPARE(counter.acted, 0);
    QCOMPARE(QApplication::focusWidget(), typing);
}

// Keys that come after the wait, before the kept ones went out, follow them and act as typed.
void TestKeptInput::keysAfterTheWaitFollowTheKeptOnes()
{
    Counter counter;
    QVERIFY(QTest::qWaitForWindowActive(&counter.window));
    counter.field->setFocus();
    int said = 0;
    {
        const app::KeptInput kept(&counter.window, [&] { ++said; });
        counter.press(u"Fu"_s);
    }
    // Straight to the field, before the window's events run again.
    QTest::keyClicks(counter.field, u"chs"_s);
    QTest::keyClick(counter.field, Qt::Key_Return);
    QCOMPARE(counter.field->text(), QString());
    QCOMPARE(counter.acted, 0);
    QTRY_COMPARE(counter.acted, 1);
    QCOMPARE(counter.field->text(), u"Fuchs"_s);
    QCOMPARE(said, 0);
}

// The wait ends inside one the staff started (a door's pulse): the keys wait for that one too.
void TestKeptInput::aWaitTheStaffStartedHoldsTheKeptKeys()
{
    Counter counter;
    QVERIFY(QTest::qWaitForWindowActive(&counter.window));
    counter.field->setFocus();
    QString duringHold = u"-"_s;
    QTimer inside;
    inside.setSingleShot(true);
    connect(&inside, &QTimer::timeout, this, [&] {
        {
            const app::KeptInput kept(&counter.window, [] {});
            counter.press(u"Fuchs"_s);
        }
        QTest::qWait(200); // the held wait runs on meanwhile
        duringHold = counter.field->text();
    });
    inside.start(0);
    app::waitHeld([] { QThread::msleep(1500); });
    QCOMPARE(duringHold, QString());
    QTRY_COMPARE(counter.field->text(), u"Fuchs"_s);
}

// The window the keys were typed into closed during the wait: they go nowhere else, with a word.
void TestKeptInput::keysForAFieldGoneMeanwhileReachNoOther()
{
    Counter counter;
    QVERIFY(QTest::qWaitForWindowActive(&counter.window));
    auto *closing = new QLineEdit(&counter.window);
    closing->show();
    closing->setFocus();
    int said = 0;
    {
        const app::KeptInput kept(&counter.window, [&] { ++said; });
        counter.press(u"1234"_s);
        delete closing;
        counter.field->setFocus();
    }
    QTRY_COMPARE(said, 1);
    QCOMPARE(counter.field->text(), QString());
}

void TestKeptInput::clickIsRefused_data()
{
    QTest::addColumn<bool>("afterTheWait"); // the click comes while kept keys wait for their field
    QTest::newRow("during the wait") << false;
    QTest::newRow("while the kept keys wait for their field") << true;
}

// A click would act on fields that lack what was typed: it is refused, with a word, until the
// kept keys are in; then the button acts again.
void TestKeptInput::clickIsRefused()
{
    QFETCH(bool, afterTheWait);
    Counter counter;
    QVERIFY(QTest::qWaitForWindowActive(&counter.window));
    int said = 0;
    if (afterTheWait) {
        QTest::mouseClick(counter.field, Qt::LeftButton);
        {
            const app::KeptInput kept(&counter.window, [&] { ++said; });
            counter.press(u"Fu"_s);
            counter.field->setEnabled(false); // not ready for its keys when the wait ends
        }
        QTest::mouseClick(counter.button, Qt::LeftButton);
    } else {
        const app::KeptInput kept(&counter.window, [&] { ++said; });
        QTest::mouseClick(counter.button, Qt::LeftButton);
    }
    QCOMPARE(said, 1);
    counter.field->setEnabled(true);
    QTRY_COMPARE(counter.field->text(), afterTheWait ? u"Fu"_s : QString());
    QTest::qWait(100);
    QCOMPARE(counter.acted, 0);
    QTest::mouseClick(counter.button, Qt::LeftButton);
    QCOMPARE(counter.acted, 1);
    QCOMPARE(said, 1);
}

// A dialog shown during the wait is answered as usual.
void TestKeptInput::dialogKeepsItsInput()
{
    Counter counter;
    QVERIFY(QTest::qWaitForWindowActive(&counter.window));
    counter.field->setFocus();
    QDialog dialog(&counter.window);
    auto *layout = new QVBoxLayout(&dialog);
    auto *answer = new QLineEdit(&dialog);
    auto *ok = new QPushButton(u"OK"_s, &dialog);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(answer);
    layout->addWidget(ok);
    QTimer typing;
    typing.setInterval(20);
    connect(&typing, &QTimer::timeout, this, [&] {
        if (QApplication::activeModalWidget() != &dialog)
            return;
        typing.stop();
        answer->setFocus();
        apptest::pressOnKeyboard(dialog.windowHandle(), u'x');
        apptest::pressOnKeyboard(dialog.windowHandle(), u'\n');
    });
    QTimer::singleShot(10000, &dialog, &QDialog::reject); // never left hanging
    int said = 0;
    {
        const app::KeptInput kept(&counter.window, [&] { ++said; });
        typing.start();
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }
    QCOMPARE(answer->text(), u"x"_s);
    QCOMPARE(said, 0);
    QTest::qWait(100);
    QCOMPARE(counter.field->text(), QString());
}

QTEST_MAIN(TestKeptInput)
#include "tst_keptinput.moc"
