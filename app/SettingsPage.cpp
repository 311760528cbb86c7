/*
 * Builds the station settings page as a tab widget of named controls and moves setting values
 * between those controls and text. Each control's object name is the key by which applySetting and
 * savedText find it through the SettingEntry control column, so a catalogue entry and its control
 * must agree in both name and widget type. applySetting writes a stored text into its control and
 * savedText reads it back. entranceLine joins one row of the entrance table, and stationSettings
 * gathers the current state into a StationSettings value. Every edit is relayed through the edited
 * signal, and the drive lists are rebuilt from the mounted volumes on construction and on each
 * show.
 */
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
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/SettingsFieldRules.h"
#include "platform/Volumes.h"

using namespace Qt::StringLiterals;

namespace {
// Sets the object name that findChild uses later and returns the widget with its own type, so the
// caller can keep it in a typed member.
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
    // Ticked goes to unticked, and both unticked and the greyed state go to ticked; the greyed
    // state is reached only through setCheckState.
    void nextCheckState() override
    {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

// Shows in `list` the drive whose folder holds `folder` (the longest match).
void selectDriveOf(QComboBox *list, const QString &folder)
{
    // The list items carry each volume's folder as data; when that folder is not in the list, the
    // current item stays as it was.
    const QString wanted = platform::volumeOf(folder);
    const int index = list->findData(wanted);
    if (index >= 0)
        list->setCurrentIndex(index);
}

QComboBox *choiceList(QWidget *parent, const QString &name, const QStringList &items)
{
    // Parented and named like every other control, so findChild and the edited connections reach
    // it.
    auto *box = named(new QComboBox(parent), name);
    box->addItems(items);
    return box;
}
} // namespace

SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"setuppic"_s);
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    tabs = named(new QTabWidget(this), u"tabs"_s);
    // Stretch 1 gives the tabs the height that the button row leaves.
    outer->addWidget(tabs, 1);

    // Every control is made in the order the Tab key visits it: tab by tab, top to bottom.
    auto newTab = [this](const QString &caption) {
        auto *page = new QWidget(tabs);
        tabs->addTab(page, caption);
        return page;
    };
    auto group = [](QWidget *tab, const QString &caption) { return new QGroupBox(caption, tab); };
    auto text = [](QWidget *in, const QString &name) { return named(new QLineEdit(in), name); };
    auto flag = [](QWidget *in, const QString &name, const QString &caption) {
        return named(new QCheckBox(caption, in), name);
    };

    // Station und Server: the start, the company name, the photos and what the central server
    // manages (read-only here).
    QWidget *station = newTab(u"Station und Server"_s);
    auto *stationColumns = new QHBoxLayout(station);
    auto *general = group(station, u"Station"_s);
    auto *g = new QFormLayout(general);
    // Its index is what the catalogue stores under "wait" and what startDelaySeconds turns into
    // seconds.
    Combo1 = choiceList(general, u"Combo1"_s, choices::startDelay());
    g->addRow(u"Startverzögerung in Sek beim Windows Start"_s, Combo1);
    NP = text(general, u"NP"_s);
    g->addRow(u"Firmenname auf Ausdruck"_s, NP);
    Gpic = flag(general, u"Gpic"_s, u"Webcam aktiv"_s);
    g->addRow(Gpic);
    Drive1 = named(new QComboBox(general), u"Drive1"_s);
    g->addRow(u"Foto-Laufwerk"_s, Drive1);
    GpicP = text(general, u"GpicP"_s);
    g->addRow(u"Foto-Ordner"_s, GpicP);
    stationColumns->addWidget(general, 3, Qt::AlignTop);
    auto *server = group(station, u"Vorgaben der Zentrale"_s);
    auto *s = new QVBoxLayout(server);
    Check2 = flag(server, u"Check2"_s, u"mit Windows starten"_s);
    Check3 = flag(server, u"Check3"_s, u"automatisch minimieren"_s);
    nomin = flag(server, u"nomin"_s, u"minimieren verbieten"_s);
    winblock = flag(server, u"winblock"_s, u"Windows blockieren (Win7)"_s);
    noclose = flag(server, u"noclose"_s, u"beenden verbieten "_s);
    for (QCheckBox *box : {Check2, Check3, nomin, winblock, noclose})
        s->addWidget(box);
    stationColumns->addWidget(server, 2, Qt::AlignTop);
    pwdn1 = text(station, u"pwdn1"_s);
    // Hidden but still a child line edit: it holds the catalogue's "pass" credential, so it loads
    // and saves with the rest, and its changes still emit edited.
    pwdn1->hide();

    // Prüfung: age, repeated entry, what the check screen shows.
    QWidget *check = newTab(u"Prüfung"_s);
    auto *checkColumns = new QHBoxLayout(check);
    auto *rules = group(check, u"Einlass"_s);
    auto *r = new QFormLayout(rules);
    abj = choiceList(rules, u"abj"_s, choices::minimumAges());
    abj->setPlaceholderText(u"-Auswahl-"_s);
    // With index -1 the list shows its placeholder until a stored index is applied; until then
    // stationSettings reports -1 and savedText writes "-1".
    abj->setCurrentIndex(-1);
    r->addRow(u"Mindestalter"_s, abj);
    DE = choiceList(rules, u"DE"_s, choices::blockTimes());
    r->addRow(u"Doppelter Einlass"_s, DE);
    DC = flag(rules, u"DC"_s, u"Aktiviert"_s);
    r->addRow(u"nach erfolgreicher Spieler Suche"_s, DC);
    checkColumns->addWidget(rules, 3, Qt::AlignTop);
    auto *shown = group(check, u"Anzeige"_s);
    auto *sh = new QVBoxLayout(shown);
    NDFP = flag(shown, u"NDFP"_s, u"Alias/Geb.Ort, Geb.Name ausblenden"_s);
    NDAD = flag(shown, u"NDAD"_s, u"Adresse nicht anzeigen"_s);
    NDV = flag(shown, u"NDV"_s, u"Vorlieben ausblenden"_s);
    lfive = flag(shown, u"lfive"_s, u"letzte 5 Einlässe anzeigen"_s);
    lB = flag(shown, u"lB"_s, u"letzter Besuch anzeigen"_s);
    for (QCheckBox *box : {NDFP, NDAD, NDV, lfive, lB})
        sh->addWidget(box);
    checkColumns->addWidget(shown, 2, Qt::AlignTop);

    // Einlässe und Türen: the relay box, the bell, one row per entrance (0 the counter).
    QWidget *doors = newTab(u"Einlässe und Türen"_s);
    auto *doorRows = new QVBoxLayout(doors);
    auto *doorTop = new QHBoxLayout;
    doorRows->addLayout(doorTop);
    auto *relay = group(doors, u"Relaisbox"_s);
    auto *rl = new QFormLayout(relay);
    RIP0 = text(relay, u"RIP0"_s);
    RIP1 = text(relay, u"RIP1"_s);
    RIP = text(relay, u"RIP"_s);
    RP = text(relay, u"RP"_s);
    R1sec = text(relay, u"R1sec"_s);
    rl->addRow(u"Relais-Adresse 1. Stelle"_s, RIP0);
    rl->addRow(u"Relais-Adresse 2. Stelle"_s, RIP1);
    rl->addRow(u"Relais-Adresse 3. Stelle"_s, RIP);
    rl->addRow(u"Relais-Port"_s, RP);
    rl->addRow(u"Relais-Impuls in Sek"_s, R1sec);
    doorTop->addWidget(relay, 1, Qt::AlignTop);
    auto *bell = group(doors, u"Klingel"_s);
    auto *b = new QGridLayout(bell);
    KSound = choiceList(bell, u"KSound"_s, choices::alertSounds());
    b->addWidget(new QLabel(u"Klingelton"_s, bell), 0, 0);
    b->addWidget(KSound, 0, 1);
    Command2 = named(new QPushButton(u">"_s, bell), u"Command2"_s);
    Command2->setToolTip(u"Klingelton abspielen"_s);
    b->addWidget(Command2, 0, 2);
    K2 = flag(bell, u"K2"_s, u"Klingelton erst beim 2.Mal"_s);
    b->addWidget(K2, 1, 0, 1, 3);
    kGA = flag(bell, u"kGA"_s, u"kein Torvia Alarm"_s);
    b->addWidget(kGA, 2, 0, 1, 3);
    for (int n = 0; n < 4; ++n) {
        // Four tristate boxes, so a stored 2 can show greyed, laid out two per row: GIS0 at row 3
        // column 0, GIS1 at row 3 columns 1 to 2, and GIS2 and GIS3 likewise in row 4.
        GIS[n] = named<QCheckBox>(
            new StoredStateBox(u"bei Klingel öffnen "_s + QString::number(n), bell),
            u"GIS"_s + QString::number(n));
        GIS[n]->setTristate(true);
        b->addWidget(GIS[n], 3 + n / 2, n % 2 == 0 ? 0 : 1, 1, n % 2 == 0 ? 1 : 2);
    }
    doorTop->addWidget(bell, 1, Qt::AlignTop);
    auto *entrances = group(doors, u"Eingänge"_s);
    auto *e = new QGridLayout(entrances);
    const QStringList heads{u"Nr"_s,     u"Eingang"_s, u"Relais"_s, u"Scanner"_s,
                            u"Sperre"_s, u"Tür"_s,     u"Kamera"_s};
    for (int c = 0; c < heads.size(); ++c)
        e->addWidget(new QLabel(heads.at(c), entrances), 0, c);
    // Rows 1 to 6 hold entrances 0 to 5, one column per head above; each member array is indexed
    // by the entrance number, which entranceLine and stationSettings rely on.
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        e->addWidget(new QLabel(n, entrances), i + 1, 0);
        GI[i] = named<QCheckBox>(new StoredStateBox(gateInputCaption(i), entrances), u"GI"_s + n);
        // GI is tristate like GIS, so the stored value 2 can show; Sa and R1a are plain two-state
        // boxes.
        GI[i]->setTristate(true);
        GIP[i] = text(entrances, u"GIP"_s + n);
        GIP[i]->setMaximumWidth(70);
        FPSN[i] = named(new QComboBox(entrances), u"FPSN"_s + n);
        Sa[i] = flag(entrances, u"Sa"_s + n, u"automatisch nach Sperrung suchen"_s);
        // Only entrance 0 gets a caption on its door box; the others show just their number.
        R1a[i] = flag(entrances, u"R1a"_s + n, i == 0 ? u"Relais Gate/Tür aktiv"_s : n);
        Cam[i] = text(entrances, u"Cam"_s + n);
        Cam[i]->setMaximumWidth(60);
        e->addWidget(GI[i], i + 1, 1);
        e->addWidget(GIP[i], i + 1, 2);
        e->addWidget(FPSN[i], i + 1, 3);
        e->addWidget(Sa[i], i + 1, 4);
        e->addWidget(R1a[i], i + 1, 5);
        e->addWidget(Cam[i], i + 1, 6);
    }
    doorRows->addWidget(entrances);
    doorRows->addStretch();

    // Kamera und Displays.
    QWidget *cameraTab = newTab(u"Kamera und Displays"_s);
    auto *cameraColumns = new QHBoxLayout(cameraTab);
    auto *camera = group(cameraTab, u"Netzwerkkamera"_s);
    auto *d = new QFormLayout(camera);
    CGaktiv = flag(camera, u"CGaktiv"_s, u"Videobild aktivieren"_s);
    Command5 = named(new QPushButton(u"Download ActiveX"_s, camera), u"Command5"_s);
    auto *cameraRow = new QHBoxLayout;
    cameraRow->addWidget(CGaktiv);
    cameraRow->addStretch();
    cameraRow->addWidget(Command5);
    // The viewer component it downloads exists only for Windows.
