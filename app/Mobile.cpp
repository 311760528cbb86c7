/*
 * The touch terminal's window: one full-screen, frameless window with an on-screen keyboard, a
 * search field, a hit list, the guest's fields and photo, the verdict pictures, door buttons and a
 * panel for choosing the photo folder. It never searches or checks by itself. Taps are handed to
 * the TouchHost, and the host writes its answers back through the show, set and hide methods. All
 * controls are made in the constructor and placed only by layoutControls, from the screen size and
 * touchTargetHeight. Layout runs again on every resize and every change of the notices. After each
 * search, Timer1 takes one look at whether the host now shows a hit list.
 */
#include "app/Mobile.h"

#include "app/HitListFill.h"
#include "app/NoticeBox.h"
#include "app/ProgramEnd.h"
#include "app/SettingsFieldRules.h"
#include "app/VerdictBackdrop.h"
#include "app/iniDateien.h"
#include "app/twips.h"
#include "platform/MessageBoxes.h"
#include "platform/WinPath.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtMath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Also serves as a marker. While suchfeld holds exactly this text, the first key, tap or Backspace
// clears it before anything is typed.
const QString Prompt = u"Bitte Suchtext eingeben."_s;
const QString SeveralHitsNotice = u"Es wurden mehrere Spieler gefunden"_s;
const QString PlainMeldungStyle = u"font-size:18px;font-weight:bold;color:#1d3557;"_s;
const QString DefaultTextOK =
    u"Der Spieler ist nicht in der Sperr-Datenbank gefunden worden und darf am Spiel teilnehmen."_s;
const QString DefaultTextNO = u"Der Spieler ist gesperrt ! Er darf nicht am Spiel teilnehmen."_s;
// The search runs to its end inside the click; the notice looks at its outcome right after.
constexpr int NoticeTickMs = 200;
// Pixels between the screen edge and the controls, and between control groups.
constexpr int Margin = 10;
// Pixels between neighbouring keys, and between the keys and the edge of Tpic.
constexpr int KeyGap = 6;

// The letter keys in their index order: Ü, A to Z, Ö, Ä.
QString alphaCaption(int index)
{
    // Index 0 is Ü, 27 is Ö and 28 is Ä. The indices in between are A to Z, so 1 gives A and 26
    // gives Z.
    if (index == 0)
        return u"Ü"_s;
    if (index == 27)
        return u"Ö"_s;
    if (index == 28)
        return u"Ä"_s;
    return QString(QChar(u'A' + index - 1));
}

// The key of a letter: its index in cmdAlpha.
int alphaIndex(QChar letter)
{
    if (letter == u'Ü')
        return 0;
    if (letter == u'Ö')
        return 27;
    if (letter == u'Ä')
        return 28;
    // This is the inverse of alphaCaption for capital letters, e.g. 'Q' gives 'Q' - 'A' + 1 = 17.
    // It is fed only the capitals of the rows in layoutControls.
    return letter.unicode() - u'A' + 1;
}

QPushButton *key(QWidget *parent, const QString &name, const QString &caption)
{
    // No geometry is set here: layoutControls places every key.
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // The search text keeps the focus while the keys are pressed.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel *label(QWidget *parent, const QString &name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Works on paths written with backslashes. "c:\games\photos" gives "c:\games", and "c:\games"
// gives "c:\". With no backslash, or one in the first place, the result is empty. "c:\" gives
// itself, which listFolder uses to leave out "..".
QString parentFolder(const QString &folder)
{
    const qsizetype cut = folder.lastIndexOf(u'\\');
    if (cut <= 0)
        return {};
    // "c:\x" goes up to the drive itself, written "c:\".
    return cut == 2 && folder.at(1) == u':' ? folder.left(3) : folder.left(cut);
}
} // namespace

