/*
 * Implements admission::CheckScreen on a plain widget with one search line edit and sixteen record
 * line edits, so entry-window tests can drive the screen and inspect it afterwards. Tests set
 * public fields before the call they exercise, and the getters pass those values to the code under
 * test unchanged. Many setters and every button handler append a tag to log in call order, while
 * the check, save and change clicks also copy all record texts into fieldsAtCall.
 */
#pragma once

#include "admission/CheckScreen.h"

#include <QEvent>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <functional>

// A check screen with real text boxes for the entry windows' tests: it keeps poshelper as the
// main window does (the record field that got the focus), and logs every call in order.
class FakeCheckScreen : public QWidget, public admission::CheckScreen {
public:
    // Builds the search field, then boxes 0 to 15 in index order, each named after its index and
    // filtered by this object; as children of this widget they are deleted with it.
    FakeCheckScreen()
    {
        auto *layout = new QVBoxLayout(this);
        suchfeld = new QLineEdit(this);
        suchfeld->setObjectName(QStringLiteral("suchfeld"));
        layout->addWidget(suchfeld);
        for (int i = 0; i < int(boxes.size()); ++i) {
            boxes[i] = new QLineEdit(this);
            boxes[i]->setObjectName(QStringLiteral("main_datarecord_%1").arg(i));
            boxes[i]->installEventFilter(this);
            layout->addWidget(boxes[i]);
        }
    }

    // boxes.at throws std::out_of_range outside 0 to 15, so a wrong field index ends the test.
    QString datarecord(int index) const override { return boxes.at(index)->text(); }
    void setDatarecord(int index, const QString &text) override
    {
        writtenFields.append(index);
        boxes.at(index)->setText(text);
    }
    void appendToDatarecord(int index, const QString &text) override
    {
        QLineEdit *box = boxes.at(index);
        box->setText(box->text() + text);
        // If Qt delivers the focus-in, eventFilter moves posHelper to this index, for boxes 1 to
        // 15.
        box->setFocus(Qt::OtherFocusReason);
        box->setCursorPosition(int(box->text().size()));
    }
    void setSuchfeld(const QString &text) override
    {
        log.append(QStringLiteral("setSuchfeld:") + text);
        suchfeld->setText(text);
    }
    void appendToSuchfeld(const QString &text) override
    {
        suchfeld->setText(suchfeld->text() + text);
        suchfeld->setCursorPosition(int(suchfeld->text().size()));
    }
    // The getters return the public fields below as they stand, so a test sets a field before
    // driving the call that reads it.
    QString poshelper() const override { return posHelper; }
    QString meldung() const override { return message; }
    bool fingerprintPanelVisible() const override { return fpPanel; }
    bool checkRunning() const override { return checking; }
    int minimumAgeIndex() const override { return abj; }
    int labelRestart() const override { return restart; }
    void setLabelRestart(int seconds) override { restart = seconds; }
    bool offlineMode() const override { return offline; }
    // The key is ignored: every lookup returns the same storedFlags.
    QString storedRecordFlags(const QString &) override { return storedFlags; }
    int label25Top() const override { return 120; }
    QString stationName() const override { return QStringLiteral("Spielhalle Nord GmbH"); }
    QString hallName() const override { return QStringLiteral("Halle Kassel"); }
    QString branch() const override { return QStringLiteral("10001"); }
    void setInputhelper(const QString &station) override
    {
        log.append(QStringLiteral("Inputhelper:") + station);
    }
    void setCheckItVisible(bool visible) override
    {
        log.append(QStringLiteral("CheckIt:") +
                   (visible ? QStringLiteral("shown") : QStringLiteral("hidden")));
    }
    void setSaveDatensatzVisible(bool visible) override
    {
        log.append(QStringLiteral("SaveDatensatz:") +
                   (visible ? QStringLiteral("shown") : QStringLiteral("hidden")));
    }
    void keepTypedFields(const coding::RecordFields &typed) override
    {
        log.append(QStringLiteral("keepTypedFields"));
        keptFields = typed;
    }
    void CheckIt_Click() override
    {
        log.append(QStringLiteral("CheckIt_Click"));
        fieldsAtCall = texts();
    }
    void SaveDatensatz_Click() override
    {
        log.append(QStringLiteral("SaveDatensatz_Click"));
        fieldsAtCall = texts();
        // Imitates a save that writes a new id code into field 0 and sets the message; tests
        // change idCodeAfterSave or messageAfterSave beforehand.
        boxes[0]->setText(idCodeAfterSave);
        message = messageAfterSave;
    }
    void suchen_Click() override { log.append(QStringLiteral("suchen_Click")); }
    void changedata_Click() override
    {
        log.append(QStringLiteral("changedata_Click"));
        fieldsAtCall = texts();
        // isNull, not isEmpty: an empty non-null string still clears field 0, while the default
        // null string leaves it untouched.
        if (!idCodeAfterChange.isNull())
            boxes[0]->setText(idCodeAfterChange);
        message = messageAfterChange;
    }
    void setFPenrollVisible(bool visible) override
    {
        log.append(QStringLiteral("FPenroll:") +
                   (visible ? QStringLiteral("shown") : QStringLiteral("hidden")));
    }
    void setBtnSelectionDeleteVisible(bool visible) override
    {
        log.append(QStringLiteral("btnSelectionDelete:") +
                   (visible ? QStringLiteral("shown") : QStringLiteral("hidden")));
    }
    void clearfields() override
    {
        log.append(QStringLiteral("clearfields"));
        // The search field, posHelper and the logs keep their values.
        for (QLineEdit *box : boxes)
            box->clear();
        message.clear();
    }

    QStringList texts() const
    {
        QStringList out;
        for (QLineEdit *box : boxes)
            out.append(box->text());
        return out;
    }

    QLineEdit *suchfeld = nullptr;
    std::array<QLineEdit *, 16> boxes{};
    // "0" is never set by eventFilter, which skips box 0.
    QString posHelper = QStringLiteral("0");
    QString message;
    bool fpPanel = false;
    bool checking = false; // an admission check waits for its verdict
    int abj = -1;
    int restart = 100;
    bool offline = false;
    QString storedFlags;             // the flags of the stored guest the register would find
    coding::RecordFields keptFields; // what the entry window typed for its check
    QString idCodeAfterSave = QStringLiteral("ABBGAAxy01021990KL23KLWG");
    QString messageAfterSave;
    QString idCodeAfterChange; // null: changedata_Click leaves field 0 alone
    QString messageAfterChange;
    QList<int> writtenFields; // every setDatarecord, by index
    QStringList log;
    QStringList fieldsAtCall;

protected:
    // Only focus-in on boxes 1 to 15 changes posHelper, to the index as text: focusing boxes[4]
    // gives "4"; box 0 and the search field leave it. The base filter's answer is returned, so the
    // box still handles every event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            for (int i = 1; i < int(boxes.size()); ++i) {
                if (watched == boxes[i])
                    posHelper = QString::number(i);
            }
        }
        return QWidget::eventFilter(watched, event);
    }
};
