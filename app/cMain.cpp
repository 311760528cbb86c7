/*
 * The station's main window: it builds every control of the check screen, wires the buttons,
 * timers, camera feed, relay pulse, entrance poller, log outbox and notices to its own slots, and
 * places everything whenever the window is resized. There is one instance, which instance()
 * returns through a file-level pointer that the constructor sets and the destructor clears.
 * layoutFrame computes all positions from the window's width and height, with rows and gaps
 * growing from a compact size at 768 pixels of height to the full design at 1024. The geometries
 * set in the constructor hold only until the first resize.
 */
#include "app/cMain.h"

#include "app/SettingsPage.h"
#include "app/StationNotices.h"
#include "app/iniDateien.h"
#include "app/start.h"
#include "app/twips.h"
#include "devices/HttpNetworkCamera.h"
#include "devices/InputMonitor.h"
#include "platform/DurableFile.h"
#include "platform/WinPath.h"
#include "platform/WindowPlacement.h"
#include "devices/RelayBox.h"
#include "admission/LogOutbox.h"
#include "admission/GastNeu.h"
#include "admission/uniZ.h"
#include "app/MainCheckScreen.h"
#include "app/MainTouchHost.h"
#include "app/Mobile.h"
#include "register/GuestRecordStore.h"
#include "register/GuestSearch.h"
#include "register/GuestRegister.h"

#include <QGuiApplication>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {
// The window instance() returns. Only the destructor of the window it points at clears it, so
// destroying an older window leaves a newer one registered.
cMain *g_main = nullptr;

// Makes a label that its parent owns and deletes. The object name is what findChild and the style
// sheets find it by; layoutFrame looks up the field captions this way.
QLabel *label(QWidget *parent, const QString &name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Makes a named button owned by `parent`, in the same way as label().
QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}
} // namespace