#ifndef Q_OS_WIN
    Command5->hide();
#endif
    d->addRow(cameraRow);
    CGIP = text(camera, u"CGIP"_s);
    CGP1 = text(camera, u"CGP1"_s);
    CGP2 = text(camera, u"CGP2"_s);
    CGP3 = text(camera, u"CGP3"_s);
    CGCam = text(camera, u"CGCam"_s);
    CGUser = text(camera, u"CGUser"_s);
    CGpwd = text(camera, u"CGpwd"_s);
    d->addRow(u"Kamera-Adresse"_s, CGIP);
    d->addRow(u"Port 1"_s, CGP1);
    d->addRow(u"Port 2"_s, CGP2);
    d->addRow(u"Port 3"_s, CGP3);
    d->addRow(u"Kanal"_s, CGCam);
    d->addRow(u"Benutzer"_s, CGUser);
    d->addRow(u"Passwort"_s, CGpwd);
    cameraColumns->addWidget(camera, 3, Qt::AlignTop);
    auto *displays = group(cameraTab, u"Displays"_s);
    auto *dl = new QFormLayout(displays);
    // LCD0 to LCD4 are labelled Display 1 to 5 and share the ten-item port list.
    for (int k = 0; k < 5; ++k) {
        LCD[k] = choiceList(displays, u"LCD"_s + QString::number(k), choices::displayPorts());
        dl->addRow(u"Display "_s + QString::number(k + 1), LCD[k]);
    }
    cameraColumns->addWidget(displays, 2, Qt::AlignTop);

    // Fingerprint.
    QWidget *fingerTab = newTab(u"Fingerprint"_s);
    auto *fingerColumns = new QVBoxLayout(fingerTab);
    auto *finger = group(fingerTab, u"Fingerprint"_s);
    auto *f = new QFormLayout(finger);
    FPaktiv = flag(finger, u"FPaktiv"_s, u"Fingerprinter Scanner erkannt und aktiv"_s);
    FPC = flag(finger, u"FPC"_s, u"Center Erkennung aktivieren"_s);
    FPD = flag(finger, u"FPD"_s, u"Doppelte Finger"_s);
    FPQ = choiceList(finger, u"FPQ"_s, choices::fingerQuality());
    f->addRow(FPaktiv);
    f->addRow(FPC);
    f->addRow(FPD);
    f->addRow(u"Fingerprint-Qualität"_s, FPQ);
    Drive2 = named(new QComboBox(finger), u"Drive2"_s);
    f->addRow(u"Fingerprint-Laufwerk"_s, Drive2);
    Dir1 = text(finger, u"Dir1"_s);
    f->addRow(u"Fingerprint-Ordner"_s, Dir1);
    fingerColumns->addWidget(finger);
    fingerColumns->addStretch();

    // Abfrage: the exclusion query, set by the central server.
    QWidget *queryTab = newTab(u"Abfrage"_s);
    auto *queryColumns = new QVBoxLayout(queryTab);
    auto *query = group(queryTab, u"Sperrdatei-Abfrage (Vorgaben der Zentrale)"_s);
    auto *q = new QFormLayout(query);
    OASISaktiv = flag(query, u"OASISaktiv"_s, u"OASIS Abfragen aktiv"_s);
    q->addRow(OASISaktiv);
    OASISUser = text(query, u"OASISUser"_s);
    q->addRow(u"Benutzer"_s, OASISUser);
    OASISpwd = text(query, u"OASISpwd"_s);
    OASISpwd->setEchoMode(QLineEdit::Password);
    q->addRow(u"Passwort"_s, OASISpwd);
    OASISUserNr = text(query, u"OASISUserNr"_s);
    q->addRow(u"Benutzernummer"_s, OASISUserNr);
    OASISSite = text(query, u"OASISSite"_s);
    q->addRow(u"Adresse"_s, OASISSite);
    // Not stored: shows the register's site at full size while the station is set up.
    OASISTests = flag(query, u"OASISTests"_s, u"OASIS Web Testmodus"_s);
    q->addRow(OASISTests);
    queryColumns->addWidget(query);
    queryColumns->addStretch();

    // Outside the tabs, always in view: save, sign-off, end and close.
    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    overwsave = named(new QPushButton(u"alles speichern"_s, this), u"overwsave"_s);
    // Stays disabled until applySetting meets the fset entry with the text "1".
    overwsave->setEnabled(false);
    Restart = named(new QPushButton(u"Restart"_s, this), u"Restart"_s);
    Restart->hide();
    Command1 = named(new QPushButton(u"Station abmelden"_s, this), u"Command1"_s);
    ende = named(new QPushButton(u"Filial - Programm beenden"_s, this), u"ende"_s);
    setend = named(new QPushButton(u"Einstellungen schließen"_s, this), u"setend"_s);
    for (QPushButton *button : {overwsave, Restart, Command1, ende})
        buttons->addWidget(button);
    // setend goes after the stretch, so it sits apart at the right end of the row.
    buttons->addStretch();
    buttons->addWidget(setend);

    // Whoever changes a folder (the load, the staff), its drive list follows.
    connect(GpicP, &QLineEdit::textChanged, this,
            [this](const QString &folder) { selectDriveOf(Drive1, folder); });
    connect(Dir1, &QLineEdit::textChanged, this,
            [this](const QString &folder) { selectDriveOf(Drive2, folder); });
    // This fill runs before the edited connections below exist, so it emits no edited signal;
    // later refills do, since clearing a list changes its current index.
    refreshDriveLists();

    // One signal for every edit, so that the settings the logic reads are taken from the page
    // in one place.
    for (QCheckBox *box : findChildren<QCheckBox *>())
        connect(box, &QCheckBox::stateChanged, this, &SettingsPage::edited);
    for (QComboBox *box : findChildren<QComboBox *>())
        connect(box, &QComboBox::currentIndexChanged, this, &SettingsPage::edited);
    for (QLineEdit *box : findChildren<QLineEdit *>())
        connect(box, &QLineEdit::textChanged, this, &SettingsPage::edited);

    // A new tab hands the keyboard to no control of its own: otherwise the first list on it
    // would take the focus, and the next turn of the wheel over it would change it unasked.
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
        if (isVisible())
            tabs->tabBar()->setFocus(Qt::OtherFocusReason);
    });
}

