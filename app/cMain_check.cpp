// The check screen's reset and idle clear.
#include "app/cMain.h"

#include "app/SettingsPage.h"
#include "app/TouchFrontEnd.h"
#include "app/VerdictBackdrop.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

using namespace Qt::StringLiterals;

void cMain::clearfields()
{
    if (checkRunning())
        return;
    m_checkAfterDoor.reset();
    m_incompleteHitKey.clear();
    m_checkStale.clear();
    poshelper = u"0"_s;
    cUni->hide();
    cUni2->hide();
    // A plate of its own keeps the line readable on the green and the red verdict screens.
    Label24->setStyleSheet(u"color: palette(highlight); background: white; padding-left: 3px;"_s);
    Label24->setText(u"Spieler suchen"_s);
    Timer1->stop();
    T1helper = 0;
    TextNO->setText(u"Der Spieler ist gesperrt ! Er darf nicht am Spiel teilnehmen."_s);
    TextOK->setText(
        u"Der Spieler ist nicht in der Sperr-Datenbank gefunden worden und darf am Spiel teilnehmen."_s);
    if (HitLoading != 1) {
        InputM->hide();
        InputMtxt->clear();
    }
    app::showVerdictColour(backg, 0xFFFFFF);
    // Emptied without raising the fields' own change handling.
    for (QLineEdit *field : datarecord) {
        const QSignalBlocker blocker(field);
        field->clear();
        field->setReadOnly(false);
    }
    m_focus.clear();
    meldung->clear();
    markResultLine(false);
    suchfeld->setText(u"Bitte Suchtext eingeben."_s);
    Ergebnisse->clear();
    Ergebnisse->hide();
    SaveDatensatz->hide();
    GastNew->show();
    makepic->hide();
    GBild->hide();
    suchen->show();
    CheckIt->hide();
    TextOK->hide();
    TextNO->hide();
    lapsePasswordBox();
    FPIdent->setVisible(m_settings.check.fingerprintOn);
    FPenroll->hide();
    btnSelectionDelete->hide();
    nolost = u"0"_s;
    FPNOEXIST = u"0"_s;
    if (!m_settings.check.keepLastFive)
        lastfive->hide();
    PicNo->show();
    PicOK->show();
    if (TouchFrontEnd *t = touch())
        t->clearScreen(TextOK->text(), TextNO->text());
}

void cMain::Timer1_Timer()
{
    if (checkRunning())
        return;
    if (T1helper < 15) {
        ++T1helper;
        return;
    }
    T1helper = 0;
    HitLoading = 0;
    // The next guest's name is typed into the search field; the focus goes there before the
    // reset hides the button that held it, so that no record field is entered on the way.
    const bool searchReady = suchfeld->isVisible() && suchfeld->isEnabled() && !pwd->hasFocus();
    if (searchReady)
        suchfeld->setFocus(Qt::OtherFocusReason);
    clearfields();
    if (searchReady)
        suchfeld->setFocus(Qt::OtherFocusReason);
}
