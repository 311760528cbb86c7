// Kiosk control of the main window: the seconds counter with its timed restart, the exit
// control, the window guard and the synthesised click.
#include "app/cMain.h"

#include "admission/KioskRules.h"
#include "app/ProgramEnd.h"
#include "app/SettingsPage.h"
#include "platform/ForegroundWindow.h"
#include "platform/ProgramStarter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

void cMain::TimerRestart_Timer()
{
    const admission::SecondsTick tick = admission::secondsTick(LabelRestart, !last.isEmpty(), lastp,
                                                               m_settings.check.blockTimeIndex);
    LabelRestart = tick.labelRestart;
    if (tick.clearLast)
        last.clear();
    if (!tick.restart)
        return;
    const admission::RestartOutcome outcome =
        admission::timedRestart(lastFiveState(), platform::programStarter());
    if (outcome.endProgram) {
        clearNotice(u"restart"_s);
        app::endProgram();
        return;
    }
    // The station keeps running when the restart program could not be started.
    LabelRestart = admission::RestartRetryCounter;
    // The notice stays through the checks while the retry runs; a restart that works ends it.
    setNotice(u"restart"_s, u"Neustart nicht möglich: "_s + outcome.error, true);
}

admission::LastFiveState cMain::lastFiveState() const
{
    admission::LastFiveState state;
    for (int i = 0; i < lastfive->count(); ++i)
        state.lastfive.append(lastfive->item(i)->text());
    for (int n = 0; n < 5; ++n)
        state.lp[n] = lp[n]->text();
    return state;
}

void cMain::closeEvent(QCloseEvent *event)
{
    if (app::programEnded())
        event->accept();
    else
        event->ignore();
}

void cMain::RX_Click()
{
    if (m_settings.noClose) {
        // Quitting is forbidden: the next tick of the seconds counter restarts instead.
        LabelRestart = admission::RestartAfterSeconds;
        return;
    }
    app::endProgram();
}

void cMain::TimerWinBlock_Timer()
{
    const admission::GuardTick tick =
        admission::runWindowGuard(platform::foregroundWindow(), setuppic->isVisible());
    if (tick.decision != admission::GuardDecision::Close)
        return;
    show();
    raise();
    activateWindow();
    QCursor::setPos(5, 5);
}

void cMain::Mausklick(int Button, int xPos, int yPos)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize pixels = screen->geometry().size();
    // The positions come in the screen's own units (twips); the move is absolute.
    if (const auto move =
            admission::mausklickMove(xPos, yPos, pixels.width() * 15, pixels.height() * 15))
        QCursor::setPos(admission::absoluteToScreen(*move, pixels));
    Qt::MouseButton button = Qt::NoButton;
    switch (admission::mausklickButton(Button)) {
    case admission::ClickButton::Left:
        button = Qt::LeftButton;
        break;
    case admission::ClickButton::Right:
        button = Qt::RightButton;
        break;
    case admission::ClickButton::Middle:
        button = Qt::MiddleButton;
        break;
    case admission::ClickButton::None:
        return;
    }
    // Without input injection into the desktop, the click reaches the program's own window
    // under the cursor, which is where the station's callers click.
    const QPoint global = QCursor::pos();
    QWidget *target = QApplication::widgetAt(global);
    if (!target)
        return;
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}