void SettingsPage::showControl(QWidget *control)
{
    // Switches to the tab whose page contains the control; a control outside every tab, such as a
    // button of the bottom row, leaves the current tab as it is and only takes the focus.
    for (int t = 0; t < tabs->count(); ++t) {
        if (tabs->widget(t)->isAncestorOf(control)) {
            tabs->setCurrentIndex(t);
            break;
        }
    }
    control->setFocus(Qt::OtherFocusReason);
}

QString SettingsPage::gateInputCaption(int i)
{
    // Entrance 0 reads "Gate Input" and entrance 3 reads "Gate 3 Input".
    return i == 0 ? u"Gate Input"_s : u"Gate "_s + QString::number(i) + u" Input"_s;
}

void SettingsPage::showEvent(QShowEvent *event)
{
    // The mounted volumes may differ from the last fill, so each show rebuilds both lists and
    // reselects by the folder texts.
    refreshDriveLists();
    QWidget::showEvent(event);
}

void SettingsPage::refreshDriveLists()
{
    const QList<platform::Volume> volumes = platform::mountedVolumes();
    for (QComboBox *list : {Drive1, Drive2}) {
        // After clear() the first drive added becomes current; the calls below then move to the
        // drive of GpicP and Dir1 where one matches.
        list->clear();
        // A folder setting holds only a station path: a drive without one cannot be offered.
        for (const platform::Volume &volume : volumes)
            if (isStationFolder(volume.folder))
                list->addItem(volume.caption, volume.folder);
    }
    selectDriveOf(Drive1, GpicP->text());
    selectDriveOf(Drive2, Dir1->text());
}