cMain::cMain(start *startWindow)
    : QWidget(nullptr), m_start(startWindow),
      m_register(std::make_unique<guestregister::GuestRegister>())
{
    // Set before any child is built, so that instance() already answers for the rest of the
    // construction.
    g_main = this;
    setObjectName(u"cMain"_s);
    setWindowTitle(u"TARVELO-Spielerschutz"_s);
    // The type selector matches this window only and not its children, so the background does not
    // spread to every label and button.
    setStyleSheet(u"cMain { background: #f1f4f8; }"_s);

    Label26 = label(this, u"Label26"_s);
    Label26->setStyleSheet(u"background:#1d3557;"_s);
    slideR = label(this, u"slideR"_s);
    slideR->setStyleSheet(u"background:#457b9d;"_s);
    HalleName = label(this, u"HalleName"_s);
    HalleName->setStyleSheet(u"color:white;font-size:22px;font-weight:bold;"_s);
    tarveloName = label(this, u"tarveloName"_s);
    tarveloName->setStyleSheet(u"color:white;"_s);
    tarveloStatus = label(this, u"tarveloStatus"_s);
    tarveloStatus->setStyleSheet(u"color:white;"_s);
    versinfo = label(this, u"versinfo"_s, QString::fromUtf16(start::Bvers));
    versinfo->setStyleSheet(u"color:white;"_s);
    versinfo->setEnabled(false);
    flicsanz = label(this, u"flicsanz"_s);
    flicsanz->hide();
    RX = button(this, u"RX"_s, u"X"_s);
    Down = button(this, u"Down"_s, u"_"_s);
    // Exit and minimise answer a deliberate click only: with Enter and Space pressing the focused
    // button, a few stray keys at the counter would otherwise end the entrance's station.
    RX->setFocusPolicy(Qt::NoFocus);
    Down->setFocusPolicy(Qt::NoFocus);
    // A hidden password line edit whose text is shown as placeholder characters.
    pwd = new QLineEdit(this);
    pwd->setObjectName(u"pwd"_s);
    pwd->setEchoMode(QLineEdit::Password);
    pwd->hide();
    // The entrance alert marker beside the entrance status line; the line shows what it holds
    // (door faults too) whether or not the marker is up.
    InputM = label(this, u"InputM"_s, u"!"_s);
    InputM->setAlignment(Qt::AlignCenter);
    InputM->setStyleSheet(
        u"background:#c0392b;color:white;font-size:18px;font-weight:bold;border-radius:4px;"_s);
    InputM->hide();
    InputMtxt = label(this, u"InputMtxt"_s);
    InputMtxt->setStyleSheet(u"color:#c0392b;font-size:16px;font-weight:bold;"_s);

    meldung = label(this, u"meldung"_s);
    meldung->setStyleSheet(u"font-size:18px;font-weight:bold;"_s);
    meldung->setWordWrap(true);
    // A scroll area around the second message line; layoutFrame changes its position and width but
    // keeps its height as it stands.
    m_noticeBox = new QScrollArea(this);
    m_noticeBox->setObjectName(u"meldung2Box"_s);
    meldung2 = label(m_noticeBox, u"meldung2"_s);
    m_notices = new StationNotices(this);
    connect(m_notices, &StationNotices::changed, this, &cMain::showNotices);
    // Connected before the door-fault display below; Qt calls slots in the order they were
    // connected, so on a change the notices are redrawn first.
    setupNotices();
    watchFileWrites();
    flic = label(this, u"flic"_s);
    flic->hide();

    suchfeld = new QLineEdit(this);
    suchfeld->setObjectName(u"suchfeld"_s);
    // Disabled and hidden at first; showLoaded gives it the focus only once it is both enabled and
    // visible.
    suchfeld->setEnabled(false);
    suchfeld->hide();
    suchen = button(this, u"suchen"_s, u"Suchen"_s);
    suchen->setEnabled(false);
    FPIdent = button(this, u"FPIdent"_s, u"Identifikation"_s);
    FPIdent->setEnabled(false);
    FPIdent->hide();
    CheckIt = button(this, u"CheckIt"_s, u"Abfrage starten"_s);
    CheckIt->hide();
    cUni = button(this, u"cUni"_s, u"ÄÖÜ"_s);
    cUni->hide();
    cUni2 = button(this, u"cUni2"_s, u"ÄÖÜ"_s);
    cUni2->hide();
    SaveDatensatz = button(this, u"SaveDatensatz"_s, u"Speichern"_s);
    SaveDatensatz->hide();
    GastNew = button(this, u"GastNew"_s, u"Gast erfassen / Manuelle Prüfung"_s);
    Print1 = button(this, u"Print1"_s, u"Formular drucken"_s);
    Print2 = button(this, u"Print2"_s, u"Sperrantrag drucken"_s);
    makepic = button(this, u"makepic"_s, u"Foto"_s);
    makepic->hide();
    FPenroll = button(this, u"FPenroll"_s, u"Fingerabdruck erfassen"_s);
    FPenroll->hide();
    btnSelectionDelete = button(this, u"btnSelectionDelete"_s, u"Fingerabdruck löschen"_s);
    btnSelectionDelete->hide();
    backg = label(this, u"backg"_s);
    // Lowered to the bottom of the sibling stack, so that the full-window backdrop layoutFrame
    // gives it lies behind every other control.
    backg->lower();
    Label24 = label(this, u"Label24"_s, u"Spieler suchen"_s);
    // Each verdict picture stands on its own white plate, so that it keeps its contrast on the
    // red and the green verdict background alike.
    PicOK = label(this, u"PicOK"_s, u"\u2714"_s);
    PicOK->setStyleSheet(u"color:#1a7f37;background:white;border:2px solid #1a7f37;"
                         u"border-radius:6px;font-size:36px;"_s);
    PicOK->setAlignment(Qt::AlignCenter);
    PicNo = label(this, u"PicNo"_s, u"\u2716"_s);
    PicNo->setStyleSheet(u"color:#c0392b;background:white;border:2px solid #c0392b;"
                         u"border-radius:6px;font-size:36px;"_s);
    PicNo->setAlignment(Qt::AlignCenter);
    TextOK = label(this, u"TextOK"_s);
    TextOK->setWordWrap(true);
    TextOK->setStyleSheet(u"font-size:16px;font-weight:bold;"_s);
    TextOK->hide();
    TextNO = label(this, u"TextNO"_s);
    TextNO->setWordWrap(true);
    TextNO->setStyleSheet(u"font-size:16px;font-weight:bold;"_s);
    TextNO->hide();
    GBild = label(this, u"GBild"_s);
    GBild->setAlignment(Qt::AlignCenter);
    GBild->hide();
    Label27 = label(this, u"Label27"_s);
    Label27->hide();
    Ergebnisse = new QListWidget(this);
    Ergebnisse->setObjectName(u"Ergebnisse"_s);
    Ergebnisse->hide();
    // Ticks once a second, but is not started here.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &cMain::Timer1_Timer);
    connect(GastNew, &QPushButton::clicked, this, &cMain::GastNew_Click);
    connect(Print1, &QPushButton::clicked, this, &cMain::Print1_Click);
    connect(makepic, &QPushButton::clicked, this, &cMain::makepic_Click);
    connect(Print2, &QPushButton::clicked, this, &cMain::Print2_Click);

    // The record fields, top to bottom in tab order: 4, 1, 2, 5, 6, 3, 8, 9 (11 beside), 7, 10.
    const QStringList captions{QString(),
                               u"Familienname"_s,
                               u"Vorname/n"_s,
                               u"Geburtsname"_s,
                               u"Spitzname / Aliasname"_s,
                               u"Geburtsdatum"_s,
                               u"Geburtsort"_s,
                               u"PLZ"_s,
                               u"Wohnort"_s,
                               u"Strasse          Hausnr."_s,
                               u"Lieblingsgetränk / Vorlieben"_s};
    // Field indices in top-to-bottom order. Index 0 and indices 12 to 15 are never placed, and 11
    // is placed beside 9 rather than on a row of its own.
    const int order[] = {4, 1, 2, 5, 6, 3, 8, 9, 7, 10};
    // Only the indices listed in `order` get a caption; the others stay null.
    std::array<QLabel *, 16> fieldLabels{};
    for (int i = 0; i < 16; ++i) {
        datarecord[i] = new QLineEdit(this);
        datarecord[i]->setObjectName(u"datarecord"_s + QString::number(i));
        // Field 0 and fields 12 to 15 exist for the record but are never shown on this screen.
        if (i == 0 || i >= 12)
            datarecord[i]->hide();
    }
    int row = 0;
    for (int i : order) {
        fieldLabels[i] = label(this, u"fieldLabel"_s + QString::number(i), captions.at(i));
        // Each row is 600 twips below the last: row 0 starts at 2400, row 1 at 3000, and the tenth
        // row at 7800.
        fieldLabels[i]->setGeometry(twips(600), twips(2400 + row * 600), twips(3000), twips(400));
        // Field 9 (street) is 4200 twips wide instead of 5400, which leaves room for the house
        // number to its right.
        datarecord[i]->setGeometry(twips(3700), twips(2400 + row * 600),
                                   twips(i == 9 ? 4200 : 5400), twips(450));
        ++row;
    }
    // Takes the street's y, so it has to come after the loop has placed field 9.
    datarecord[11]->setGeometry(twips(8000), datarecord[9]->y(), twips(1100), twips(450));
    // The house number follows the street it stands beside.
    const int tabOrder[] = {4, 1, 2, 5, 6, 3, 8, 9, 11, 7, 10};
    // Links each field to the next in the list, so that the ten pairs form a single Tab chain from
    // 4 through to 10.
    for (std::size_t k = 1; k < std::size(tabOrder); ++k)
        QWidget::setTabOrder(datarecord[tabOrder[k - 1]], datarecord[tabOrder[k]]);
    // The labels the settings hide with their fields.
    Label6 = fieldLabels[3];
    Label7 = fieldLabels[4];
    Label9 = fieldLabels[6];
    Label50 = label(this, u"Label50"_s, u"(wenn nicht vorhanden dann leer lassen)"_s);
    Label50->setWordWrap(true);
    Label50->setStyleSheet(u"font-size:10px;"_s);
    // Placed on the birth-name row (field 3) until layoutFrame moves it under that row.
    Label50->setGeometry(twips(9300), datarecord[3]->y(), twips(4000), twips(400));
    Label10 = fieldLabels[7];
    Label13 = fieldLabels[8];
    Label14 = fieldLabels[9];
    Label15 = fieldLabels[10];

    lastfive = new QListWidget(this);
    lastfive->setObjectName(u"lastfive"_s);
    lastfive->hide();
    for (int n = 0; n < 5; ++n) {
        lp[n] = label(this, u"lp"_s + QString::number(n));
        lp[n]->hide();
        Pic[n] = label(this, u"Pic"_s + QString::number(n));
        Pic[n]->setScaledContents(true);
        Pic[n]->setFrameShape(QFrame::Box);
        Pic[n]->setCursor(Qt::PointingHandCursor);
        // Routes the picture's events through this window's eventFilter before the label sees
        // them.
        Pic[n]->installEventFilter(this);
        Pic[n]->hide();
    }
    Picture1 = label(this, u"Picture1"_s);
    Picture1->hide();
    lastpic = label(this, u"lastpic"_s);
    lastpic->hide();
    LiveX1 = label(this, u"LiveX1"_s);
    LiveX1->setScaledContents(true);
    LiveX1->hide();
    // The window owns the camera and registers it as the program's network camera; the destructor
    // unregisters it.
    m_camera = std::make_unique<devices::HttpNetworkCamera>();
    devices::setNetworkCamera(m_camera.get());
    m_liveFeed = new devices::LivePictureFeed(*m_camera, this);
    connect(m_liveFeed, &devices::LivePictureFeed::picture, this,
            [this](const QByteArray &, const QImage &image) {
                LiveX1->setPixmap(QPixmap::fromImage(image));
                // A picture arriving counts as the camera answering.
                cameraAnswers();
            });
    connect(m_liveFeed, &devices::LivePictureFeed::stalled, this, &cMain::cameraStalled);
    // Over the last picture while the camera gives none, so that it is not taken for live.
    m_noLivePicture = new QLabel(u"kein Live-Bild"_s, LiveX1);
    m_noLivePicture->setObjectName(u"keinLiveBild"_s);
    m_noLivePicture->setAlignment(Qt::AlignCenter);
    m_noLivePicture->setStyleSheet(
        u"color: white; background: rgba(192, 57, 43, 220); font-weight: bold; padding: 4px;"_s);
    m_noLivePicture->hide();
    FPpic = new QWidget(this);
    FPpic->setObjectName(u"FPpic"_s);
    FPpic->hide();
    lvDatabaseList = new QTreeWidget(this);
    lvDatabaseList->setObjectName(u"lvDatabaseList"_s);
    lvDatabaseList->hide();

    Label37 = label(this, u"Label37"_s);
    Label37->setStyleSheet(u"background:#dfe7ef;"_s);
    Label37->hide();
    StatusEinlass = label(this, u"StatusEinlass"_s);
    StatusEinlass->hide();
    Pager = label(this, u"Pager"_s);
    // Six entrances: slot 0 is called "Tresen" and the others "Gate 1" to "Gate 5".
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        PicZu[i] = button(this, u"PicZu"_s + n, QString()); // captioned by showDoorFaults
        PicZu[i]->hide();
        PicAuf[i] = button(this, u"PicAuf"_s + n, u"OFFEN"_s);
        PicAuf[i]->setStyleSheet(u"background:#2a9d8f;color:white;"_s);
        PicAuf[i]->hide();
        // A click on a door leaves the keys where the staff type; Tab still reaches it.
        PicZu[i]->setFocusPolicy(Qt::TabFocus);
        PicAuf[i]->setFocusPolicy(Qt::TabFocus);
        Gnr[i] = label(this, u"Gnr"_s + n, n);
        Gnr[i]->hide();
        Ruf[i] = button(this, u"Ruf"_s + n, i == 0 ? u"Tresen"_s : u"Gate "_s + n);
        Ruf[i]->hide();
    }
    connectRegisterSinks();
    // The store works on the register that the window owns, which therefore has to be created
    // before it and outlive it.
    m_store = std::make_unique<guestregister::GuestRecordStore>(*m_register);
    setupChangeMarks();
    m_checkScreen = std::make_unique<MainCheckScreen>(*this);
    m_search = std::make_unique<guestregister::GuestSearch>(m_register.get());
    connect(suchen, &QPushButton::clicked, this, &cMain::suchen_Click);
    connect(suchfeld, &QLineEdit::returnPressed, this, &cMain::suchen_Click);
    connect(Ergebnisse, &QListWidget::itemClicked, this, &cMain::Ergebnisse_Click);
    suchfeld->installEventFilter(this);
    Ergebnisse->installEventFilter(this);
    // Mouse input on a list view arrives at its viewport, not at the list itself, so the viewport
    // needs a filter of its own.
    Ergebnisse->viewport()->installEventFilter(this);
    setupRecordFields();
    setupFingerprint();
    m_pulse = new devices::RelayPulse(this);
    m_entrancePoller = new devices::EntrancePoller(this);
    // A run that ended in the middle of a write left its temporary copies. No writer runs yet:
    // the log's reserve, made on a worker below, is the first, and its own temporary copy must
    // not be taken for one of them.
    platform::removeLeftTemporaries(platform::dataPath({}));
    platform::removeLeftTemporaries(platform::dataPath(u"data"_s));
    m_logOutbox = new admission::LogOutbox(admission::LogOutbox::defaultFile(), this);
    m_logOutbox->setObjectName(u"logOutbox"_s);
    connect(m_logOutbox, &admission::LogOutbox::waitingChanged, this, &cMain::onLogOutboxChanged);
    // Lines a former run could not deliver go first.
    m_logOutbox->setSending(!m_start->state.OfflineMode);
    // Making the reserve waits for the disk, which a busy PC keeps a while: the window goes on.
    m_logOutbox->useReserveInBackground(admission::LogOutbox::defaultReserveFile());
    if (!m_start->state.OfflineMode)
        m_logOutbox->flush();
    connect(m_entrancePoller, &devices::EntrancePoller::polled, this,
            &cMain::EntranceInputsArrived);
    // A switch-off the box does not confirm stays a fault of its door, never an open door.
    connect(m_pulse, &devices::RelayPulse::pulseTimeUp, this, &cMain::onPulseEnded);
    // A second slot on the same signal, run after showNotices; the call after it shows the door
    // state once before any change arrives.
    connect(m_notices, &StationNotices::changed, this, &cMain::showDoorFaults);
    showDoorFaults();
    connect(m_pulse, &devices::RelayPulse::doorAlarm, this,
            [this](int slot, const QString &text, const QString &) { onDoorAlarm(slot, text); });
    connect(m_pulse, &devices::RelayPulse::doorAlarmCleared, this, &cMain::onDoorAlarmCleared);
    connect(m_pulse, &devices::RelayPulse::startOffUnconfirmed, this,
            &cMain::onStartOffUnconfirmed);
    connect(m_pulse, &devices::RelayPulse::startOffConfirmed, this, &cMain::onStartOffConfirmed);
    for (int i = 0; i < 6; ++i) {
        connect(PicZu[i], &QPushButton::clicked, this, [this, i] {
            PicZu_Click(i);
            // Only a closed-door button hands the typing focus back after its click.
            keepTypingFocus(true);
        });
        connect(PicAuf[i], &QPushButton::clicked, this, [this, i] { PicAuf_Click(i); });
        connect(Ruf[i], &QPushButton::clicked, this, [this, i] { Ruf_Click(i); });
    }
    connect(CheckIt, &QPushButton::clicked, this, &cMain::CheckIt_Click);
    Mani1 = button(this, u"Mani1"_s, QString());
    Mani1->setStyleSheet(u"background:#c0392b;color:white;font-size:18px;font-weight:bold;"_s);
    Mani1->hide();
    // The warning button hides itself when clicked.
    connect(Mani1, &QPushButton::clicked, Mani1, &QWidget::hide);
    TimerInputs = new QTimer(this);
    TimerInputs->setObjectName(u"TimerInputs"_s);
    connect(TimerInputs, &QTimer::timeout, this, &cMain::TimerInputs_Timer);
    // Neither this timer nor TimerInputs gets an interval here.
    TimerWinBlock = new QTimer(this);
    TimerWinBlock->setObjectName(u"TimerWinBlock"_s);
    connect(TimerWinBlock, &QTimer::timeout, this, &cMain::TimerWinBlock_Timer);
    TimerRestart = new QTimer(this);
    TimerRestart->setObjectName(u"TimerRestart"_s);
    TimerRestart->setInterval(1000);
    connect(TimerRestart, &QTimer::timeout, this, &cMain::TimerRestart_Timer);
    connect(RX, &QPushButton::clicked, this, &cMain::RX_Click);

    // Made after every other control, so that setupSettingsPage finds them all in place.
    setuppic = new SettingsPage(this);
    setuppic->hide();
    setupSettingsPage();
    setupBranchSettingsSync();
    platform::enterPressesButtons(this);
}

