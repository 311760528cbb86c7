#pragma once

#include "app/TouchFrontEnd.h"

#include <QWidget>
#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QKeyEvent;

// The touch terminal at the entrance: a full-screen window whose keyboard fills the search text
// and whose buttons run the main window's search, admission check and doors. It keeps no guest
// state of its own; the main window copies its messages, hits, guest and verdict into it.
class Mobile : public QWidget, public TouchFrontEnd {
    Q_OBJECT

public:
    explicit Mobile(TouchHost &host);
    ~Mobile() override;

    void Form_Load();
    void cmdAlpha_Click(int index);
    void cmdNumeric_Click(int index);
    void cmdSpace_Click();
    void cmdDot_Click();
    void cmdBackSpace_Click();
    void suchen_Click();
    void Ergebnisse_Click();
    void CheckIt_Click();
    void PicZu_Click(int index);
    void Timer1_Timer();
    void Piclogo_DblClick();
    void overwsave_Click();
    void cancel_Click();
    void Command1_Click();
    void RX_Click();

    // The height of a key or button: 15 mm on this screen, so a finger hits it.
    static int touchTargetHeight();

    // TouchFrontEnd
    bool isShown() const override;
    void showCaptions(const QString &name, const QString &status) override;
    void showMeldung(const QString &text) override;
    void markMeldung(bool warning) override;
    void enableSearch() override;
    void showSearchText(const QString &text, bool focus) override;
    void setSearchVisible(bool visible) override;
    void setCheckVisible(bool visible) override;
    void showHits(const guestregister::SearchResult &result) override;
    void hideHits() override;
    void showGuest(const QString &surname, const QString &firstNames, const QString &birthDate,
                   const QString &birthPlace) override;
    void showPhoto(const QString &hostFile) override;
    void setTextNO(const QString &text) override;
    void hideVerdict() override;
    void showVerdict(bool admitted) override;
    void showVerdictParts(bool picOk, bool picNo, bool textOk, bool textNo) override;
    void showNotices(const QStringList &lines, bool alarm) override;
    void showDoorFault(int station, bool fault) override;
    void showDoor(int station) override;
    void clearScreen(const QString &textOK, const QString &textNO) override;
    QWidget *touchWindow() override { return this; }
    QWidget *verdictPicture() override;

    // Controls under the names the main window copies into.
    QLineEdit *suchfeld;
    QPushButton *suchen, *CheckIt;
    QListWidget *Ergebnisse;
    QLabel *GBild, *meldung;
    // The station's notices in a line of their own, as meldung2 shows them at the counter.
    QLabel *meldung2;
    std::array<QLineEdit *, 16> datarecord{}; // only 1, 2, 5 and 6 exist here
    std::array<QLabel *, 16> datarecordLabel{};
    QLabel *PicOK, *TextOK, *PicNo, *TextNO;
    std::array<QPushButton *, 5> PicZu{};
    std::array<QLabel *, 5> Gnr{};
    QLabel *tarveloName, *tarveloStatus;
    QFrame *Tpic;
    std::array<QPushButton *, 29> cmdAlpha{};
    std::array<QPushButton *, 10> cmdNumeric{};
    QPushButton *cmdSpace, *cmdDot, *cmdBackSpace;
    QLabel *Piclogo;
    QFrame *Picture1;
    QLabel *GpicPLabel;
    QListWidget *GpicP;
    QPushButton *overwsave, *cancel, *Command1;
    QPushButton *RX;
    QTimer *Timer1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Only the X key ends the terminal; a close request of the window manager is ignored.
    void closeEvent(QCloseEvent *event) override;

private:
    void appendKey(const QString &caption);
    void caretToEnd();
    // The search field takes the keyboard when it can take input.
    void takeKeyboard();
    void layoutControls();
    void listFolder(const QString &folder);
    // A key of a real keyboard in the search field; true when it was taken here.
    bool suchfeldKey(QKeyEvent *event);
    void clearPrompt();
    void placeVerdictPictures(bool both);

    // A single guest is shown for the search text in the field: Enter starts the query.
    bool m_checkOnEnter = false;
    bool m_meldungWarns = false; // the result line's text warns, as the main window marks it
    QStringList m_noticeLines;   // what meldung2 shows, newest first

    TouchHost &m_host;
};