bool SettingsPage::applySetting(const SettingEntry &entry, const QString &text)
{
    // The entry's control column names the widget; a name with no child here makes the setting
    // unknown to the page, reported as false.
    QWidget *control = findChild<QWidget *>(entry.control.toString());
    if (!control)
        return false;
    // Each cast relies on the entry's kind matching the widget type the constructor made under
    // that name.
    switch (entry.kind) {
    case SettingKind::Flag:
        // Only the exact text "1" ticks the box; "1.0" or " 1" leave it unticked.
        static_cast<QCheckBox *>(control)->setChecked(text == u"1"_s);
        return true;
    case SettingKind::LeadingOne:
        static_cast<QCheckBox *>(control)->setChecked(leadingNumberIsOne(text));
        return true;
    case SettingKind::Number: {
        const int value = settingNumber(text);
        // Only 0, 1 and 2 are taken; for GS0 the text "3" returns false and leaves the box as it
        // was.
        if (value < 0 || value > 2)
            return false;
        static_cast<QCheckBox *>(control)->setCheckState(checkStateOf(value));
        return true;
    }
    case SettingKind::Index: {
        auto *list = static_cast<QComboBox *>(control);
        const int index = settingNumber(text);
        // The rounded leading number must name an existing item: for DE, with five items, "4"
        // selects the last one and "5" is refused.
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
        // Stored blanks are written "%20", while the box shows real blanks, so "c:\my%20pics"
        // appears as "c:\my pics".
        const QString folder = QString(text).replace(u"%20"_s, u" "_s);
        static_cast<QLineEdit *>(control)->setText(folder);
        return true;
    }
    case SettingKind::SaveEnable:
        // The stored flag enables or disables the control itself rather than ticking anything.
        control->setEnabled(text == u"1"_s);
        return true;
    case SettingKind::Entrance:
        // Entrance lines are not applied here; the caller gets false.
        return false;
    }
    return false;
}