cMain::~cMain()
{
    // The write observer is cleared first, so that no file written during teardown reports to a
    // window that is being torn down.
    platform::setWriteObserver({});
    endBackgroundReload();
    // The feed is a child of the window and is deleted only after the camera member is gone, so it
    // is stopped here while the camera still exists.
    m_liveFeed->stop();
    devices::setNetworkCamera(nullptr);
    // Cleared only if it still points here, so a newer window stays registered.
    if (g_main == this)
        g_main = nullptr;
}

cMain *cMain::instance()
{
    return g_main;
}

// Form_Load runs once, on the first call only; later calls just show the window again. The window
// stays hidden while the mobile view is visible.
void cMain::showLoaded()
{
    if (!m_loaded) {
        m_loaded = true;
        Form_Load();
    }
    if (!mobileVisible()) {
        show();
        // Staff start by typing a name; no button may hold the focus, or the first Enter would
        // press it (the exit button first of all).
        if (suchfeld->isEnabled() && suchfeld->isVisibleTo(this))
            suchfeld->setFocus(Qt::OtherFocusReason);
    }
}

void cMain::setHalleName(const QString &name)
{
    HalleName->setText(name);
}

// Writes one INI value through WriteINIValue and passes on its result and its error text.
bool cMain::SaveINISetting(const QString &file, const QString &section, const QString &key,
                           const QString &value, QString *error)
{
    return WriteINIValue(file, section, key, value, error);
}

