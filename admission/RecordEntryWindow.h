#pragma once

#include "admission/FieldRules.h"
#include "coding/RecordCoding.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <span>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace admission {

class CheckScreen;

// What the new-guest window and the guest edit window have alike: the guest's fields in one
// form, the document choice, the message line, the field rules run when a field is entered,
// typed into or left, the first steps of a save, and closing. Each window builds its own layout
// from the pieces here and keeps its own `datarecord` boxes, a different number in each.
class RecordEntryWindow : public QWidget {
    Q_OBJECT

public:
    void Form_Load();
    void setend_Click();

    // The day the age is counted on (invalid: the system's date).

    QComboBox *Dokument = nullptr;
    QPushButton *SaveDatensatz = nullptr;
    QPushButton *setend = nullptr;
    QLabel *meldung = nullptr;
    QLabel *Piclogo = nullptr;

protected:
    RecordEntryWindow(CheckScreen &screen, EntryWindow window, QWidget *owner);

    // The pieces of the layout. `createFields` makes the window's `datarecord` boxes (the span
    // must stay valid for the window's life) and hides those the form does not show;
    // `buildFieldForm` lays fields 1 to 11 out top to bottom with their labels.
    void addTitle(QVBoxLayout *layout, const QString &text);
    void createFields(std::span<QLineEdit *> boxes);
    QGridLayout *buildFieldForm(int pairs = 1);
    // One more row of a label and its control at the end of the form.
    void addFormRow(QGridLayout *form, const QString &label, QWidget *control);
    // The screen is too low for the form in one column under the other controls.
    bool lowScreen() const;
    void createDocumentChoice();
    // The tab order through the form, then on to `Dokument`.
    void setFieldTabOrder();
    void addMessageLine(QVBoxLayout *layout);
    // `buttons` left to right, then the logo at the far right.
    void addButtonRow(QVBoxLayout *layout, std::initializer_list<QPushButton *> buttons);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Runs the entry rules of the window's kind once the refocus guard lets it.
    virtual void fieldEntered(int i, Qt::FocusReason reason);
    // A field was left with fields 1, 2 and 5 filled: shows what the window then offers.
    virtual void showOfferedButtons();
    // Another query or identification is under way on the check screen.
    virtual bool busy() const;
    // True, with the message that asks to wait, while busy.
    bool refusedWhileBusy();
    // True, with the message that asks for one, while no document is chosen.
    bool refusedWithoutDocument();

    // The boxes' texts; fields the window has no box for stay empty.
    coding::RecordFields record() const;
    // The steps before a save: refused offline, without a document or while busy; then the
    // save button goes and the mandatory fields are checked. False: refused, `meldung` says why.
    bool beginSave();
    // Fields 1 up to the last box, then the chosen document as field 12, to the check screen.
    void passRecordToScreen();
    // Nothing was stored: `outcome` (or the general failure) is shown and the save offered again.
    void offerSaveAgain(const QString &outcome);
    void unload();

    CheckScreen &m_screen;

private:
    void fieldLeft(int i, Qt::FocusReason reason);
    void fieldChanged();

    const EntryWindow m_window;
    std::span<QLineEdit *const> m_boxes;
    RefocusGuard m_focus;
    int m_formPairs = 1;
    int m_formRows = 0;
};

} // namespace admission
