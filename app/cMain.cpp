#include "app/cMain.h"

#include "app/SettingsPage.h"
#include "app/iniDateien.h"
#include "app/start.h"
#include "app/twips.h"
#include "devices/HttpNetworkCamera.h"
#include "devices/InputMonitor.h"
#include "devices/RelayBox.h"
#include "admission/LogOutbox.h"
#include "admission/GastNeu.h"
#include "admission/uniZ.h"
#include "app/MainCheckScreen.h"
#include "register/GuestRecordStore.h"
#include "register/GuestSearch.h"
#include "register/GuestRegister.h"

#include <QGuiApplication>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {
cMain *g_main = nullptr;

QLabel *label(QWidget *parent, const QString &name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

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
    g_main = this;
    setObjectName(u"cMain"_s);
    setWindowTitle(u"TARVELO-Spielerschutz"_s);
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
    pwd = new QLineEdit(this);
    pwd->setObjectName(u"pwd"_s);
    pwd->setEchoMode(QLineEdit::Password);
    pwd->hide();
    InputM = new QWidget(this);
    InputM->setObjectName(u"InputM"_s);
    InputM->hide();
    InputMtxt = label(InputM, u"InputMtxt"_s);

    meldung = label(this, u"meldung"_s);
    meldung->setStyleSheet(u"font-size:18px;font-weight:bold;"_s);
    meldung->setWordWrap(true);
    meldung2 = label(this, u"meldung2"_s);
    meldung2->setWordWrap(true);
    flic = label(this, u"flic"_s);
    flic->hide();

    suchfeld = new QLineEdit(this);
    suchfeld->setObjectName(u"suchfeld"_s);
    suchfeld->setEnabled(false);
    suchfeld->hide();
    suchen = button(this, u"suchen"_s, u"Suchen"_s);
    suchen->setEnabled(false);
    FPIdent = button(this, u"FPIdent"_s, u"Fingerprint"_s);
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
    GastNew = button(this, u"GastNew"_s, u"Neuer Gast"_s);
    Print1 = button(this, u"Print1"_s, u"Formular drucken"_s);
    Print2 = button(this, u"Print2"_s, u"Sperrantrag drucken"_s);
    makepic = button(this, u"makepic"_s, u"Foto"_s);
    makepic->hide();
    FPenroll = button(this, u"FPenroll"_s, u"Finger anlernen"_s);
    FPenroll->hide();
    btnSelectionDelete = button(this, u"btnSelectionDelete"_s, u"Finger löschen"_s);
    btnSelectionDelete->hide();
    backg = label(this, u"backg"_s);
    backg->lower();
    Label24 = label(this, u"Label24"_s, u"Spieler suchen"_s);
    PicOK = label(this, u"PicOK"_s, u"\u2714"_s);
    PicOK->setStyleSheet(u"color:#1a7f37;font-size:36px;"_s);
    PicOK->setAlignment(Qt::AlignCenter);
    PicNo = label(this, u"PicNo"_s, u"\u2716"_s);
    PicNo->setStyleSheet(u"color:#c0392b;font-size:36px;"_s);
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
    GBild->hide();
    Ergebnisse = new QListWidget(this);
    Ergebnisse->setObjectName(u"Ergebnisse"_s);
    Ergebnisse->hide();
    Timer1 = new QTimer(this);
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
    const int order[] = {4, 1, 2, 5, 6, 3, 8, 9, 7, 10};
    std::array<QLabel *, 16> fieldLabels{};
    for (int i = 0; i < 16; ++i) {
        datarecord[i] = new QLineEdit(this);
        datarecord[i]->setObjectName(u"datarecord"_s + QString::number(i));
        if (i == 0 || i >= 12)
            datarecord[i]->hide();
    }
    int row = 0;
    for (int i : order) {
        fieldLabels[i] = label(this, u"fieldLabel"_s + QString::number(i), captions.at(i));
        fieldLabels[i]->setGeometry(twips(600), twips(2400 + row * 600), twips(3000), twips(400));
        datarecord[i]->setGeometry(twips(3700), twips(2400 + row * 600),
                                   twips(i == 9 ? 4200 : 5400), twips(450));
        ++row;
    }
    datarecord[11]->setGeometry(twips(8000), datarecord[9]->y(), twips(1100), twips(450));
    QWidget::setTabOrder(datarecord[4], datarecord[1]);
    for (std::size_t k = 1; k < std::size(order); ++k)
        QWidget::setTabOrder(datarecord[order[k - 1]], datarecord[order[k]]);
    // The labels the settings hide with their fields.
    Label6 = fieldLabels[3];
    Label7 = fieldLabels[4];
    Label9 = fieldLabels[6];
    Label50 = label(this, u"Label50"_s, u"(wenn nicht vorhanden dann leer lassen)"_s);
    Label50->setWordWrap(true);
    Label50->setStyleSheet(u"font-size:10px;"_s);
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
        Pic[n]->hide();
    }
    LiveX1 = label(this, u"LiveX1"_s);
    LiveX1->setScaledContents(true);
    LiveX1->hide();
    m_camera = std::make_unique<devices::HttpNetworkCamera>();
    devices::setNetworkCamera(m_camera.get());
    m_liveFeed = new devices::LivePictureFeed(*m_camera, this);
    connect(m_liveFeed, &devices::LivePictureFeed::picture, this, [this](const QByteArray &jpeg) {
        QPixmap picture;
        if (picture.loadFromData(jpeg, "JPG"))
            LiveX1->setPixmap(picture);
    });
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
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        PicZu[i] = button(this, u"PicZu"_s + n, i == 0 ? u"Tür"_s : u"Tür "_s + n);
        PicZu[i]->hide();
        PicAuf[i] = button(this, u"PicAuf"_s + n, u"OFFEN"_s);
        PicAuf[i]->setStyleSheet(u"background:#2a9d8f;color:white;"_s);
        PicAuf[i]->hide();
        Gnr[i] = label(this, u"Gnr"_s + n, n);
        Gnr[i]->hide();
        Ruf[i] = button(this, u"Ruf"_s + n, i == 0 ? u"Tresen"_s : u"Gate "_s + n);
        Ruf[i]->hide();
    }
    m_register->setMessageSink([this](const QString &text) {
        meldung2->setText(text);
        meldung2->repaint();
    });
    m_store = std::make_unique<guestregister::GuestRecordStore>(*m_register);
    m_checkScreen = std::make_unique<MainCheckScreen>(*this);
    m_search = std::make_unique<guestregister::GuestSearch>(m_register.get());
    connect(suchen, &QPushButton::clicked, this, &cMain::suchen_Click);
    connect(suchfeld, &QLineEdit::returnPressed, this, &cMain::suchen_Click);
    connect(Ergebnisse, &QListWidget::itemClicked, this, &cMain::Ergebnisse_Click);
    suchfeld->installEventFilter(this);
    setupRecordFields();
    m_pulse = new devices::RelayPulse(this);
    m_entrancePoller = new devices::EntrancePoller(this);
    m_logOutbox = new admission::LogOutbox(admission::LogOutbox::defaultFile(), this);
    m_logOutbox->setObjectName(u"logOutbox"_s);
    connect(m_logOutbox, &admission::LogOutbox::waitingChanged, this, &cMain::onLogOutboxChanged);
    // Lines a former run could not deliver go first.
    if (!m_start->state.OfflineMode)
        m_logOutbox->flush();
    connect(m_entrancePoller, &devices::EntrancePoller::polled, this,
            &cMain::EntranceInputsArrived);
    connect(m_pulse, &devices::RelayPulse::pulseEnded, this,
            [this](int slot, const QString &reply, bool switchedOff) {
                status1 = reply;
                // Unconfirmed, the door counts as open until the alarm clears.
                if (switchedOff)
                    onPulseEnded(slot);
            });
    connect(m_pulse, &devices::RelayPulse::doorAlarm, this,
            [this](int slot, const QString &text, const QString &) { onDoorAlarm(slot, text); });
    connect(m_pulse, &devices::RelayPulse::doorAlarmCleared, this, &cMain::onDoorAlarmCleared);
    for (int i = 0; i < 6; ++i) {
        connect(PicZu[i], &QPushButton::clicked, this, [this, i] { PicZu_Click(i); });
        connect(PicAuf[i], &QPushButton::clicked, this, [this, i] { PicAuf_Click(i); });
        connect(Ruf[i], &QPushButton::clicked, this, [this, i] { Ruf_Click(i); });
    }
    connect(CheckIt, &QPushButton::clicked, this, &cMain::CheckIt_Click);
    Mani1 = button(this, u"Mani1"_s, QString());
    Mani1->setStyleSheet(u"background:#c0392b;color:white;font-size:18px;font-weight:bold;"_s);
    Mani1->hide();
    connect(Mani1, &QPushButton::clicked, Mani1, &QWidget::hide);
    TimerInputs = new QTimer(this);
    connect(TimerInputs, &QTimer::timeout, this, &cMain::TimerInputs_Timer);
    TimerWinBlock = new QTimer(this);
    connect(TimerWinBlock, &QTimer::timeout, this, &cMain::TimerWinBlock_Timer);
    TimerRestart = new QTimer(this);
    TimerRestart->setInterval(1000);
    connect(TimerRestart, &QTimer::timeout, this, &cMain::TimerRestart_Timer);
    connect(RX, &QPushButton::clicked, this, &cMain::RX_Click);

    setuppic = new SettingsPage(this);
    setuppic->hide();
    setupSettingsPage();
}