// Reads one INI value through ReadINIValue, which receives the default as well.
QString cMain::GetINISetting(const QString &file, const QString &section, const QString &key,
                             const QVariant &defaultValue)
{
    return ReadINIValue(file, section, key, defaultValue);
}

void cMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize places all controls anew.
    layoutFrame();
}

void cMain::layoutFrame()
{
    const int W = width();
    const int H = height();
    // The design is drawn for 1280 x 1024; on a lower screen rows and gaps shrink (fully so
    // at 768 pixels), so that every control stays on the screen.
    const double roomy = std::clamp((H - 768) / 256.0, 0.0, 1.0);
    // Interpolates from the compact value to the full one and rounds: at roomy 0.5, scaled(27, 30)
    // gives 27 + int(1.5 + 0.5) = 29.
    auto scaled = [roomy](int compact, int full) {
        return compact + int((full - compact) * roomy + 0.5);
    };
    const int headerH = scaled(100, twips(1900));
    const int rowH = scaled(27, 30);
    const int pitch = scaled(32, 40);
    const int gap = 6;

    backg->setGeometry(0, 0, W, H);
    Label26->setGeometry(0, 0, W, headerH);
    slideR->setGeometry(W - twips(735), 0, twips(735), H);
    RX->setGeometry(W - twips(480) - twips(300), twips(120), twips(480), twips(480));
    Down->setGeometry(RX->x() - twips(480) - twips(300), RX->y(), twips(480), twips(480));
    versinfo->setGeometry(Down->x() - twips(1200), twips(120), twips(1200), twips(400));
    pwd->setGeometry(versinfo->x(), twips(600), twips(1200), twips(400));
    const int left = twips(600);
    // The title never becomes narrower than 3000 twips, even where the version label leaves less
    // room.
    const int titleW = std::max(versinfo->x() - left - 2 * gap, twips(3000));
    HalleName->setGeometry(left, scaled(6, 13), titleW, 34);
    tarveloName->setGeometry(left, scaled(44, 60), titleW, 22);
    tarveloStatus->setGeometry(left, scaled(70, 88), titleW, 22);

    // Left: the record fields and the verdict; right: search, lists and the entrances.
    const int labelW = W < 1200 ? 190 : 200;
    const int fieldX = left + labelW;
    // The right column starts halfway across the window, but always at least 320 pixels past the
    // start of the fields.
    const int right = std::max(W / 2, fieldX + 320);
    const int column = std::max(W - twips(735) - 16 - right, twips(3000));
    // The fields keep 20 pixels clear of the right column and are never wider than 5400 twips.
    const int fieldWidth = std::min(twips(5400), right - 20 - fieldX);
    // The birth-name remark needs a line of its own under its label.
    const int remarkH = 16;
    // Extra height for the remark under the birth name, beyond the gap the pitch already leaves
    // between rows. At pitch 40 and rowH 30 the gap is 10 and the remark needs 18, so 8 is added;
    // in compact mode (32 and 27) 13 is added.
    const int remarkExtra = std::max(0, remarkH + 2 - (pitch - rowH));
    const int rows[] = {4, 1, 2, 5, 6, 3, 8, 9, 7, 10};
    int y = headerH + scaled(12, 33);
    for (int i : rows) {
        // The captions are found by name, because the constructor kept them only in a local array.
        if (QWidget *caption = findChild<QLabel *>(u"fieldLabel"_s + QString::number(i)))
            caption->setGeometry(left, y, labelW - gap, rowH);
        // The street field is shortened by 1200 twips; the 1100-twip house number placed at its
        // right end leaves a 100-twip gap.
        datarecord[i]->setGeometry(fieldX, y, i == 9 ? fieldWidth - twips(1200) : fieldWidth, rowH);
        if (i == 3) {
            Label50->setGeometry(left, y + rowH, fieldX + fieldWidth - left, remarkH);
            y += remarkExtra;
        }
        y += pitch;
    }
    datarecord[11]->setGeometry(fieldX + fieldWidth - twips(1100), datarecord[9]->y(), twips(1100),
                                rowH);
    // QRect::bottom() is the last pixel row, hence the + 1 for the first free pixel below field
    // 10.
    const int fieldsEnd = datarecord[10]->geometry().bottom() + 1;
    const int buttonH = scaled(36, 46);
    // The query button takes three fifths of the field width and the identification button takes
    // the rest after the gap.
    const int checkW = fieldWidth * 3 / 5;
    CheckIt->setGeometry(fieldX, fieldsEnd + 8, checkW, buttonH);
    FPIdent->setGeometry(fieldX + checkW + gap, fieldsEnd + 8, fieldWidth - checkW - gap, buttonH);
    const int verdictY = CheckIt->geometry().bottom() + 1 + gap;
    const int verdictH = scaled(66, 70);
    const int picW = 60;
    PicOK->setGeometry(left, verdictY, picW, verdictH);
    PicNo->setGeometry(left + picW + gap, verdictY, picW, verdictH);
    const int textX = left + 2 * (picW + gap) + gap;
    TextOK->setGeometry(textX, verdictY, right - 20 - textX, verdictH);
    // The two verdict texts share one rectangle.
    TextNO->setGeometry(TextOK->geometry());
    // Room for three lines of the message and two of the second line.
    const int messageY = verdictY + verdictH + 4;
    // Polishing applies the style-sheet fonts first; otherwise the line spacing below would be
    // measured on the default font.
    meldung->ensurePolished();
    meldung2->ensurePolished();
    const int messageH = 3 * meldung->fontMetrics().lineSpacing() + 4;
    meldung->setGeometry(left, messageY, right - 20 - left, messageH);
    m_noticeBox->setGeometry(left, messageY + messageH + 2, right - 20 - left,
                             m_noticeBox->height());

    // The snapshot strip along the bottom of the left side, pictures in the camera's 4:3.
    const int thumbW = std::min(twips(2200), (right - 20 - left - 4 * 8) / 5);
    const int thumbH = thumbW * 3 / 4;
    for (int n = 0; n < 5; ++n)
        Pic[n]->setGeometry(left + n * (thumbW + 8), H - 10 - thumbH, thumbW, thumbH);
    showNotices(); // the notices wrap anew at the new width, down to the strip

    // The right side, top to bottom.
    int r = headerH + 4;
    Label24->setGeometry(right, r, column, 24);
    // The search the check hides while the query runs: there its window covers no message.
    Label27->setGeometry(right, r + 26, column, twips(1955));
    // The warning button lies over the search heading, 2 pixels higher than it.
    Mani1->setGeometry(right, r - 2, column, 28);
    r += 26;
    const int searchH = rowH + 2;
    const int suchenW = 100;
    const int uniW = 48;
    suchen->setGeometry(right + column - suchenW, r, suchenW, searchH);
    cUni2->setGeometry(suchen->x() - gap - uniW, r, uniW, searchH);
    // The two umlaut buttons share one place.
    cUni->setGeometry(cUni2->geometry());
    suchfeld->setGeometry(right, r, cUni2->x() - gap - right, searchH);
    r += searchH + gap;
    // New guest gets 62 % of the column and Save gets the rest.
    const int newGuestW = column * 62 / 100;
    GastNew->setGeometry(right, r, newGuestW, searchH);
    SaveDatensatz->setGeometry(right + newGuestW + gap, r, column - newGuestW - gap, searchH);
    r += searchH + 4;
    // Each print button gets 39 % of the column after the two gaps; the photo button fills
    // whatever is left to the column's right edge.
    const int printW = (column - 2 * gap) * 39 / 100;
    Print1->setGeometry(right, r, printW, searchH);
    Print2->setGeometry(right + printW + gap, r, printW, searchH);
    makepic->setGeometry(Print2->geometry().right() + 1 + gap, r,
                         right + column - (Print2->geometry().right() + 1 + gap), searchH);
    r += searchH + gap;
    const int listH = scaled(110, 133);
    Ergebnisse->setGeometry(right, r, column, listH);
    // The result list and the list of the last five share one rectangle.
    lastfive->setGeometry(right, r, column, listH);
    r += listH + gap;
    const int fingerW = (column - gap) / 2;
    FPenroll->setGeometry(right, r, fingerW, searchH);
    btnSelectionDelete->setGeometry(right + fingerW + gap, r, column - fingerW - gap, searchH);
    r += searchH + gap;

    // The entrance panel: pager and door state, one column per entrance.
    const int panelH = scaled(150, 169);
    Label37->setGeometry(right, r, column, panelH);
    Pager->setGeometry(right + 8, r + 4, column - 16, 22);
    StatusEinlass->setGeometry(right + 8, r + 28, column - 16, 22);
    // Each of the six entrance columns gets a sixth of the panel's inner width, at most 1300
    // twips; the buttons inside are 6 pixels narrower, which leaves the gaps.
    const int door = std::min(twips(1300), (column - 16) / 6);
    const int doorH = scaled(36, 40);
    for (int i = 0; i < 6; ++i) {
        const int x = right + 8 + i * door;
        PicZu[i]->setGeometry(x, r + 54, door - 6, doorH);
        PicAuf[i]->setGeometry(PicZu[i]->geometry());
        Gnr[i]->setGeometry(x, r + 56 + doorH, door - 6, 18);
        Ruf[i]->setGeometry(x, r + 76 + doorH, door - 6, 26);
    }
    r += panelH + 4;
    InputM->setGeometry(right, r, 30, 30);
    InputMtxt->setGeometry(right + 36, r, column - 36, 30);
    r += 30 + gap;

    // Below: the live camera picture and the guest's photo side by side.
    const int bottomH = std::max(H - 10 - r, 60);
    // The guest photo is portrait 3:4, at most a third of the column, and fitted to the height
    // that remains.
    const int photoW = std::min(column / 3, bottomH * 3 / 4);
    GBild->setGeometry(right + column - photoW, r, photoW, std::min(bottomH, photoW * 4 / 3));
    // The live picture takes what the photo leaves, keeps 4:3 and is never wider than 6000 twips.
    const int liveW = std::min({column - photoW - gap, bottomH * 4 / 3, twips(6000)});
    LiveX1->setGeometry(right, r, liveW, std::min(liveW * 3 / 4, bottomH));
    // The plate is centred vertically on the live picture and never taller than it.
    const int plateH = std::min(LiveX1->height(), m_noLivePicture->sizeHint().height() + 8);
    m_noLivePicture->setGeometry(0, (LiveX1->height() - plateH) / 2, LiveX1->width(), plateH);

    // The settings page is right-aligned under the header, at most 16000 twips wide, and stops
    // short of the 735-twip strip on the right; its x is clamped to 0 on narrow windows.
    setuppic->setGeometry(std::max(W - twips(16000), 0), headerH,
                          std::min(twips(16000), W) - twips(735), H - headerH);
}
