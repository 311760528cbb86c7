#include "exclusion/OASISWeb.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

using namespace Qt::StringLiterals;
using exclusion::QueryResult::NotPossible;

namespace {

OASISWeb *g_window = nullptr;
bool g_waiting = false;

// Sizes are planned in twips; 15 make one pixel at 96 dpi.
constexpr int twips(int value)
{
    return value / 15;
}

constexpr int SmallWidth = twips(1945);
constexpr int SmallHeight = twips(1955);
constexpr int LargeWidth = twips(14280);
constexpr int LargeHeight = twips(10020);
constexpr int BrowserWidth = twips(14175);
constexpr int BrowserHeight = twips(9255);
constexpr int BrowserTop = twips(600);
constexpr int MobileOffset = twips(450);

// The register's pages may raise dialogues; none of them may stop the station's one thread.
class RegisterPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return true; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    // A page that opens another window shows it in this one, where the watchdog reads it.
    QWebEnginePage *createWindow(WebWindowType) override { return this; }
};

QPixmap waitingPicture()
{
    QPixmap picture(128, 128);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shield;
    shield.moveTo(34, 14);
    shield.lineTo(94, 14);
    shield.lineTo(94, 58);
    shield.quadTo(94, 86, 64, 100);
    shield.quadTo(34, 86, 34, 58);
    shield.closeSubpath();
    painter.setPen(QPen(QColor(0, 70, 140), 3));
    painter.setBrush(QColor(200, 30, 40));
    painter.drawPath(shield);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 102, 128, 24), Qt::AlignCenter, u"Bitte warten"_s);
    return picture;
}

} // namespace

OASISWeb::OASISWeb(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_profile(new QWebEngineProfile(this)), // off the record: no guest data on disk
      WebBrowser1(new QWebEngineView(this)), Picture1(new QLabel(this)),
      Command1(new QPushButton(u"x"_s, this)), abfrageT(new QLabel(u"0"_s, this)),
      Check1(new QCheckBox(u"Website anzeigen"_s, this)), Timer2(new QTimer(this)),
      TimerAbfrage(new QTimer(this)), m_holdTimer(new QTimer(this)),
      m_machine(*this, exclusion::ExclusionQueryResult)
{
    setObjectName(u"OASISWeb"_s);
    setWindowTitle(u"TARVELO - OASIS Web Abfrage"_s);
    setAttribute(Qt::WA_QuitOnClose, false); // its "x" must never end the station
    // The staff go on typing where they were while the register is asked: the window shows, but
    // never takes the keyboard, and none of its controls does.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    qApp->installEventFilter(this);

    auto *page = new RegisterPage(m_profile, WebBrowser1);
    WebBrowser1->setPage(page);
    WebBrowser1->setObjectName(u"WebBrowser1"_s);
    WebBrowser1->setGeometry(0, BrowserTop, BrowserWidth, BrowserHeight);
    Picture1->setObjectName(u"Picture1"_s);
    // The waiting picture fills the small view and no more.
    Picture1->setGeometry(0, 0, SmallWidth, SmallHeight);
    Picture1->setAlignment(Qt::AlignCenter);
    Picture1->setPixmap(waitingPicture());
    Picture1->setStyleSheet(u"background: white;"_s);
    Command1->setObjectName(u"Command1"_s);
    Command1->setGeometry(0, 0, 20, 20);
    Command1->setFocusPolicy(Qt::NoFocus);
    WebBrowser1->setFocusPolicy(Qt::NoFocus);
    page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    abfrageT->setObjectName(u"abfrageT"_s);
    abfrageT->setGeometry(SmallWidth - 24, 0, 24, 16);
    abfrageT->setAlignment(Qt::AlignRight);
    Check1->setObjectName(u"Check1"_s);
    Check1->setFocusPolicy(Qt::NoFocus);
    Check1->hide(); // set from the test-mode setting at each activation
    Command1->raise();
    abfrageT->raise();

    Timer2->setObjectName(u"Timer2"_s);
    Timer2->setInterval(1000);
    TimerAbfrage->setObjectName(u"TimerAbfrage"_s);
    TimerAbfrage->setInterval(1000);
    m_holdTimer->setSingleShot(true);

    connect(Timer2, &QTimer::timeout, this, [this] { m_machine.watchdogTick(); });
    connect(TimerAbfrage, &QTimer::timeout, this, [this] { m_machine.pollTick(); });
    connect(m_holdTimer, &QTimer::timeout, this, [this] { m_machine.verdictHoldElapsed(); });
    connect(Command1, &QPushButton::clicked, this, &OASISWeb::Command1_Click);
    connect(Check1, &QCheckBox::clicked, this, &OASISWeb::Check1_Click);

    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_machine.pageLoadStarted();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_machine.pageLoadFinished(exclusion::PageLoad::Succeeded);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_machine.pageLoadFinished(info.errorDomain() ==
                                                   QWebEngineLoadingInfo::HttpStatusCodeDomain &&
                                               !info.isErrorPage()
                                           ? exclusion::PageLoad::ErrorStatus
                                           : exclusion::PageLoad::Failed);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_machine.pageLoadStopped(info.url().toString());
            break;
        }
    });
    // The register asks for the station's client certificate; the first one offered is the
    // answer the staff always gave.
    connect(page, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) {
                const QList<QSslCertificate> offered = selection.certificates();
                if (offered.isEmpty())
                    selection.selectNone();
                else
                    selection.select(offered.first());
            });

    // Load: the small view on Label27.
    resize(SmallWidth, SmallHeight);
}