// Children of Tpic and Picture1 are placed inside those frames. Everything else is placed in this
// window. Controls that belong to a later step of a check start hidden.
Mobile::Mobile(TouchHost &host)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_host(host)
{
    setObjectName(u"Mobile"_s);
    // The window guard leaves every window with the program's name in its title alone.
    setWindowTitle(u"TARVELO-Spielerschutz Touch"_s);
    setStyleSheet(u"Mobile { background: #f1f4f8; }"
                  u"QPushButton { font-size: 22px; font-weight: bold; border-radius: 6px;"
                  u" background: #dfe7ef; border: 1px solid #8aa1b8; }"
                  u"QPushButton:pressed { background: #a8c0d8; }"_s);

    Piclogo = label(this, u"Piclogo"_s, u"TARVELO"_s);
    Piclogo->setStyleSheet(u"background:#1d3557;color:white;font-size:24px;font-weight:bold;"
                           u"padding-left:12px;"_s);
    // Double-clicking the logo band opens the station panel (see eventFilter).
    Piclogo->installEventFilter(this);
    tarveloName = label(this, u"tarveloName"_s);
    tarveloName->setStyleSheet(u"font-size:18px;font-weight:bold;"_s);
    tarveloStatus = label(this, u"tarveloStatus"_s);
    tarveloStatus->setStyleSheet(u"font-size:14px;"_s);
    RX = key(this, u"RX"_s, u"X"_s);
    RX->setFocusPolicy(Qt::NoFocus); // a tap ends the terminal, a key never does
    connect(RX, &QPushButton::clicked, this, &Mobile::RX_Click);

    Ergebnisse = new QListWidget(this);
    Ergebnisse->setObjectName(u"Ergebnisse"_s);
    Ergebnisse->setStyleSheet(u"QListWidget { font-size: 18px; }"
                              u"QListWidget::item { min-height: 40px; }"
                              u"QScrollBar:vertical { width: 40px; }"_s);
    Ergebnisse->hide();
    // A tap on a line never takes the keyboard away from the search field.
    Ergebnisse->setFocusPolicy(Qt::NoFocus);
    connect(Ergebnisse, &QListWidget::itemClicked, this, &Mobile::Ergebnisse_Click);
    CheckIt = key(this, u"CheckIt"_s, u"Abfrage starten"_s);
    CheckIt->setStyleSheet(u"background:#2a9d8f;color:white;"_s);
    CheckIt->hide();
    connect(CheckIt, &QPushButton::clicked, this, &Mobile::CheckIt_Click);
    meldung2 = label(this, u"meldung2"_s);
    meldung2->setWordWrap(true);
    meldung2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    meldung2->setContentsMargins(8, 4, 8, 4); // the band's edge, counted in the wrap width
    // A tap on the notice band asks the host to show every notice, not just the lines that fit.
    onNoticeBoxClick(meldung2, [this] { m_host.showAllNotices(); });
    meldung2->hide();
    meldung = label(this, u"meldung"_s);
    meldung->setWordWrap(true);
    meldung->setStyleSheet(PlainMeldungStyle);
    suchfeld = new QLineEdit(Prompt, this);
    suchfeld->setObjectName(u"suchfeld"_s);
    suchfeld->setStyleSheet(u"font-size:26px;"_s);
    // Stays disabled until the host calls enableSearch.
    suchfeld->setEnabled(false);
    // A real keyboard types here too: the first key or tap takes the prompt away.
    suchfeld->installEventFilter(this);
    // Typing by hand means the guest shown no longer matches the text, so Enter goes back to
    // searching.
    connect(suchfeld, &QLineEdit::textEdited, this, [this] { m_checkOnEnter = false; });
    suchen = key(this, u"suchen"_s, u"Suchen"_s);
    connect(suchen, &QPushButton::clicked, this, &Mobile::suchen_Click);

    Tpic = new QFrame(this);
    Tpic->setObjectName(u"Tpic"_s);
    Tpic->setStyleSheet(u"QFrame#Tpic { background: #c9d6e3; border-radius: 8px; }"_s);
    // Each key passes its index to cmdAlpha_Click. The caption comes from that same index, so
    // alphaIndex can find the key of a letter again.
    for (int i = 0; i < 29; ++i) {
        cmdAlpha[i] = key(Tpic, u"cmdAlpha"_s + QString::number(i), alphaCaption(i));
        connect(cmdAlpha[i], &QPushButton::clicked, this, [this, i] { cmdAlpha_Click(i); });
    }
    for (int i = 0; i < 10; ++i) {
        cmdNumeric[i] = key(Tpic, u"cmdNumeric"_s + QString::number(i), QString::number(i));
        connect(cmdNumeric[i], &QPushButton::clicked, this, [this, i] { cmdNumeric_Click(i); });
    }
    cmdSpace = key(Tpic, u"cmdSpace"_s, u"Leertaste"_s);
    connect(cmdSpace, &QPushButton::clicked, this, &Mobile::cmdSpace_Click);
    cmdDot = key(Tpic, u"cmdDot"_s, u"."_s);
    connect(cmdDot, &QPushButton::clicked, this, &Mobile::cmdDot_Click);
    cmdBackSpace = key(Tpic, u"cmdBackSpace"_s, u"\u2190"_s);
    connect(cmdBackSpace, &QPushButton::clicked, this, &Mobile::cmdBackSpace_Click);

    // Only slots 1, 2, 5 and 6 of datarecord and datarecordLabel are made, and only those are used
    // in this window. The empty captions fill the other slots of the list.
    const QStringList captions{{}, u"Familienname"_s, u"Vorname/n"_s, {},
                               {}, u"Geburtsdatum"_s, u"Geburtsort"_s};
    for (int i : {1, 2, 5, 6}) {
        datarecordLabel[i] = label(this, u"datarecordLabel"_s + QString::number(i), captions.at(i));
        datarecordLabel[i]->setStyleSheet(u"font-size:16px;"_s);
        datarecord[i] = new QLineEdit(this);
        datarecord[i]->setObjectName(u"datarecord"_s + QString::number(i));
        // The host fills these fields: the staff only read them.
        datarecord[i]->setReadOnly(true);
        datarecord[i]->setFocusPolicy(Qt::NoFocus);
        datarecord[i]->setStyleSheet(u"font-size:18px;"_s);
    }
    GBild = label(this, u"GBild"_s);
    GBild->setScaledContents(true);
    GBild->setFrameShape(QFrame::Box);
    GBild->hide();

    PicOK = label(this, u"PicOK"_s, u"\u2714"_s);
    PicOK->setAlignment(Qt::AlignCenter);
    PicOK->setStyleSheet(u"background:#1a7f37;color:white;font-size:44px;border-radius:8px;"_s);
    PicOK->hide();
    PicNo = label(this, u"PicNo"_s, u"\u2716"_s);
    PicNo->setAlignment(Qt::AlignCenter);
    PicNo->setStyleSheet(u"background:#c0392b;color:white;font-size:44px;border-radius:8px;"_s);
    PicNo->hide();
    TextOK = label(this, u"TextOK"_s, DefaultTextOK);
    TextOK->setWordWrap(true);
    TextOK->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TextOK->setStyleSheet(u"font-size:18px;font-weight:bold;color:#1a7f37;"_s);
    TextOK->hide();
    TextNO = label(this, u"TextNO"_s, DefaultTextNO);
    TextNO->setWordWrap(true);
    TextNO->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TextNO->setStyleSheet(u"font-size:18px;font-weight:bold;color:#c0392b;"_s);
    TextNO->hide();

    // Door 0 opens directly and doors 1 to 4 are gates. The door's index goes to the host
    // unchanged.
    const QStringList doors{u"Direkt"_s, u"Gate 1"_s, u"Gate 2"_s, u"Gate 3"_s, u"Gate 4"_s};
    for (int i = 0; i < 5; ++i) {
        PicZu[i] = key(this, u"PicZu"_s + QString::number(i), u"Öffnen"_s);
        PicZu[i]->setStyleSheet(u"font-size:16px;"_s);
        PicZu[i]->hide();
        connect(PicZu[i], &QPushButton::clicked, this, [this, i] { PicZu_Click(i); });
        Gnr[i] = label(this, u"Gnr"_s + QString::number(i), doors.at(i));
        Gnr[i]->setAlignment(Qt::AlignCenter);
        Gnr[i]->setStyleSheet(u"font-size:16px;font-weight:bold;"_s);
        Gnr[i]->hide();
    }

    Picture1 = new QFrame(this);
    Picture1->setObjectName(u"Picture1"_s);
    Picture1->setStyleSheet(u"QFrame#Picture1 { background: white; border: 2px solid #1d3557;"
                            u" border-radius: 8px; }"_s);
    Picture1->hide();
    GpicPLabel = label(Picture1, u"GpicPLabel"_s, u"Pfad zu Bilder"_s);
    GpicPLabel->setStyleSheet(u"font-size:18px;font-weight:bold;"_s);
    GpicP = new QListWidget(Picture1);
    GpicP->setObjectName(u"GpicP"_s);
    GpicP->setStyleSheet(u"QListWidget { font-size: 18px; }"
                         u"QListWidget::item { min-height: 40px; }"
                         u"QScrollBar:vertical { width: 40px; }"_s);
    // A tap opens a sub-folder or the folder above; the folder open at the top is the chosen one.
    connect(GpicP, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // Row 0 is the open folder itself, so a tap on it does nothing. Every other row holds its
        // full path under Qt::UserRole.
        if (GpicP->row(item) > 0)
            listFolder(item->data(Qt::UserRole).toString());
    });
    overwsave = key(Picture1, u"overwsave"_s, u"speichern"_s);
    connect(overwsave, &QPushButton::clicked, this, &Mobile::overwsave_Click);
    cancel = key(Picture1, u"cancel"_s, u"Abbrechen"_s);
    connect(cancel, &QPushButton::clicked, this, &Mobile::cancel_Click);
    Command1 = key(Picture1, u"Command1"_s, u"Station abmelden"_s);
    Command1->setStyleSheet(u"background:#c0392b;color:white;"_s);
    connect(Command1, &QPushButton::clicked, this, &Mobile::Command1_Click);

    Timer1 = new QTimer(this);
    // suchen_Click and Ergebnisse_Click start it with NoticeTickMs, which replaces this interval.
    // Timer1_Timer stops it after one tick.
    Timer1->setInterval(0);
    connect(Timer1, &QTimer::timeout, this, &Mobile::Timer1_Timer);
}

