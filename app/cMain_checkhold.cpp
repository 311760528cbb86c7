// What holds still while a check waits for its verdict, the reset before every new search and
// the check that waits for an open door.
#include "app/MainCheckScreen.h"
#include "app/cMain.h"

#include "app/HeldWait.h"
#include "app/TouchFrontEnd.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

bool cMain::refusedWhileChecking()
{
    if (!checkRunning())
        return false;
    meldung->setText(admission::CheckRunningMessage.toString());
    if (TouchFrontEnd *t = touch())
        t->showMeldung(meldung->text());
    return true;
}

app::KeptInput cMain::keepInputWhileLoading()
{
    return app::KeptInput(
        this,
        [this] {
            if (meldung->text() != LoadingRefusalMessage)
                m_beforeLoadingRefusal = meldung->text();
            showMeldung(LoadingRefusalMessage.toString());
        },
        [this] {
            if (meldung->text() == LoadingRefusalMessage)
                showMeldung(m_beforeLoadingRefusal);
        },
        // After the idle clear took the password box, the keys meant for it come to the window
        // itself: kept, they would land in the next field the staff click into, in the clear.
        [this] { return !m_passwordLapsed; });
}

bool cMain::checkHoldEvent(QObject *watched, QEvent *event)
{
    if (!checkRunning())
        return false;
    const bool locked =
        watched == suchfeld || watched == Ergebnisse || watched == Ergebnisse->viewport() ||
        std::find(datarecord.begin(), datarecord.end(), watched) != datarecord.end();
    if (!locked)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        refusedWhileChecking();
        return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The field rules would write the message line and the fields: the focus moves on
        // without them.
        return watched != suchfeld && watched != Ergebnisse && watched != Ergebnisse->viewport();
    default:
        return false;
    }
}

void cMain::runHeldAfterCheck()
{
    if (checkRunning())
        return;
    // The bell that rang meanwhile gets its identification now that the verdict stands.
    if (const int reader = std::exchange(m_readerAfterCheck, 0); reader > 0)
        ActivateEntranceReader(reader);
}

void cMain::resetForNewSearch()
{
    const QString text = suchfeld->text();
    // A bell's identification keeps its entrance message, as a search hit does.
    const int loading = HitLoading;
    if (AutoSequence == 1)
        HitLoading = 1;
    clearfields();
    HitLoading = loading;
    suchfeld->setText(text);
    if (TouchFrontEnd *t = touch())
        t->showSearchText(text, false);
}

bool cMain::hitListEvent(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Ergebnisse_Click();
        return true;
    }
    if (key->key() == Qt::Key_Up && Ergebnisse->currentRow() <= 0) {
        suchfeld->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

bool cMain::isDoorButton(const QWidget *widget) const
{
    return widget && (std::find(PicZu.begin(), PicZu.end(), widget) != PicZu.end() ||
                      std::find(PicAuf.begin(), PicAuf.end(), widget) != PicAuf.end());
}

void cMain::keepTypingFocus(bool afterStaffClick)
{
    // A door button that held the focus was hidden, and Qt handed the focus to the next one:
    // a Space or Enter would open that door without a check.
    QWidget *focused = focusWidget();
    const bool inField =
        qobject_cast<QLineEdit *>(focused) && focused->isVisibleTo(this) && focused->isEnabled();
    if (inField || (!afterStaffClick && !isDoorButton(focused)))
        return;
    if (suchfeld->isVisibleTo(this) && suchfeld->isEnabled())
        suchfeld->setFocus(Qt::OtherFocusReason);
    else if (isDoorButton(focused))
        setFocus(Qt::OtherFocusReason);
}

int cMain::openDoorShown() const
{
    for (int i = 0; i < int(PicAuf.size()); ++i) {
        if (PicAuf[std::size_t(i)]->isVisibleTo(this))
            return i;
    }
    return -1;
}

void cMain::startCheckAfterDoor()
{
    if (!m_checkAfterDoor || openDoorShown() >= 0 || checkRunning())
        return;
    const CheckAfterDoor held = *m_checkAfterDoor;
    m_checkAfterDoor.reset();
    // Only the guest it was asked for, still on screen, is checked, with what belonged to it.
    QTimer::singleShot(0, this, [this, held] {
        if (!checkRunning() && openDoorShown() < 0 && currentRecord() == held.record &&
            !datarecord[coding::RecordField::Surname]->text().isEmpty()) {
            m_typedForCheck = held.typed;
            CheckIt_Click();
        }
    });
}

bool MainCheckScreen::checkRunning() const
{
    return m_main.checkRunning();
}

QString MainCheckScreen::branch() const
{
    return m_main.flic->text();
}