OASISWeb::~OASISWeb()
{
    m_dying = true;
    qApp->removeEventFilter(this);
    if (g_window == this)
        g_window = nullptr;
    Timer2->stop();
    TimerAbfrage->stop();
    m_holdTimer->stop();
    // The page must go before its profile.
    WebBrowser1->page()->disconnect(this);
    delete WebBrowser1;
    WebBrowser1 = nullptr;
}

OASISWeb *OASISWeb::instance()
{
    static bool cleanupConnected = false;
    if (!cleanupConnected) {
        // A browser must not outlive the application object.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &OASISWeb::destroyInstance);
        cleanupConnected = true;
    }
    if (!g_window)
        g_window = new OASISWeb;
    return g_window;
}

void OASISWeb::destroyInstance()
{
    delete g_window; // the destructor clears g_window
}

void OASISWeb::setGuestProvider(GuestProvider provider)
{
    m_guestProvider = std::move(provider);
}

void OASISWeb::setGuest(const QString &surname, const QString &firstNames, const QString &birthDate)
{
    m_nextGuest = exclusion::Guest{surname, firstNames, birthDate};
}

void OASISWeb::setSettingsProvider(SettingsProvider provider)
{
    m_settingsProvider = std::move(provider);
}

void OASISWeb::setSettings(const exclusion::QuerySettings &settings)
{
    m_settings = settings;
    m_settingsProvider = nullptr;
}

void OASISWeb::setPlacement(QWidget *mainWindow, QWidget *label27, QWidget *mobile,
                            QWidget *mobilePicOk)
{
    m_mainWindow = mainWindow;
    m_label27 = label27;
    m_mobile = mobile;
    m_mobilePicOk = mobilePicOk;
    if (!Check1->isChecked())
        placeOnLabel27();
}

void OASISWeb::setPageMapFile(const QString &file)
{
    m_machine.setPageMapFile(file);
}

void OASISWeb::setTickInterval(int ms)
{
    Timer2->setInterval(ms);
    TimerAbfrage->setInterval(ms);
}

exclusion::QuerySettings OASISWeb::currentSettings() const
{
    return m_settingsProvider ? m_settingsProvider() : m_settings;
}

void OASISWeb::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    m_keyboardOwner = QApplication::activeWindow();
    if (m_keyboardOwner == this)
        m_keyboardOwner = nullptr;
    Form_Activate();
}

void OASISWeb::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A platform or window manager that activates every window shown all the same: the keyboard
    // goes straight back to the window the staff were typing in.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_keyboardOwner &&
        m_keyboardOwner->isVisible())
        m_keyboardOwner->activateWindow();
}

void OASISWeb::closeEvent(QCloseEvent *event)
{
    m_machine.windowClosed();
    QWidget::closeEvent(event);
}

bool OASISWeb::eventFilter(QObject *watched, QEvent *event)
{
    // A key that reaches the window all the same (a window manager that hands it the focus, the
    // browser's own widgets) neither closes it nor acts on the site.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        break;
    default:
        return false;
    }
    const auto *widget = qobject_cast<const QWidget *>(watched);
    return widget && widget->window() == this;
}

void OASISWeb::Form_Activate()
{
    const exclusion::QuerySettings settings = currentSettings();
    Check1->setChecked(settings.testMode);
    Check1_Click();
    if (m_mobile && m_mobile->isVisible() && m_mobilePicOk) {
        const QPoint picture = m_mobilePicOk->mapToGlobal(QPoint(0, 0));
        move(picture.x() + MobileOffset, picture.y());
    }
    exclusion::Guest guest;
    if (m_nextGuest) {
        guest = *m_nextGuest;
        m_nextGuest.reset();
    } else if (m_guestProvider) {
        guest = m_guestProvider();
    }
    m_machine.activate(guest, settings);
}