cMain::~cMain()
{
    m_liveFeed->stop();
    devices::setNetworkCamera(nullptr);
    if (g_main == this)
        g_main = nullptr;
}

cMain *cMain::instance()
{
    return g_main;
}

void cMain::showLoaded()
{
    if (!m_loaded) {
        m_loaded = true;
        Form_Load();
    }
    show();
}

void cMain::setHalleName(const QString &name)
{
    HalleName->setText(name);
}

void cMain::SaveINISetting(const QString &file, const QString &section, const QString &key,
                           const QString &value)
{
    WriteINIValue(file, section, key, value);
}

QString cMain::GetINISetting(const QString &file, const QString &section, const QString &key,
                             const QVariant &defaultValue)
{
    return ReadINIValue(file, section, key, defaultValue);
}

bool cMain::mobileVisible() const
{
    return false;
}

void cMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutFrame();
}

void cMain::layoutFrame()
{
    const int W = width();
    const int H = height();
    backg->setGeometry(0, 0, W, H);
    Label26->setGeometry(0, 0, W, twips(1900));
    slideR->setGeometry(W - twips(735), 0, twips(735), H);
    RX->setGeometry(W - twips(480) - twips(300), twips(120), twips(480), twips(480));
    Down->setGeometry(RX->x() - twips(480) - twips(300), RX->y(), twips(480), twips(480));
    versinfo->setGeometry(Down->x() - twips(1200), twips(120), twips(1200), twips(400));
    pwd->setGeometry(versinfo->x(), twips(600), twips(1200), twips(400));
    InputM->resize(twips(20295), twips(9375));
    HalleName->setGeometry(twips(600), twips(200), W / 2, twips(600));
    tarveloName->setGeometry(twips(600), twips(900), W / 2, twips(400));
    tarveloStatus->setGeometry(twips(600), twips(1300), W / 2, twips(400));

    // Left: the record fields and the verdict; right: search, lists and the entrances.
    const int left = twips(600);
    const int right = std::max(W / 2, twips(9600));
    const int column = std::max(W - twips(735) - twips(300) - right, twips(3000));
    const int fieldX = left + twips(3000);
    const int fieldWidth =
        std::max(std::min(twips(5400), right - fieldX - twips(300)), twips(1500));
    for (int i = 1; i <= 11; ++i) {
        if (i == 11)
            continue;
        datarecord[i]->resize(i == 9 ? fieldWidth - twips(1200) : fieldWidth,
                              datarecord[i]->height());
        datarecord[i]->move(fieldX, datarecord[i]->y());
    }
    datarecord[11]->setGeometry(fieldX + fieldWidth - twips(1100), datarecord[9]->y(), twips(1100),
                                datarecord[9]->height());
    // The birth-name remark stands under its label, where the left column has room.
    Label50->setGeometry(left, datarecord[3]->y() + twips(340), fieldX - left - twips(60),
                         twips(300));
    const int belowFields = datarecord[10]->geometry().bottom() + twips(300);
    CheckIt->setGeometry(fieldX, belowFields, fieldWidth, twips(700));
    PicOK->setGeometry(left, belowFields + twips(900), twips(1200), twips(700));
    PicNo->setGeometry(left + twips(1300), belowFields + twips(900), twips(1200), twips(700));
    TextOK->setGeometry(left + twips(2700), belowFields + twips(900), right - left - twips(3000),
                        twips(900));
    TextNO->setGeometry(TextOK->geometry());
    meldung->setGeometry(left, belowFields + twips(1900), right - left - twips(300), twips(900));
    meldung2->setGeometry(left, belowFields + twips(2800), right - left - twips(300), twips(500));

    Label24->setGeometry(right, twips(2000), column, twips(400));
    suchen->setGeometry(right + column - twips(1600), twips(2400), twips(1600), twips(450));
    suchfeld->setGeometry(right, twips(2400), column - twips(1700), twips(450));
    GastNew->setGeometry(right, twips(3000), twips(2200), twips(450));
    Print1->setGeometry(right + twips(2300), twips(3000), twips(2600), twips(450));
    Print2->setGeometry(right + twips(5000), twips(3000), twips(2600), twips(450));
    Ergebnisse->setGeometry(right, twips(3600), column, twips(2000));
    lastfive->setGeometry(right, twips(3600), column, twips(2000));
    Label37->setGeometry(right, twips(5760), column, twips(2535));
    Pager->setGeometry(right + twips(120), twips(5800), column - twips(240), twips(400));
    StatusEinlass->setGeometry(right + twips(120), twips(6200), column - twips(240), twips(400));
    const int door = std::min(twips(1300), column / 6);
    for (int i = 0; i < 6; ++i) {
        const int x = right + twips(120) + i * door;
        PicZu[i]->setGeometry(x, twips(6650), door - twips(100), twips(600));
        PicAuf[i]->setGeometry(PicZu[i]->geometry());
        Gnr[i]->setGeometry(x, twips(7300), door - twips(100), twips(300));
        Ruf[i]->setGeometry(x, twips(7650), door - twips(100), twips(400));
    }
    for (int n = 0; n < 5; ++n)
        Pic[n]->setGeometry(left + n * twips(2400), H - twips(2100), twips(2200), twips(1700));
    LiveX1->setGeometry(right, twips(8400), std::min(column, twips(6000)), twips(4500));
    Mani1->setGeometry(right, twips(1950), column, twips(600));
    setuppic->setGeometry(std::max(W - twips(16000), 0), twips(1900),
                          std::min(twips(16000), W) - twips(735), H - twips(1900));
}
