#include "app/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/Volumes.h"

using namespace Qt::StringLiterals;

namespace {
template <typename T> T *named(T *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// A box that stores 0, 1 or 2 but that a click only ticks or unticks, as the staff know it: the
// greyed state is set by the settings, never by a click.
class StoredStateBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override
    {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

// Shows in `list` the drive whose folder holds `folder` (the longest match).
void selectDriveOf(QComboBox *list, const QString &folder)
{
    const QString wanted = platform::volumeOf(folder);
    const int index = list->findData(wanted);
    if (index >= 0)
        list->setCurrentIndex(index);
}

QComboBox *choiceList(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *box = named(new QComboBox(parent), name);
    box->addItems(items);
    return box;
}
} // namespace

SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"setuppic"_s);
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *columns = new QGridLayout(content);

    auto text = [content](const QString &name) { return named(new QLineEdit(content), name); };
    auto flag = [content](const QString &name, const QString &caption) {
        return named(new QCheckBox(caption, content), name);
    };

    // General.
    auto *general = new QGroupBox(u"Allgemein"_s, content);
    auto *g = new QFormLayout(general);
    Combo1 = choiceList(content, u"Combo1"_s, choices::startDelay());
    g->addRow(u"Startverzögerung in Sek beim Windows Start"_s, Combo1);
    NP = text(u"NP"_s);
    g->addRow(u" Firmenname auf Ausdruck"_s, NP);
    Dir1 = text(u"Dir1"_s);
    Drive2 = named(new QComboBox(content), u"Drive2"_s);
    g->addRow(u"Fingerprint-Laufwerk"_s, Drive2);
    g->addRow(u"Fingerprint-Ordner"_s, Dir1);
    Gpic = flag(u"Gpic"_s, u"Webcam aktiv"_s);
    g->addRow(Gpic);
    GpicP = text(u"GpicP"_s);
    Drive1 = named(new QComboBox(content), u"Drive1"_s);
    g->addRow(u"Foto-Laufwerk"_s, Drive1);
    g->addRow(u"Foto-Ordner"_s, GpicP);
    // Whoever changes a folder (the load, the staff), its drive list follows.
    connect(GpicP, &QLineEdit::textChanged, this,
            [this](const QString &folder) { selectDriveOf(Drive1, folder); });
    connect(Dir1, &QLineEdit::textChanged, this,
            [this](const QString &folder) { selectDriveOf(Drive2, folder); });
    kGA = flag(u"kGA"_s, u"kein Torvia Alarm"_s);
    g->addRow(kGA);
    KSound = choiceList(content, u"KSound"_s, choices::alertSounds());
    g->addRow(u"Klingelton"_s, KSound);
    DE = choiceList(content, u"DE"_s, choices::blockTimes());
    g->addRow(u"Doppelter Einlass"_s, DE);
    abj = choiceList(content, u"abj"_s, choices::minimumAges());
    abj->setPlaceholderText(u"-Auswahl-"_s);
    abj->setCurrentIndex(-1);
    g->addRow(u"Mindestalter"_s, abj);
    DC = flag(u"DC"_s, u"Aktiviert"_s);
    g->addRow(u"nach erfolgreicher Spieler Suche"_s, DC);
    NDFP = flag(u"NDFP"_s, u"Alias/Geb.Ort, Geb.Name ausblenden"_s);
    NDAD = flag(u"NDAD"_s, u"Adresse nicht anzeigen"_s);
    NDV = flag(u"NDV"_s, u"Vorlieben ausblenden"_s);
    g->addRow(NDFP);
    g->addRow(NDAD);
    g->addRow(NDV);
    columns->addWidget(general, 0, 0);