Mobile::~Mobile() = default;

// Fifteen millimetres in pixels. At 96 dpi that is ceil(15 / 25.4 * 96) = 57. At 200 dpi it would
// be 119, but on a 1024-pixel-high screen it is capped at 1024 / 9 = 113.
int Mobile::touchTargetHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return qCeil(15.0 / 25.4 * 96.0);
    // Screens that misreport their size would give keys too small for a finger: the larger
    // density wins. A ninth of the height at most keeps the keyboard and the search on screen.
    const qreal dpi =
        std::max({screen->physicalDotsPerInchY(), screen->logicalDotsPerInchY(), 96.0});
    return std::min(qCeil(15.0 / 25.4 * dpi), std::max(screen->geometry().height() / 9, 1));
}

// Covers the primary screen, or 1280 by 1024 when there is none, and lays out at once without
// waiting for a resize event.
void Mobile::Form_Load()
{
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 1280, 1024);
    setGeometry(0, 0, screen.width(), screen.height());
    layoutControls();
}

void Mobile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// Places every control from the current size. The keyboard is built first, because the left column
// is stacked upward from its top and the door row is measured from it. Example: W = 1280 gives a
// keyboard 1260 wide with keys (1260 - 72) / 11 = 108 wide, and a left column 742 wide.
void Mobile::layoutControls()
{
    const int W = width();
    const int H = height();
    const int k = touchTargetHeight();

    // The keyboard: four rows of eleven places in the German order; the space bar takes three.
    const int tpicWidth = W - 2 * Margin;
    const int keyWidth = (tpicWidth - 12 * KeyGap) / 11;
    const int tpicHeight = 4 * k + 5 * KeyGap;
    Tpic->resize(tpicWidth, tpicHeight);
    // A key spanning n columns also covers the n - 1 gaps between them. The space bar's three
    // columns are 3 * 108 + 2 * 6 = 336 pixels wide.
    auto place = [&](QPushButton *b, int row, int column, int span = 1) {
        b->setGeometry(KeyGap + column * (keyWidth + KeyGap), KeyGap + row * (k + KeyGap),
                       span * keyWidth + (span - 1) * KeyGap, k);
    };
    // Row 0 is 1 to 9, then 0, then Backspace. Row 3 is the seven letters, the dot at column 7 and
    // the space bar from column 8 to 10.
    for (int i = 1; i <= 9; ++i)
        place(cmdNumeric[i], 0, i - 1);
    place(cmdNumeric[0], 0, 9);
    place(cmdBackSpace, 0, 10);
    const QString rows[3] = {u"QWERTZUIOPÜ"_s, u"ASDFGHJKLÖÄ"_s, u"YXCVBNM"_s};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < rows[row].size(); ++column)
            place(cmdAlpha[alphaIndex(rows[row].at(column))], row + 1, column);
    place(cmdDot, 3, 7);
    place(cmdSpace, 3, 8, 3);

    // Stacked upwards from the bottom edge.
    const int leftWidth = W * 58 / 100;
    // From here on each control is sized first and then moved up by its own height: Search sits
    // right-aligned on top of the keyboard, the search field on top of Search, and the message on
    // top of the field.
    Tpic->move(Margin, H - Tpic->height() - twips(150));
    suchen->setGeometry(Margin + leftWidth - 3 * keyWidth, 0, 3 * keyWidth, k);
    suchen->move(suchen->x(), Tpic->y() - suchen->height());
    suchfeld->setGeometry(Margin, 0, leftWidth, k);
    suchfeld->move(Margin, suchen->y() - suchfeld->height());
    meldung->setGeometry(Margin, 0, leftWidth, std::max(k * 3 / 4, 48));
    meldung->move(Margin, suchfeld->y() - meldung->height());
    // The warning style is worked out for the label as it now stands, so it is applied again after
    // the label has been placed.
    if (m_meldungWarns)
        markMeldung(true);
    CheckIt->setGeometry(Margin, 0, leftWidth, k);
    // Check sits twips(300) above the message. The hit list then takes the space between the band
    // or the notices and Check.
    CheckIt->move(Margin, meldung->y() - CheckIt->height() - twips(300));

    // At least 60 pixels, even on screens where k comes out smaller.
    const int band = std::max(k, 60);
    Piclogo->setGeometry(0, 0, W, band + Margin);
    tarveloName->setGeometry(Margin + 200, Margin / 2, W / 2, band / 2);
    tarveloStatus->setGeometry(Margin + 200, Margin / 2 + band / 2, W / 2, band / 2);
    // Kept above the logo band, which spans the full width.
    tarveloName->raise();
    tarveloStatus->raise();
    RX->setGeometry(W - k - Margin, Margin / 2, k, k);
    // The notices take the width below the band while there are any, each whole, up to a
    // quarter of the screen.
    int listTop = Piclogo->height() + Margin;
    if (!m_noticeLines.isEmpty()) {
        const int noticeHeight = fillNoticeBox(meldung2, m_noticeLines, W - 2 * Margin, H / 4);
        meldung2->setGeometry(Margin, listTop, W - 2 * Margin, noticeHeight);
        listTop += noticeHeight + Margin;
    }
    // The height is at least k. The list is then moved so that its bottom ends twips(150) above
    // Check.
    Ergebnisse->setGeometry(Margin, 0, leftWidth, std::max(CheckIt->y() - twips(150) - listTop, k));
    Ergebnisse->move(Margin, CheckIt->y() - Ergebnisse->height() - twips(150));

    // Right of the search: the guest, the verdict and the doors.
    const int right = Margin + leftWidth + 2 * Margin;
    const int column = W - right - Margin;
    const int photoWidth = std::min(column / 4, 180);
    const int fieldsWidth = column - photoWidth - Margin;
    const int rowHeight = 44;
    int labelWidth = 0;
    // All four fields start at the same x: the widest caption plus Margin.
    for (int i : {1, 2, 5, 6})
        labelWidth = std::max(labelWidth, datarecordLabel[i]->sizeHint().width() + Margin);
    int y = listTop;
    for (int i : {1, 2, 5, 6}) {
        datarecordLabel[i]->setGeometry(right, y, labelWidth, rowHeight - 8);
        datarecord[i]->setGeometry(right + labelWidth, y, fieldsWidth - labelWidth, rowHeight - 8);
        y += rowHeight;
    }
    GBild->setGeometry(right + fieldsWidth + Margin, listTop, photoWidth, 4 * rowHeight - 8);
    y += Margin;
    // Leaves room for the 26-pixel door caption and its 2-pixel gap under the door keys, above the
    // keyboard.
    const int doorTop = Tpic->y() - Margin - 28 - k;
    // The verdict text stays between 40 and 160 high, whatever room is left. The picture is a
    // square of at most 90.
    const int verdictHeight = std::clamp(doorTop - Margin - y, 40, 160);
    const int picture = std::min(verdictHeight, 90);
    PicOK->setGeometry(right, y, picture, picture);
    PicNo->setGeometry(PicOK->geometry());
    // Applied again so that a PicNo shown beside PicOK follows PicOK's new place.
    placeVerdictPictures(PicOK->isVisibleTo(this) && PicNo->isVisibleTo(this));
    TextOK->setGeometry(right + picture + Margin, y, column - picture - Margin, verdictHeight);
    TextNO->setGeometry(TextOK->geometry());
    const int doorWidth = (column - 4 * KeyGap) / 5;
    for (int i = 0; i < 5; ++i) {
        PicZu[i]->setGeometry(right + i * (doorWidth + KeyGap), doorTop, doorWidth, k);
        Gnr[i]->setGeometry(PicZu[i]->x(), doorTop + k + 2, doorWidth, 26);
    }

    // The station panel covers the middle of the screen when opened.
    const int panelWidth = std::min(W - 4 * Margin, 900);
    const int panelHeight = std::min(H - 4 * Margin, 3 * k + 300);
    Picture1->setGeometry((W - panelWidth) / 2, (H - panelHeight) / 2, panelWidth, panelHeight);
    GpicPLabel->setGeometry(2 * Margin, Margin, panelWidth - 4 * Margin, 32);
    GpicP->setGeometry(2 * Margin, 48, panelWidth - 4 * Margin, panelHeight - 48 - k - 3 * Margin);
    const int panelButton = (panelWidth - 6 * Margin) / 3;
    overwsave->setGeometry(2 * Margin, panelHeight - k - 2 * Margin, panelButton, k);
    cancel->setGeometry(overwsave->x() + panelButton + Margin, overwsave->y(), panelButton, k);
    Command1->setGeometry(cancel->x() + panelButton + Margin, overwsave->y(), panelButton, k);
    // Raised so that, when shown, the panel covers every other control.
    Picture1->raise();
}

