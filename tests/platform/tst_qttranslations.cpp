#include "platform/QtTranslations.h"
#include "platform/WidgetMessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

// Qt's own dialogs speak German once the station loaded Qt's translations at its start.
class TestQtTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void questionButtons_data();
    void questionButtons();

private:
    // Asks through the real message boxes; `answer` is pressed on the box, whose button texts
    // (without their accelerator marks) land in `captions`.
    platform::MessageBoxes::Answer ask(QMessageBox::StandardButton answer, QStringList *captions);
};

platform::MessageBoxes::Answer TestQtTranslations::ask(QMessageBox::StandardButton answer,
                                                       QStringList *captions)
{
    bool seen = false;
    // The box is modal: it is read and answered from the event loop it runs.
    QTimer reader;
    reader.setInterval(20);
    connect(&reader, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || seen)
            return;
        seen = true;
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No})
            if (QAbstractButton *button = box->button(b))
                captions->append(button->text().remove(u'&'));
        box->button(answer)->click();
    });
    reader.start();
    platform::WidgetMessageBoxes boxes;
    const platform::MessageBoxes::Answer given =
        boxes.question(u"Frage"_s, u"Station wirklich abmelden?"_s);
    reader.stop();
    return given;
}

void TestQtTranslations::questionButtons_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expected");
    QTest::newRow("Ja") << int(QMessageBox::Yes) << int(platform::MessageBoxes::Yes);
    QTest::newRow("Nein") << int(QMessageBox::No) << int(platform::MessageBoxes::No);
}

void TestQtTranslations::questionButtons()
{
    QFETCH(int, answer);
    QFETCH(int, expected);
    // Without the translations Qt's captions are English: the test sees the difference.
    static bool installed = false;
    if (!installed) {
        QStringList english;
        QCOMPARE(int(ask(QMessageBox::No, &english)), int(platform::MessageBoxes::No));
        QCOMPARE(english, (QStringList{u"Yes"_s, u"No"_s}));
        QString why;
        QVERIFY2(platform::installGermanQtTranslations(&why), qPrintable(why));
        installed = true;
    }
    QStringList captions;
    QCOMPARE(int(ask(QMessageBox::StandardButton(answer), &captions)), expected);
    QCOMPARE(captions, (QStringList{u"Ja"_s, u"Nein"_s}));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