    // Server-managed boxes and the exclusion query.
    auto *server = new QGroupBox(u"Vorgaben der Zentrale"_s, content);
    auto *s = new QFormLayout(server);
    OASISaktiv = flag(u"OASISaktiv"_s, u"OASIS Abfragen aktiv"_s);
    s->addRow(OASISaktiv);
    OASISUser = text(u"OASISUser"_s);
    s->addRow(u"Benutzer"_s, OASISUser);
    OASISpwd = text(u"OASISpwd"_s);
    OASISpwd->setEchoMode(QLineEdit::Password);
    s->addRow(u"Passwort"_s, OASISpwd);
    OASISUserNr = text(u"OASISUserNr"_s);
    s->addRow(u"Benutzernummer"_s, OASISUserNr);
    OASISSite = text(u"OASISSite"_s);
    s->addRow(u"Adresse"_s, OASISSite);
    // Not stored: shows the register's site at full size while the station is set up.
    OASISTests = flag(u"OASISTests"_s, u"OASIS Web Testmodus"_s);
    s->addRow(OASISTests);
    Check2 = flag(u"Check2"_s, u"mit Windows starten"_s);
    Check3 = flag(u"Check3"_s, u"automatisch minimieren"_s);
    nomin = flag(u"nomin"_s, u"minimieren verbieten"_s);
    winblock = flag(u"winblock"_s, u"Windows blockieren (Win7)"_s);
    noclose = flag(u"noclose"_s, u"beenden verbieten "_s);
    K2 = flag(u"K2"_s, u"Klingelton erst beim 2.Mal"_s);
    lfive = flag(u"lfive"_s, u"letzte 5 Einlässe anzeigen"_s);
    lB = flag(u"lB"_s, u"letzter Besuch anzeigen"_s);
    for (QCheckBox *box : {Check2, Check3, nomin, winblock, noclose, K2, lfive, lB})
        s->addRow(box);
    pwdn1 = text(u"pwdn1"_s);
    pwdn1->hide();
    columns->addWidget(server, 0, 1);

    // Camera, relays, fingerprint.
    auto *devices = new QGroupBox(u"Geräte"_s, content);
    auto *d = new QFormLayout(devices);
    CGaktiv = flag(u"CGaktiv"_s, u"Videobild aktivieren"_s);
    Command5 = named(new QPushButton(u"Download ActiveX"_s, content), u"Command5"_s);
    auto *cameraRow = new QHBoxLayout;
    cameraRow->addWidget(CGaktiv);
    cameraRow->addStretch();
    cameraRow->addWidget(Command5);
    d->addRow(cameraRow);
    CGIP = text(u"CGIP"_s);
    CGP1 = text(u"CGP1"_s);
    CGP2 = text(u"CGP2"_s);
    CGP3 = text(u"CGP3"_s);
    CGCam = text(u"CGCam"_s);
    CGUser = text(u"CGUser"_s);
    CGpwd = text(u"CGpwd"_s);
    d->addRow(u"Kamera-Adresse"_s, CGIP);
    d->addRow(u"Port 1"_s, CGP1);
    d->addRow(u"Port 2"_s, CGP2);
    d->addRow(u"Port 3"_s, CGP3);
    d->addRow(u"Kanal"_s, CGCam);
    d->addRow(u"Benutzer"_s, CGUser);
    d->addRow(u"Passwort"_s, CGpwd);
    RIP0 = text(u"RIP0"_s);
    RIP1 = text(u"RIP1"_s);
    RIP = text(u"RIP"_s);
    RP = text(u"RP"_s);
    R1sec = text(u"R1sec"_s);
    d->addRow(u"Relais-Adresse 1. Stelle"_s, RIP0);
    d->addRow(u"Relais-Adresse 2. Stelle"_s, RIP1);
    d->addRow(u"Relais-Adresse 3. Stelle"_s, RIP);
    d->addRow(u"Relais-Port"_s, RP);
    d->addRow(u"Relais-Impuls in Sek"_s, R1sec);
    FPaktiv = flag(u"FPaktiv"_s, u"Fingerprinter Scanner erkannt und aktiv"_s);
    FPC = flag(u"FPC"_s, u"Center Erkennung aktivieren"_s);
    FPD = flag(u"FPD"_s, u"Doppelte Finger"_s);
    FPQ = choiceList(content, u"FPQ"_s, choices::fingerQuality());
    d->addRow(FPaktiv);
    d->addRow(FPC);
    d->addRow(FPD);
    d->addRow(u"Fingerprint-Qualität"_s, FPQ);
    columns->addWidget(devices, 0, 2);