// Focus, no selection and the caret at the end: the next key, on screen or real, appends to the
// text.
void Mobile::caretToEnd()
{
    suchfeld->setFocus(Qt::OtherFocusReason);
    suchfeld->deselect();
    suchfeld->setCursorPosition(int(suchfeld->text().size()));
}

void Mobile::appendKey(const QString &caption)
{
    if (suchfeld->text() == Prompt)
        suchfeld->clear();
    // The captions are capitals and the search text is lower case, so the Ü key adds "ü".
    suchfeld->setText(suchfeld->text() + caption.toLower());
    caretToEnd();
}

void Mobile::cmdAlpha_Click(int index)
{
    // Out-of-range indices are ignored.
    if (index >= 0 && index < int(cmdAlpha.size()))
        appendKey(cmdAlpha[index]->text());
}

void Mobile::cmdNumeric_Click(int index)
{
    if (index >= 0 && index < int(cmdNumeric.size()))
        appendKey(cmdNumeric[index]->text());
}

void Mobile::cmdSpace_Click()
{
    appendKey(u" "_s);
}

void Mobile::cmdDot_Click()
{
    appendKey(u"."_s);
}

void Mobile::cmdBackSpace_Click()
{
    if (suchfeld->text() == Prompt)
        suchfeld->clear();
    // An empty field stays empty instead of failing on the chop.
    suchfeld->setText(suchfeld->text().chopped(suchfeld->text().isEmpty() ? 0 : 1));
    caretToEnd();
}