void OASISWeb::Check1_Click()
{
    // The waiting picture gives way to the site in the large view.
    Picture1->setVisible(!Check1->isChecked());
    if (Check1->isChecked()) {
        WebBrowser1->resize(BrowserWidth, BrowserHeight);
        resize(LargeWidth, LargeHeight);
        move(0, 0);
    } else {
        resize(SmallWidth, SmallHeight);
        placeOnLabel27();
    }
    WebBrowser1->move(0, BrowserTop);
}

void OASISWeb::placeOnLabel27()
{
    if (!m_label27)
        return;
    const QPoint label = m_label27->mapToGlobal(QPoint(0, 0));
    move(label.x() + m_label27->width() / 2 - width() / 2, label.y());
}

void OASISWeb::Command1_Click()
{
    close();
}

void OASISWeb::abandonQuery()
{
    m_machine.close(u"Register antwortet zu langsam (Wartezeit der Prüfung "
                    u"abgelaufen)"_s);
}

void OASISWeb::navigate(const QString &address)
{
    WebBrowser1->setUrl(QUrl::fromUserInput(address));
}

void OASISWeb::submitForm(int token, const exclusion::FormSubmission &form)
{
    QPointer<OASISWeb> self(this);
    // The isolated world keeps the page's own scripts away from the values on their way in.
    WebBrowser1->page()->runJavaScript(
        exclusion::formScript(form), QWebEngineScript::ApplicationWorld,
        [self, token](const QVariant &result) {
            if (self && !self->m_dying)
                self->m_machine.formSubmitted(token, exclusion::formReportFrom(result));
        });
}

void OASISWeb::readPageText(int token)
{
    QPointer<OASISWeb> self(this);
    WebBrowser1->page()->runJavaScript(
        exclusion::pageTextScript(), QWebEngineScript::ApplicationWorld,
        [self, token](const QVariant &result) {
            if (self && !self->m_dying)
                self->m_machine.pageTextRead(token, result.toString());
        });
}

void OASISWeb::setWatchdogRunning(bool running)
{
    if (running)
        Timer2->start();
    else
        Timer2->stop();
}

void OASISWeb::setPollRunning(bool running)
{
    if (running)
        TimerAbfrage->start();
    else
        TimerAbfrage->stop();
}

void OASISWeb::holdVerdict(int ms)
{
    m_holdTimer->start(ms);
}

void OASISWeb::hideWindow()
{
    m_holdTimer->stop();
    hide();
}

void OASISWeb::showMainWindow()
{
    // Only brought to the front: the keyboard never left the window the staff type in (the main
    // window, or the touch terminal in front of it).
    if (!m_mainWindow)
        return;
    m_mainWindow->show();
    m_mainWindow->raise();
}

void OASISWeb::showPollCount(int count)
{
    abfrageT->setText(QString::number(count));
}

void OASISWeb::beep()
{
    QApplication::beep();
}

namespace exclusion {

bool exclusionQueryWaiting()
{
    return g_waiting;
}

qint16 queryExclusionRegister(const Guest &guest, OASISWeb *window, int boundMs)
{
    if (g_waiting)
        return NotPossible;
    if (!window)
        window = OASISWeb::instance();
    window->setGuest(guest.surname, guest.firstNames, guest.birthDate);
    return queryExclusionRegister(window, boundMs);
}

qint16 queryExclusionRegister(OASISWeb *window, int boundMs)
{
    if (g_waiting)
        return NotPossible; // a second check inside the wait gets no query of its own
    if (!window)
        window = OASISWeb::instance();
    g_waiting = true;
    const auto release = qScopeGuard([] { g_waiting = false; });

    ExclusionQueryResult = QueryResult::Running;
    const QPointer<OASISWeb> guarded(window);
    QEventLoop loop;
    QObject::connect(window, &OASISWeb::queryEnded, &loop, &QEventLoop::quit);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(std::max(0, boundMs));

    if (window->isVisible())
        window->Form_Activate();
    else
        window->show(); // the show activates
    window->raise();

    if (ExclusionQueryResult < 0 && window->queryRunning())
        loop.exec();
    // Ended by the bound, by the window going away or by the application quitting.
    if (ExclusionQueryResult < 0 && guarded)
        guarded->abandonQuery();
    if (ExclusionQueryResult < 0)
        ExclusionQueryResult = NotPossible;
    return ExclusionQueryResult;
}

} // namespace exclusion