    // Entrances: one row per station, 0 the counter.
    auto *entrances = new QGroupBox(u"Eingänge"_s, content);
    auto *e = new QGridLayout(entrances);
    const QStringList heads{u"Nr"_s,     u"Eingang"_s, u"Relais"_s, u"Scanner"_s,
                            u"Sperre"_s, u"Tür"_s,     u"Kamera"_s};
    for (int c = 0; c < heads.size(); ++c)
        e->addWidget(new QLabel(heads.at(c), content), 0, c);
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        e->addWidget(new QLabel(n, content), i + 1, 0);
        GI[i] = named<QCheckBox>(new StoredStateBox(gateInputCaption(i), content), u"GI"_s + n);
        GI[i]->setTristate(true);
        GIP[i] = text(u"GIP"_s + n);
        FPSN[i] = named(new QComboBox(content), u"FPSN"_s + n);
        Sa[i] = flag(u"Sa"_s + n, u"automatisch nach Sperrung suchen"_s);
        R1a[i] = flag(u"R1a"_s + n, i == 0 ? u"Relais Gate/Tür aktiv"_s : n);
        Cam[i] = text(u"Cam"_s + n);
        e->addWidget(GI[i], i + 1, 1);
        e->addWidget(GIP[i], i + 1, 2);
        e->addWidget(FPSN[i], i + 1, 3);
        e->addWidget(Sa[i], i + 1, 4);
        e->addWidget(R1a[i], i + 1, 5);
        e->addWidget(Cam[i], i + 1, 6);
    }
    for (int k = 0; k < 5; ++k) {
        LCD[k] = choiceList(content, u"LCD"_s + QString::number(k), choices::displayPorts());
        e->addWidget(new QLabel(u"Display "_s + QString::number(k + 1), content), 8 + k, 0);
        e->addWidget(LCD[k], 8 + k, 1, 1, 2);
    }
    for (int n = 0; n < 4; ++n) {
        GIS[n] = named<QCheckBox>(
            new StoredStateBox(u"bei Klingel öffnen "_s + QString::number(n), content),
            u"GIS"_s + QString::number(n));
        GIS[n]->setTristate(true);
        e->addWidget(GIS[n], 8 + n, 4, 1, 3);
    }
    overwsave = named(new QPushButton(u"alles speichern"_s, content), u"overwsave"_s);
    overwsave->setEnabled(false);
    Restart = named(new QPushButton(u"Restart"_s, content), u"Restart"_s);
    Restart->hide();
    e->addWidget(overwsave, 14, 0, 1, 3);
    e->addWidget(Restart, 14, 3, 1, 3);
    Command2 = named(new QPushButton(u">"_s, content), u"Command2"_s);
    Command2->setToolTip(u"Klingelton abspielen"_s);
    g->addRow(u"Klingelton testen"_s, Command2);
    Command1 = named(new QPushButton(u"Station abmelden"_s, content), u"Command1"_s);
    ende = named(new QPushButton(u"Filial - Programm beenden"_s, content), u"ende"_s);
    setend = named(new QPushButton(u"Einstellungen schließen"_s, content), u"setend"_s);
    e->addWidget(Command1, 15, 0, 1, 3);
    e->addWidget(ende, 15, 3, 1, 3);
    e->addWidget(setend, 16, 0, 1, 6);
    columns->addWidget(entrances, 1, 0, 1, 3);
    refreshDriveLists();

    // One signal for every edit, so that the settings the logic reads are taken from the page
    // in one place.
    for (QCheckBox *box : findChildren<QCheckBox *>())
        connect(box, &QCheckBox::stateChanged, this, &SettingsPage::edited);
    for (QComboBox *box : findChildren<QComboBox *>())
        connect(box, &QComboBox::currentIndexChanged, this, &SettingsPage::edited);
    for (QLineEdit *box : findChildren<QLineEdit *>())
        connect(box, &QLineEdit::textChanged, this, &SettingsPage::edited);
}

QString SettingsPage::gateInputCaption(int i)
{
    return i == 0 ? u"Gate Input"_s : u"Gate "_s + QString::number(i) + u" Input"_s;
}

void SettingsPage::showEvent(QShowEvent *event)
{
    refreshDriveLists();
    QWidget::showEvent(event);
}

void SettingsPage::refreshDriveLists()
{
    const QList<platform::Volume> volumes = platform::mountedVolumes();
    for (QComboBox *list : {Drive1, Drive2}) {
        list->clear();
        for (const platform::Volume &volume : volumes)
            list->addItem(volume.caption, volume.folder);
    }
    selectDriveOf(Drive1, GpicP->text());
    selectDriveOf(Drive2, Dir1->text());
}

bool SettingsPage::applySetting(const SettingEntry &entry, const QString &text)
{
    QWidget *control = findChild<QWidget *>(entry.control.toString());
    if (!control)
        return false;
    switch (entry.kind) {
    case SettingKind::Flag:
        static_cast<QCheckBox *>(control)->setChecked(text == u"1"_s);
        return true;
    case SettingKind::LeadingOne:
        static_cast<QCheckBox *>(control)->setChecked(leadingNumberIsOne(text));
        return true;
    case SettingKind::Number: {
        const int value = settingNumber(text);
        if (value < 0 || value > 2)
            return false;
        static_cast<QCheckBox *>(control)->setCheckState(checkStateOf(value));
        return true;
    }
    case SettingKind::Index: {
        auto *list = static_cast<QComboBox *>(control);
        const int index = settingNumber(text);
        if (index < 0 || index >= list->count())
            return false;
        list->setCurrentIndex(index);
        return true;
    }
    case SettingKind::Text:
    case SettingKind::Credential:
        static_cast<QLineEdit *>(control)->setText(text);
        return true;
    case SettingKind::Folder: {
        const QString folder = QString(text).replace(u"%20"_s, u" "_s);
        static_cast<QLineEdit *>(control)->setText(folder);
        return true;
    }
    case SettingKind::SaveEnable:
        control->setEnabled(text == u"1"_s);
        return true;
    case SettingKind::Entrance:
        return false;
    }
    return false;
}