// The host is brought up first, and then this window raises itself again so the terminal stays in
// front. The search runs inside the host's click, so the look for a hit list can follow it.
void Mobile::suchen_Click()
{
    m_host.bringUp();
    raise();
    activateWindow();
    m_host.setSuchfeld(suchfeld->text());
    m_host.suchen_Click();
    Timer1->start(NoticeTickMs);
}

void Mobile::Ergebnisse_Click()
{
    QListWidgetItem *item = Ergebnisse->currentItem();
    if (!item)
        return;
    // The tapped line becomes the search text and is searched anew through the host.
    m_host.setSuchfeld(item->text());
    m_host.suchen_Click();
    Timer1->start(NoticeTickMs);
}

void Mobile::CheckIt_Click()
{
    m_host.CheckIt_Click();
}

void Mobile::PicZu_Click(int index)
{
    m_host.PicZu_Click(index);
}

// After several hits it writes the notice and appends a space, so the staff can narrow the search
// by typing one more word.
void Mobile::Timer1_Timer()
{
    // One look per search: the guest's own messages of a single hit or of no hit stay.
    Timer1->stop();
    if (!m_host.hitListShown())
        return;
    meldung->setText(SeveralHitsNotice);
    markMeldung(false);
    // The main window's list already left a blank for the next word.
    if (!suchfeld->text().endsWith(u' '))
        suchfeld->setText(suchfeld->text() + u' ');
    caretToEnd();
}