QString SettingsPage::savedText(const SettingEntry &entry) const
{
    // The key names the entrance: "G3" drops its first character and gives entrance 3, whose row
    // is then joined by entranceLine.
    if (entry.kind == SettingKind::Entrance)
        return entranceLine(entry.key.mid(1).toInt());
    const QWidget *control = findChild<QWidget *>(entry.control.toString());
    if (!control)
        return {};
    switch (entry.kind) {
    case SettingKind::Flag:
    case SettingKind::LeadingOne:
        // A greyed flag box saves as "0", like an unticked one.
        return static_cast<const QCheckBox *>(control)->checkState() == Qt::Checked ? u"1"_s
                                                                                    : u"0"_s;
    case SettingKind::Number:
        return QString::number(valueOf(static_cast<const QCheckBox *>(control)->checkState()));
    case SettingKind::Index:
        return QString::number(static_cast<const QComboBox *>(control)->currentIndex());
    case SettingKind::Text:
    case SettingKind::Credential:
    case SettingKind::Folder:
        // Folder text is returned as shown, with real blanks rather than "%20".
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
    // Joins one table row in field order: the tristate input, the relay octet, the scanner's
    // visible text, the Sa and R1a states and the raw camera text. No field may contain '-', the
    // separator.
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
        // Index 0 is "No LCD", so any higher index marks display k as in use.
        s.check.display[k] = s.displayPorts[k] > 0;
    }

    s.relay.firstOctet = RIP0->text();
    s.relay.secondOctet = RIP1->text();
    s.relay.thirdOctet = RIP->text();
    s.relay.port = RP->text();
    s.relay.pulseSeconds = R1sec->text();
    for (std::size_t i = 0; i < GIP.size(); ++i)
        s.relay.slotOctet[i] = GIP[i]->text();

    // Copied after every relay field is filled, so the inputs see the complete relay address and
    // port.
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
    // The camera channel and the per-entrance cameras pass on as typed text, with no range check
    // here.
    s.cameraShown = CGCam->text();
    for (std::size_t i = 0; i < Cam.size(); ++i)
        s.entranceCamera[i] = Cam[i]->text();
    s.noClose = noclose->isChecked();
    return s;
}