QString SettingsPage::savedText(const SettingEntry &entry) const
{
    if (entry.kind == SettingKind::Entrance)
        return entranceLine(entry.key.mid(1).toInt());
    const QWidget *control = findChild<QWidget *>(entry.control.toString());
    if (!control)
        return {};
    switch (entry.kind) {
    case SettingKind::Flag:
    case SettingKind::LeadingOne:
        return static_cast<const QCheckBox *>(control)->checkState() == Qt::Checked ? u"1"_s
                                                                                    : u"0"_s;
    case SettingKind::Number:
        return QString::number(valueOf(static_cast<const QCheckBox *>(control)->checkState()));
    case SettingKind::Index:
        return QString::number(static_cast<const QComboBox *>(control)->currentIndex());
    case SettingKind::Text:
    case SettingKind::Credential:
    case SettingKind::Folder:
        return static_cast<const QLineEdit *>(control)->text();
    case SettingKind::SaveEnable:
        return control->isEnabled() ? u"1"_s : u"0"_s;
    case SettingKind::Entrance:
        break;
    }
    return {};
}

QString SettingsPage::entranceLine(int i) const
{
    return formatEntranceLine(valueOf(GI[i]->checkState()), GIP[i]->text(), FPSN[i]->currentText(),
                              valueOf(Sa[i]->checkState()), valueOf(R1a[i]->checkState()),
                              Cam[i]->text());
}

StationSettings SettingsPage::stationSettings() const
{
    StationSettings s;
    s.check.minimumAgeIndex = abj->currentIndex();
    s.check.blockTimeIndex = DE->currentIndex();
    s.check.exclusionQueryOn = OASISaktiv->isChecked();
    s.check.keepLastFive = lfive->isChecked();
    s.check.fingerprintOn = FPaktiv->isChecked();
    for (std::size_t i = 0; i < R1a.size(); ++i)
        s.check.openDoor[i] = R1a[i]->checkState() == Qt::Checked;
    for (std::size_t k = 0; k < LCD.size(); ++k) {
        s.displayPorts[k] = LCD[k]->currentIndex();
        s.check.display[k] = s.displayPorts[k] > 0;
    }

    s.relay.firstOctet = RIP0->text();
    s.relay.secondOctet = RIP1->text();
    s.relay.thirdOctet = RIP->text();
    s.relay.port = RP->text();
    s.relay.pulseSeconds = R1sec->text();
    for (std::size_t i = 0; i < GIP.size(); ++i)
        s.relay.slotOctet[i] = GIP[i]->text();

    s.inputs.relay = s.relay;
    for (std::size_t i = 0; i < GI.size(); ++i)
        s.inputs.monitored[i] = GI[i]->checkState() == Qt::Checked;
    s.inputs.bellFromSecondRing = K2->isChecked();
    s.inputs.noTamperSound = kGA->isChecked();
    s.inputs.bellSound = KSound->currentIndex();
    for (std::size_t n = 0; n < s.inputs.openOnBell.size(); ++n)
        s.inputs.openOnBell[n] = GIS[n]->checkState() == Qt::Checked;

    s.exclusionQuery.site = OASISSite->text();
    s.exclusionQuery.user = OASISUser->text();
    s.exclusionQuery.userNr = OASISUserNr->text();
    s.exclusionQuery.password = OASISpwd->text();
    s.exclusionQuery.testMode = OASISTests->isChecked();

    s.stationName = NP->text();
    s.documentControl = DC->isChecked();
    s.showLastVisit = lB->isChecked();
    s.guestPhotos = Gpic->isChecked();
    s.photoFolder = GpicP->text();
    for (std::size_t i = 0; i < Sa.size(); ++i)
        s.autoCheck[i] = Sa[i]->checkState() == Qt::Checked;
    s.cameraOn = CGaktiv->isChecked();
    s.cameraShown = CGCam->text();
    for (std::size_t i = 0; i < Cam.size(); ++i)
        s.entranceCamera[i] = Cam[i]->text();
    s.noClose = noclose->isChecked();
    return s;
}