// A double click on the logo is consumed. A press in the search field clears the prompt and then
// goes on to the field. Keys in the field are handled by suchfeldKey, whose result decides whether
// the field still gets them.
bool Mobile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Piclogo && event->type() == QEvent::MouseButtonDblClick) {
        Piclogo_DblClick();
        return true;
    }
    if (watched == suchfeld) {
        if (event->type() == QEvent::MouseButtonPress)
            clearPrompt();
        else if (event->type() == QEvent::KeyPress)
            return suchfeldKey(static_cast<QKeyEvent *>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void Mobile::clearPrompt()
{
    if (suchfeld->text() == Prompt)
        suchfeld->clear();
}

// Enter is always consumed, even when neither button is visible. A printable key, Backspace or
// Delete first clears the prompt and then reaches the field, so the first character typed replaces
// the prompt.
bool Mobile::suchfeldKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // As at the counter: Enter searches; with one guest shown for the text, it checks him.
        if (m_checkOnEnter && CheckIt->isVisible())
            CheckIt_Click();
        else if (suchen->isVisible())
            suchen_Click();
        return true;
    }
    if (!event->text().isEmpty() && event->text().at(0).isPrint())
        clearPrompt();
    else if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        clearPrompt();
    return false;
}

// Closing the window, for example with a window-manager key, is refused unless the program is
// already ending.
void Mobile::closeEvent(QCloseEvent *event)
{
    if (app::programEnded()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
}

void Mobile::Piclogo_DblClick()
{
    // The panel opens on the host's current photo folder. It is listed again on every opening.
    listFolder(m_host.photoFolder());
    Picture1->show();
    Picture1->raise();
}

// Fills the panel's list. Row 0 is the folder itself, then ".." when a different parent exists,
// then the sub-folders sorted by name and indented four spaces. Each row carries the full path of
// the folder it stands for, in backslash form.
void Mobile::listFolder(const QString &folder)
{
    GpicP->clear();
    auto add = [this](const QString &text, const QString &path) {
        auto *item = new QListWidgetItem(text, GpicP);
        item->setData(Qt::UserRole, path);
    };
    add(folder, folder);
    const QString up = parentFolder(folder);
    // The top of a drive has nothing above it.
    if (!up.isEmpty() && up.compare(folder, Qt::CaseInsensitive) != 0)
        add(u".."_s, up);
    // Makes sure there is exactly one backslash before a child's name: "c:\" and "c:\games" both
    // end in one.
    const QString base = folder.endsWith(u'\\') ? folder : folder + u'\\';
    // Only a folder of the station is looked into; any other path names no folder here.
    const QStringList children = isStationFolder(folder)
                                     ? QDir(platform::hostPath(folder))
                                           .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
                                     : QStringList();
    for (const QString &child : children)
        add(u"    "_s + child, base + child);
    GpicP->setCurrentRow(0);
}

// With no row chosen, nothing is written and the panel just closes. Only a write that fails keeps
// it open.
void Mobile::overwsave_Click()
{
    QListWidgetItem *item = GpicP->currentItem();
    if (item && !WriteINIValue(stationfiles::clIni, u"settings"_s, u"GpicP"_s,
                               item->data(Qt::UserRole).toString())) {
        // The panel stays open with the choice, so nothing is lost by the failed write.
        platform::messageBoxes().critical(
            u"Fehler"_s, u"Der Foto-Ordner kann nicht gespeichert werden: cl.ini: Schreiben "
                         u"nicht möglich"_s);
        return;
    }
    Picture1->hide();
}

void Mobile::cancel_Click()
{
    Picture1->hide();
}

void Mobile::Command1_Click()
{
    // If the staff decline or the sign-off fails, the terminal goes on unchanged.
    if (!confirmAndSignOffStation())
        return;
    // Shown in the message line and in a box before the program ends.
    meldung->setText(SignedOffNotice.toString());
    markMeldung(false);
    platform::messageBoxes().information(u"Hinweis"_s, SignedOffNotice.toString());
    app::endProgram();
}

void Mobile::RX_Click()
{
    // A station that forbids quitting restarts instead, as at the counter.
    m_host.RX_Click();
}

bool Mobile::isShown() const
{
    // Visible means shown to the host. Hiding is done by the host, not by this class.
    return isVisible();
}

void Mobile::showCaptions(const QString &name, const QString &status)
{
    // The texts beside the logo. They are set only through here.
    tarveloName->setText(name);
    tarveloStatus->setText(status);
}

void Mobile::showMeldung(const QString &text)
{
    meldung->setText(text);
    // A longer warning gets the font size that fits it.
    if (m_meldungWarns)
        markMeldung(true);
}

void Mobile::markMeldung(bool warning)
{
    // Remembered, so that later texts and layouts keep the warning style until it is cleared.
    m_meldungWarns = warning;
    app::markResultLine(meldung, warning, PlainMeldungStyle);
}

void Mobile::enableSearch()
{
    suchfeld->setEnabled(true);
    takeKeyboard();
}

// Called when searching is enabled and on every show. A disabled or hidden field never takes
// focus.
void Mobile::takeKeyboard()
{
    // A real keyboard types into the search at once, before any tap; the prompt stays until
    // the first key takes it away.
    if (suchfeld->isEnabled() && suchfeld->isVisibleTo(this))
        suchfeld->setFocus(Qt::OtherFocusReason);
}

void Mobile::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takeKeyboard();
}

// Sets the text as the host gives it. The caret moves only when the host asks for focus.
void Mobile::showSearchText(const QString &text, bool focus)
{
    suchfeld->setText(text);
    if (focus)
        caretToEnd();
}

// Hiding also cancels check-on-Enter, so a search field that comes back always starts by
// searching.
void Mobile::setSearchVisible(bool visible)
{
    suchfeld->setVisible(visible);
    suchen->setVisible(visible);
    // Back after a check: the next guest's name can be typed at once.
    if (visible && suchfeld->isEnabled() && isActiveWindow())
        caretToEnd();
    if (!visible)
        m_checkOnEnter = false;
}

void Mobile::setCheckVisible(bool visible)
{
    CheckIt->setVisible(visible);
}

// A minimum length of 0 lists every hit. With several guests on the list, Enter searches again
// rather than checking.
void Mobile::showHits(const guestregister::SearchResult &result)
{
    app::fillHitList(Ergebnisse, result, 0);
    Ergebnisse->show();
    CheckIt->hide();
    m_checkOnEnter = false;
}

void Mobile::hideHits()
{
    Ergebnisse->hide();
}

void Mobile::showGuest(const QString &surname, const QString &firstNames, const QString &birthDate,
                       const QString &birthPlace)
{
    datarecord[1]->setText(surname);
    datarecord[2]->setText(firstNames);
    datarecord[5]->setText(birthDate);
    datarecord[6]->setText(birthPlace);
    // The verdict of the guest before must not stand beside this one.
    hideVerdict();
    CheckIt->show();
    m_checkOnEnter = true;
}

// If the file does not load, GBild keeps its previous picture and visibility.
void Mobile::showPhoto(const QString &hostFile)
{
    QPixmap photo;
    if (!photo.load(hostFile))
        return;
    GBild->setPixmap(photo);
    GBild->show();
}

void Mobile::setTextNO(const QString &text)
{
    TextNO->setText(text);
}

void Mobile::hideVerdict()
{
    PicOK->hide();
    PicNo->hide();
    TextOK->hide();
    TextNO->hide();
}

void Mobile::showVerdict(bool admitted)
{
    // Admitted shows the OK picture and text, otherwise the NO picture and text, never both.
    showVerdictParts(admitted, !admitted, admitted, !admitted);
}

void Mobile::showVerdictParts(bool picOk, bool picNo, bool textOk, bool textNo)
{
    // Placed before showing, so that PicNo appears where it belongs.
    placeVerdictPictures(picOk && picNo);
    PicOK->setVisible(picOk);
    TextOK->setVisible(textOk);
    PicNo->setVisible(picNo);
    TextNO->setVisible(textNo);
}

// Example: with PicOK at x = 772 and 90 wide, a second picture goes to x = 872. With one picture,
// both share PicOK's place.
void Mobile::placeVerdictPictures(bool both)
{
    // Both pictures, when the query could not run, stand side by side where the text would be.
    const QRect ok = PicOK->geometry();
    PicNo->setGeometry(both ? ok.translated(ok.width() + Margin, 0) : ok);
}

// A change of notices moves the hit list and the guest's fields, so the whole layout runs again.
// An empty list hides the band and gives its height back.
void Mobile::showNotices(const QStringList &lines, bool alarm)
{
    m_noticeLines = lines;
    if (lines.isEmpty())
        meldung2->clear();
    // Alarm notices get the red band, all others the yellow one.
    meldung2->setStyleSheet(alarm ? u"background:#c0392b;color:white;font-size:20px;"
                                    u"font-weight:bold;border-radius:6px;"_s
                                  : u"background:#ffe8a3;color:#1d3557;font-size:20px;"
                                    u"font-weight:bold;border-radius:6px;"_s);
    meldung2->setVisible(!lines.isEmpty());
    layoutControls();
}

void Mobile::showDoorFault(int station, bool fault)
{
    // Door numbers outside 0 to 4 are ignored.
    if (station < 0 || station >= int(PicZu.size()))
        return;
    // A fault turns the door key red with "Fehler !". Clearing the fault brings back the plain
    // "Öffnen" key.
    PicZu[station]->setText(fault ? u"Fehler !"_s : u"Öffnen"_s);
    PicZu[station]->setStyleSheet(fault ? u"font-size:16px;background:#c0392b;color:white;"_s
                                        : u"font-size:16px;"_s);
}

// Door keys start hidden. Only the doors named here appear, each with its caption.
void Mobile::showDoor(int station)
{
    if (station < 0 || station >= int(PicZu.size()))
        return;
    PicZu[station]->show();
    Gnr[station]->show();
}

// Readies the screen for the next guest. The verdict texts take the given wording, the search
// field shows the prompt again, and the message loses its warning style.
void Mobile::clearScreen(const QString &textOK, const QString &textNO)
{
    TextNO->setText(textNO);
    TextOK->setText(textOK);
    meldung->clear();
    markMeldung(false);
    for (int i : {1, 2, 5, 6})
        datarecord[i]->clear();
    Ergebnisse->clear();
    Ergebnisse->hide();
    suchfeld->setText(Prompt);
    GBild->hide();
    CheckIt->hide();
    m_checkOnEnter = false;
    hideVerdict();
}

QWidget *Mobile::verdictPicture()
{
    // PicNo shares this picture's place whenever only one of the two is shown.
    return PicOK;
}
