// The main window's fingerprint work: scanners, template files, enrolment, identification,
// deletion and the picture of the last captured finger.
#include "app/cMain.h"
#include "app/TouchFrontEnd.h"

#include "app/ProgramEnd.h"
#include "app/SettingsPage.h"
#include "app/UserInfoForm.h"
#include "app/WaitCursor.h"
#include "app/iniDateien.h"
#include "app/start.h"
#include "devices/EntranceDevices.h"
#include "fingerprint/SharedTemplateFile.h"
#include "fingerprint/UFLibrary.h"
#include "platform/WinPath.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using stationfiles::DataFolder;

namespace {

// Prefix of an OLE DB connection string; OpenFingerprintDatabase appends the template folder, the
// file name and a closing semicolon.
const QString ConnectionStart = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s;
// Local template files are opened from here; sharedTemplates hands DataFolder plus data to the
// shared files as their local side.
const QString LocalTemplateFolder = DataFolder + u"data\\"_s;

// The library's description of a status, as FingerprintErrorText and the messages use it.
QString libraryText(UF_STATUS status)
{
    QString text;
    UFS_GetErrorString_B(status, &text);
    return text;
}

// The last six characters of a scanner's serial number, as the lists show it.
QString serialTail(const QString &serial)
{
    // E.g. "ABC123456789" gives "456789"; six characters or fewer stay whole. BIOMINI and every
    // FPSN list hold these tails, and selectChosenScanner compares them.
    return serial.size() > 6 ? serial.right(6) : serial;
}

// Runs `work` on a thread of its own while the window stays painted and answering; the staff's
// input waits until it is done.
template <typename Work> auto offWindowThread(Work work)
{
    // The result starts default-constructed, so the work's return type must be
    // default-constructible. The quit is queued, so the loop still carries it out when the work
    // ends before exec starts, and the join follows the loop. The work runs outside the GUI
    // thread, so it must not touch widgets.
    decltype(work()) result{};
    const WaitCursor busy;
    QEventLoop waiting;
    std::thread worker([&] {
        result = work();
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return result;
}

// Draws the current scanner's last captured image over its whole area; it holds no picture of
// its own.
class ImageFrame : public QWidget {
public:
    // The frame keeps a reference to the handle member, not its value, so it always paints from
    // the scanner selected at paint time. That member must outlive the frame.
    ImageFrame(const int &scannerHandle, QWidget *parent)
        : QWidget(parent), m_scannerHandle(scannerHandle)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage image;
        // With no image from the library, nothing is drawn over the panel's background.
        if (UFS_GetCaptureImage(m_scannerHandle, &image) != UF_OK || image.isNull())
            return;
        QPainter painter(this);
        painter.drawImage(rect(), image);
    }

private:
    const int &m_scannerHandle;
};

} // namespace

void cMain::setupFingerprint()
{
    // Both buffers are at full size before any library call writes a template into them.
    Template1 = QByteArray(UF_MAX_TEMPLATE_SIZE, '\0');
    Template2 = QByteArray(UF_MAX_TEMPLATE_SIZE, '\0');

    // The panel shown while a finger is taken: the captured image, the quality and a close
    // button.
    auto *panel = new QVBoxLayout(FPpic);
    FPpic->setAutoFillBackground(true);
    FPpic->setStyleSheet(u"#FPpic { background:#e8eef4; border:1px solid #8899aa; }"_s);
    pbImageFrame = new ImageFrame(ScannerHandle, FPpic);
    pbImageFrame->setObjectName(u"pbImageFrame"_s);
    pbImageFrame->setMinimumSize(128, 160);
    // The quality of the last capture; "0" when there is none or after a failed capture.
    Label32 = new QLabel(u"0"_s, FPpic);
    Label32->setObjectName(u"Label32"_s);
    FPend = new QPushButton(u"Schließen"_s, FPpic);
    FPend->setObjectName(u"FPend"_s);
    panel->addWidget(pbImageFrame, 1);
    panel->addWidget(Label32);
    panel->addWidget(FPend);
    FPpic->resize(180, 260);

    // Library state: the message log, the scanners and the template records. They belong to
    // the panel but stay hidden: the work does not depend on their being shown.
    txtMessage = new QTextEdit(FPpic);
    txtMessage->setObjectName(u"txtMessage"_s);
    txtMessage->setReadOnly(true);
    txtMessage->hide();
    FPmeldung = new QLabel(FPpic);
    FPmeldung->setObjectName(u"FPmeldung"_s);
    FPmeldung->hide();
    BIOMINI = new QListWidget(FPpic);
    BIOMINI->setObjectName(u"BIOMINI"_s);
    BIOMINI->hide();
    localDatabase = new QLabel(FPpic);
    localDatabase->setObjectName(u"localDatabase"_s);
    localDatabase->hide();
    btnIdentify = new QPushButton(u"Identify"_s, FPpic);
    btnIdentify->setObjectName(u"btnIdentify"_s);
    btnIdentify->hide();
    btnInit = new QPushButton(u"Init"_s, FPpic);
    btnInit->setObjectName(u"btnInit"_s);
    btnInit->hide();
    btnUninit = new QPushButton(u"Uninit"_s, FPpic);
    btnUninit->setObjectName(u"btnUninit"_s);
    btnUninit->hide();

    // The log and lists are for looking at; the keyboard's way through the check screen
    // stays as it was.
    for (QWidget *w : std::initializer_list<QWidget *>{txtMessage, BIOMINI, btnIdentify, btnInit,
                                                       btnUninit, FPend, pbImageFrame})
        w->setFocusPolicy(Qt::NoFocus);

    connect(FPIdent, &QPushButton::clicked, this, [this] { FPIdent_Click(); });
    connect(FPenroll, &QPushButton::clicked, this, [this] { FPenroll_Click(); });
    connect(btnSelectionDelete, &QPushButton::clicked, this,
            [this] { btnSelectionDelete_Click(); });
    connect(FPend, &QPushButton::clicked, this, [this] { FPend_Click(); });
    connect(btnIdentify, &QPushButton::clicked, this, [this] { btnIdentify_Click(); });
    connect(btnInit, &QPushButton::clicked, this, [this] { btnInit_Click(); });
    connect(btnUninit, &QPushButton::clicked, this, [this] { btnUninit_Click(); });
}

// Each text is added at the end of the log with no line break of its own, so callers end it with
// \n. The repaint shows it at once.
void cMain::AddMessage(const QString &Text)
{
    QTextCursor cursor = txtMessage->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(Text);
    txtMessage->setTextCursor(cursor);
    txtMessage->repaint();
}

void cMain::btnInit_Click()
{
    // When the library does not start, the error is shown and no scanner is listed. Otherwise each
    // library scanner gets a timeout of 5000, core detection only when FPC is ticked, and security
    // level 3 before its serial is read.
    const UF_STATUS status = UFS_Init();
    if (status != UF_OK) {
        FingerprintErrorText = libraryText(status);
        FPmeldung->setText(u"UFS_Init: "_s + FingerprintErrorText);
        if (TouchFrontEnd *t = touch())
            t->showMeldung(FPmeldung->text());
        return;
    }
    AddMessage(u"UFS_Init: OK\n"_s);
    QStringList serials;
    qint32 count = 0;
    if (UFS_GetScannerNumber(&count) == UF_OK) {
        for (qint32 i = 0; i < count; ++i) {
            qint32 handle = 0;
            UFS_GetScannerHandle(i, &handle);
            // ScannerHandle is overwritten for each scanner in turn and is set back to the first
            // one after the lists are filled.
            ScannerHandle = handle;
            UFS_SetParameter(handle, UFS_PARAM_TIMEOUT, 5000);
            if (setuppic->FPC->isChecked())
                UFS_SetParameter(handle, UFS_PARAM_DETECT_CORE, 1);
            // The scanner refuses a template this level could never find again.
            UFS_SetParameter(handle, UFM_PARAM_SECURITY_LEVEL, 3);
            QString serial;
            UFS_GetParameter_B(handle, UFS_PARAM_SERIAL, &serial);
            serials.append(serial);
        }
    }
    // Scanners a test or another library hands in are listed after the library's own.
    QString ignored;
    // Their errors are not shown. Because they follow the library's own, a list position below the
    // library's count is also the library scanner index that SelectFingerScanner asks for.
    serials += devices::fingerprintScanners().init(&ignored);
    for (const QString &serial : std::as_const(serials)) {
        BIOMINI->addItem(serialTail(serial));
        for (QComboBox *list : setuppic->FPSN)
            list->addItem(serialTail(serial));
    }
    if (count > 0) {
        qint32 handle = 0;
        UFS_GetScannerHandle(0, &handle);
        ScannerHandle = handle;
    }
}

// The library, the external scanners, the open template file, both lists and the matcher are let
// go in that order. The handles go back to 0, which the other methods read as not open.
void cMain::btnUninit_Click()
{
    const UF_STATUS status = UFS_Uninit();
    devices::fingerprintScanners().uninit();
    AddMessage(status == UF_OK ? u"UFS_Uninit: OK\n"_s
                               : u"UFS_Uninit: "_s + libraryText(status) + u"\n"_s);
    if (DatabaseHandle != 0) {
        if (const UF_STATUS closed = UFD_Close(DatabaseHandle); closed != UF_OK)
            FingerprintErrorText = libraryText(closed);
        DatabaseHandle = 0;
    }
    lvDatabaseList->clear();
    databaselist.clear();
    if (MatcherHandle != 0) {
        const UF_STATUS deleted = UFM_Delete(MatcherHandle);
        AddMessage(deleted == UF_OK ? u"UFM_Delete: OK\n"_s
                                    : u"UFM_Delete: "_s + libraryText(deleted) + u"\n"_s);
        MatcherHandle = 0;
    }
}

// DatabaseHandle takes the handle the open call leaves, and UpdateDatabaseList skips a handle of
// 0. Each open also makes a new matcher at security level 3 and records in MatcherCreateFailed
// whether that worked; CloseFingerprintDatabase deletes both again.
void cMain::OpenFingerprintDatabase(const QString &name)
{
    qint32 handle = 0;
    UFD_Open_B(ConnectionStart + LocalTemplateFolder + name + u";"_s, QString(), QString(),
               &handle);
    DatabaseHandle = handle;
    qint32 matcher = 0;
    if (UFM_Create(&matcher) == UF_OK) {
        MatcherHandle = matcher;
        // Security level 3 belongs to the matcher that compares.
        UFM_SetParameter(MatcherHandle, UFM_PARAM_SECURITY_LEVEL, 3);
        MatcherCreateFailed = 0;
    } else {
        MatcherCreateFailed = 1;
    }
}

void cMain::CloseFingerprintDatabase()
{
    if (DatabaseHandle != 0) {
        const UF_STATUS status = UFD_Close(DatabaseHandle);
        AddMessage(status == UF_OK ? u"UFD_Close: OK\n"_s
                                   : u"UFD_Close: "_s + libraryText(status) + u"\n"_s);
        DatabaseHandle = 0;
    }
    if (MatcherHandle != 0) {
        const UF_STATUS status = UFM_Delete(MatcherHandle);
        AddMessage(status == UF_OK ? u"UFM_Delete: OK\n"_s
                                   : u"UFM_Delete: "_s + libraryText(status) + u"\n"_s);
        MatcherHandle = 0;
    }
}

// Each template file is opened, its records are listed in lvDatabaseList, and it is closed again.
// databaselist gets one entry per file, and btnIdentify later searches no more files than it
// holds. The file whose path holds the branch text names localDatabase; the test is case-sensitive
// and the last such file wins. A fresh matcher is kept afterwards.
void cMain::LoadAllFingerprintDatabases(bool refresh)
{
    // Enrolments and deletions of the other stations since the last look come along.
    if (refresh) {
        QString stale;
        sharedTemplates().refresh(FPFileList, &stale);
        setNotice(u"fingerprint.files"_s, stale);
    }
    lvDatabaseList->clear();
    databaselist.clear();
    for (const QString &name : std::as_const(FPFileList)) {
        OpenFingerprintDatabase(name);
        databaselist.append(QString::number(DatabaseHandle));
        if ((LocalTemplateFolder + name).contains(flic->text(), Qt::CaseSensitive))
            localDatabase->setText(QString::number(DatabaseHandle));
        UpdateDatabaseList();
        CloseFingerprintDatabase();
    }
    qint32 matcher = 0;
    const UF_STATUS status = UFM_Create(&matcher);
    if (status == UF_OK) {
        MatcherHandle = matcher;
        UFM_SetParameter(MatcherHandle, UFM_PARAM_SECURITY_LEVEL, 3);
    } else {
        FingerprintErrorText = libraryText(status);
    }
}

void cMain::UpdateDatabaseList()
{
    if (DatabaseHandle == 0)
        return;
    qint32 count = 0;
    // A failed count leaves the list without rows from this file.
    if (const UF_STATUS status = UFD_GetDataNumber(DatabaseHandle, &count); status != UF_OK) {
        FingerprintErrorText = libraryText(status);
        return;
    }
    for (qint32 i = 0; i < count; ++i) {
        // Memo and user ID are emptied before each read, so a record that leaves them unset does
        // not show the previous record's values. The first failing record ends the listing, and
        // the rows before it stay.
        RecordMemo.clear();
        RecordUserID.clear();
        const UF_STATUS status = UFD_GetDataByIndex_B(
            DatabaseHandle, i, &RecordSerial, &RecordUserID, &RecordFingerIndex,
            reinterpret_cast<uchar *>(Template1.data()), &Template1Size,
            reinterpret_cast<uchar *>(Template2.data()), &Template2Size, &RecordMemo);
        if (status != UF_OK) {
            AddMessage(u"UFD_GetDataByIndex: "_s + libraryText(status) + u"\n"_s);
            return;
        }
        AddRow(RecordSerial, RecordUserID, RecordFingerIndex, Template1Size != 0,
               Template2Size != 0, RecordMemo);
    }
}

// The columns are serial, user ID, finger index, templates 1 and 2 as O for present or X for
// absent, and memo. DeleteGuestFingerprints reads columns 0, 1 and 5.
void cMain::AddRow(qint32 Serial, const QString &UserID, qint32 FingerIndex, bool bTemplate1,
                   bool bTemplate2, const QString &Memo)
{
    auto *item = new QTreeWidgetItem(lvDatabaseList);
    item->setText(0, QString::number(Serial));
    item->setText(1, UserID);
    item->setText(2, QString::number(FingerIndex));
    item->setText(3, bTemplate1 ? u"O"_s : u"X"_s);
    item->setText(4, bTemplate2 ? u"O"_s : u"X"_s);
    item->setText(5, Memo);
}

// Captures one finger on the current scanner and extracts its template into templ, with size 0 on
// every failure before extraction. It returns true only when extraction succeeded and any minimum
// quality was met. The capture runs on its own thread with a copied handle, so a later change of
// ScannerHandle does not reach it, and the status is atomic because that thread writes it.
bool cMain::ExtractTemplate(QByteArray &templ, qint32 &size)
{
    showMeldung(u"Finger auflegen"_s);
    size = 0;
    if (templ.size() < UF_MAX_TEMPLATE_SIZE)
        templ.resize(UF_MAX_TEMPLATE_SIZE);

    // The scanner waits on a thread of its own; the window goes on drawing and answering.
    std::atomic<UF_STATUS> captured = UF_ERR_GENERAL;
    {
        QEventLoop waiting;
        const qint32 handle = ScannerHandle;
        std::thread capture([&captured, &waiting, handle] {
            captured = UFS_CaptureSingleImage(handle);
            QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // User input waits while the capture runs; other events, painting among them, go on.
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
        capture.join();
    }
    pbImageFrame->update();
    app::pauseMs(250);
    if (captured != UF_OK) {
        FingerprintErrorText = libraryText(captured);
        // A reader that cools down takes fingers again by itself; it is not gone.
        showMeldung(captured == UF_ERR_SCANNER_HOT ? FingerprintErrorText
                                                   : u"Finger aufgelegt ? Fehler aufgetreten."_s);
        FPIdent->show();
        Label32->setText(u"0"_s);
        return false;
    }

    qint32 quality = 0;
    const UF_STATUS extracted =
        UFS_Extract(ScannerHandle, reinterpret_cast<uchar *>(templ.data()), &size, &quality);
    Label32->setText(QString::number(quality));
    app::pauseMs(250);
    // Index 0 of FPQ means no minimum; otherwise its text is the minimum. E.g. FPQ "60" and
    // quality 45 refuse the scan, with 45 and 60 in the message. This test comes before the
    // extraction status, so a low quality is reported even when extraction also failed.
    if (setuppic->FPQ->currentIndex() > 0) {
        const int minimum = setuppic->FPQ->currentText().toInt();
        if (quality < minimum) {
            showMeldung(u"Schlechter Fingerscan ! Quality nur - %1.    Muss mind. %2 betragen."_s
                            .arg(quality)
                            .arg(minimum));
            FPIdent->show();
            return false;
        }
    }
    if (extracted == UF_OK)
        return true;
    FingerprintErrorText = libraryText(extracted);
    if (extracted == UF_ERR_TOO_FEW_MINUTIAE) {
        showMeldung(
            u"Schlechter Fingerscan ! Zu wenige Merkmale. Finger flach und mittig auflegen."_s);
        FPIdent->show();
        return false;
    }
    static const std::pair<QString, QString> hints[] = {
        {u"Core"_s, u"Finger mittig auflegen"_s},
        {u"left"_s, u"Finger weiter links auflegen"_s},
        {u"right"_s, u"Finger weiter rechts auflegen"_s},
        {u"top"_s, u"Finger weiter nach oben auflegen"_s},
        {u"bottom"_s, u"Finger weiter unten auflegen"_s},
    };
    // Every word found in the error text shows its hint in turn, so the last match in table order
    // is the one that stays. The test is case-sensitive, e.g. "core" in lower case gives no hint.
    for (const auto &[word, text] : hints)
        if (FingerprintErrorText.contains(word, Qt::CaseSensitive))
            showMeldung(text);
    FPIdent->show();
    return false;
}

bool cMain::selectChosenScanner(int station)
{
    // Station 0 is the manual scanner and 1 to 5 are the entrances. The first BIOMINI row whose
    // tail equals the chosen one is selected.
    const QString wanted = setuppic->FPSN[size_t(station)]->currentText();
    for (int i = 0; i < BIOMINI->count(); ++i) {
        if (BIOMINI->item(i)->text() == wanted) {
            SelectFingerScanner(i);
            return true;
        }
    }
    showMeldung(u"Scanner nicht gefunden"_s);
    FPpic->hide();
    return false;
}

void cMain::SelectFingerScanner(int position)
{
    qint32 handle = 0;
    const UF_STATUS status = UFS_GetScannerHandle(position, &handle);
    if (status != UF_OK) {
        showMeldung(u"UFS_Init ERROR"_s);
        // MatcherCreateFailed doubles as the go signal the callers read: a missing handle stops
        // identification and enrolment, and a found one clears an earlier failure.
        MatcherCreateFailed = 1;
        return;
    }
    ScannerHandle = handle;
    MatcherCreateFailed = 0;
}

void cMain::holdTimers()
{
    if (setuppic->lfive->isChecked())
        lastfive->hide();
    // All four timers stop while a finger is taken, so none of them, the idle clear among them,
    // fires meanwhile.
    for (QTimer *timer : {Timer1, TimerWinBlock, TimerInputs, TimerRestart})
        timer->stop();
}

// Every timer with an interval starts again from its full interval, whether or not it ran before
// holdTimers.
void cMain::resumeTimers()
{
    // A timer without an interval stays silent, as it was before.
    for (QTimer *timer : {Timer1, TimerWinBlock, TimerInputs, TimerRestart})
        if (timer->interval() > 0)
            timer->start();
    if (setuppic->lfive->isChecked())
        lastfive->show();
}

void cMain::FPIdent_Click()
{
    if (refusedWhileChecking())
        return;
    // m_fingerRunning keeps a second start out while a finger is taken; ActivateEntranceReader and
    // FPenroll_Click test the same flag.
    if (m_fingerRunning)
        return;
    m_fingerRunning = true;
    holdTimers();
    BeginManualIdentification();
    resumeTimers();
    m_fingerRunning = false;
}

void cMain::BeginManualIdentification()
{
    // Inputhelper is set to "I" even when fingerprints are switched off.
    Inputhelper = u"I"_s;
    if (!setuppic->FPaktiv->isChecked())
        return;
    if (!selectChosenScanner(0))
        return;
    app::pauseMs(250);
    if (MatcherCreateFailed == 0)
        StartFingerIdentification();
}

void cMain::StartFingerIdentification()
{
    // E.g. 6100 becomes 5980, while 6000 stays as it is.
    if (LabelRestart > 6000)
        LabelRestart -= 120;
    // While an open-door button shows, no identification starts.
    for (QPushButton *open : PicAuf)
        if (open->isVisible())
            return;
    clearfields();
    if (AutoSequence == 1)
        InputM->show();
    // nolost "1" reaches the field rules as in.nolost when a record field is left.
    nolost = u"1"_s;
    FPpic->show();
    FPpic->raise();
    FPIdent->hide();
    // Painted at once, because the capture that follows holds user input back.
    repaint();
    FPpic->repaint();
    btnIdentify_Click();
}

void cMain::FPend_Click()
{
    FPpic->hide();
    FPIdent->show();
    if (setuppic->lfive->isChecked())
        lastfive->show();
}

void cMain::btnIdentify_Click()
{
    int found = 0;
    QByteArray captured(UF_MAX_TEMPLATE_SIZE, '\0');
    qint32 capturedSize = 0;
    // On a failed capture, showOnEveryDisplay gets 1, and 13 as well when the message line reports
    // a bad scan; TComm[0] then goes back to "0".
    if (!ExtractTemplate(captured, capturedSize)) {
        FPIdent->show();
        showOnEveryDisplay(1);
        if (meldung->text().contains(u"Schlechter Fingerscan"_s, Qt::CaseSensitive))
            showOnEveryDisplay(13);
        m_start->TComm[0]->setText(u"0"_s);
        FPpic->hide();
        return;
    }
    FPpic->hide();
    if (AutoSequence != 1)
        clearfields();
    showMeldung(u"Scan ok."_s);
    // What other stations enrolled or deleted since the last look counts already.
    QString stale;
    sharedTemplates().refresh(FPFileList, &stale);
    setNotice(u"fingerprint.files"_s, stale);

    // Files are searched in FPFileList order, no more of them than databaselist holds. A file
    // whose count fails ends the whole identification, and an empty file is skipped.
    const int files = int(databaselist.size());
    for (int i = 0; i < files && i < FPFileList.size(); ++i) {
        OpenFingerprintDatabase(FPFileList.at(i));
        qint32 n = 0;
        if (const UF_STATUS status = UFD_GetTemplateNumber(DatabaseHandle, &n); status != UF_OK) {
            FingerprintErrorText = libraryText(status);
            CloseFingerprintDatabase();
            FPpic->hide();
            clearfields();
            showMeldung(u"Fehler aufgetreten."_s);
            return;
        }
        if (n == 0) {
            CloseFingerprintDatabase();
            continue;
        }
        // Each template gets a full-size buffer, and the address list points into those buffers
        // for the library to fill.
        std::vector<QByteArray> store(static_cast<size_t>(n),
                                      QByteArray(UF_MAX_TEMPLATE_SIZE, '\0'));
        std::vector<uchar *> addresses(static_cast<size_t>(n));
        for (qint32 k = 0; k < n; ++k)
            addresses[size_t(k)] = reinterpret_cast<uchar *>(store[size_t(k)].data());
        std::vector<qint32> sizes(static_cast<size_t>(n)), serials(static_cast<size_t>(n));
        if (const UF_STATUS status = UFD_GetTemplateListWithSerial(DatabaseHandle, addresses.data(),
                                                                   sizes.data(), serials.data());
            status != UF_OK) {
            FingerprintErrorText = libraryText(status);
            CloseFingerprintDatabase();
            FPpic->hide();
            if (AutoSequence != 1)
                clearfields();
            showMeldung(u"Fingerprint Fehler aufgetreten."_s);
            return;
        }
        qint32 skipped = 0;
        UFD_GetSkippedTemplateNumber(DatabaseHandle, &skipped);
        // One notice per file; an empty text clears it when nothing was skipped.
        setNotice(u"fingerprint.skipped."_s + FPFileList.at(i),
                  skipped == 0
                      ? QString()
                      : u"%1 Fingerabdruck-Datensätze in %2 nicht lesbar"_s.arg(skipped).arg(
                            FPFileList.at(i)));
        std::vector<const uchar *> list(addresses.begin(), addresses.end());
        qint32 matched = -1;
        // The matcher used is the one OpenFingerprintDatabase made for this file. matched is the
        // template's place in the list, or below 0 when nothing matched.
        if (const UF_STATUS status =
                UFM_Identify(MatcherHandle, reinterpret_cast<const uchar *>(captured.constData()),
                             capturedSize, list.data(), sizes.data(), n, 5000, &matched);
            status != UF_OK) {
            FingerprintErrorText = libraryText(status);
            CloseFingerprintDatabase();
            showMeldung(u"Fingerprint Fehler aufgetreten."_s);
            return;
        }
        if (matched < 0) {
            CloseFingerprintDatabase();
            continue;
        }
        nolost = u"1"_s;
        RecordUserID.clear();
        RecordMemo.clear();
        // Records hold one template each, so the template's place is the record's place;
        // the serial list confirms it.
        qint32 recordIndex = matched;
        // A new record is counted at each change of serial, and the record number at the matched
        // place is kept. E.g. serials 7, 7, 9 with matched 2 give record 1.
        for (qint32 k = 0, record = -1, lastSerial = -1; k < n; ++k) {
            if (serials[size_t(k)] != lastSerial) {
                ++record;
                lastSerial = serials[size_t(k)];
            }
            if (k == matched)
                recordIndex = record;
        }
        UFD_GetDataByIndex_B(DatabaseHandle, recordIndex, &RecordSerial, &RecordUserID,
                             &RecordFingerIndex, reinterpret_cast<uchar *>(Template1.data()),
                             &Template1Size, reinterpret_cast<uchar *>(Template2.data()),
                             &Template2Size, &RecordMemo);
        CloseFingerprintDatabase();
        // A deletion still on its way to the shared file has taken the finger already.
        if (sharedTemplates().isPending(FPFileList.at(i), RecordSerial))
            continue;
        // A record without a guest's key leads nowhere. (The station's keys are far shorter
        // than 24 characters, so a length test would let no finger count at all.)
        if (RecordUserID.isEmpty() || RecordUserID == u"0"_s)
            continue;
        // With FPD not ticked, the first usable hit is searched for at once. With FPD ticked, the
        // search goes through all files, and the search field keeps the last hit's user ID.
        ++found;
        FPpic->hide();
        showMeldung(u"Finger Identifiziert, Daten gefunden."_s);
        suchfeld->setText(RecordUserID);
        suchfeld->hide();
        app::pauseMs(100);
        if (!setuppic->FPD->isChecked()) {
            suchen_Click();
            suchfeld->show();
            return;
        }
    }
    // Only a single hit is searched for. Zero or several hits are reported, with
    // showOnEveryDisplay(2) and TComm[0] set back to "0".
    if (found == 1) {
        CloseFingerprintDatabase();
        suchen_Click();
        suchfeld->show();
        return;
    }
    if (AutoSequence != 1)
        clearfields();
    showMeldung(found == 0 ? u"Finger NICHT gefunden."_s : u"Mehrere Finger gefunden."_s);
    suchfeld->show();
    showOnEveryDisplay(2);
    m_start->TComm[0]->setText(u"0"_s);
}

void cMain::FPenroll_Click()
{
    if (refusedWhileChecking())
        return;
    if (m_fingerRunning)
        return;
    m_fingerRunning = true;
    holdTimers();
    EnrollFinger();
    resumeTimers();
    m_fingerRunning = false;
}

// Made on first use with the pending-deletions file. The folders are set on every call, so a
// changed Dir1 takes effect at the next use. Only the first call retries, in the background, the
// deletions left from a former run.
fingerprint::SharedTemplateFiles &cMain::sharedTemplates()
{
    const bool first = !m_sharedTemplates;
    if (first) {
        m_sharedTemplates = new fingerprint::SharedTemplateFiles(
            fingerprint::SharedTemplateFiles::defaultPendingFile(), this);
        m_sharedTemplates->setObjectName(u"sharedTemplates"_s);
        connect(m_sharedTemplates, &fingerprint::SharedTemplateFiles::pendingChanged, this,
                [this](int count, const QString &lastError) {
                    // The third argument is true while deletions are still pending.
                    setNotice(u"fingerprint.deletions"_s,
                              fingerprint::pendingRemovalsMessage(count, lastError), count > 0);
                });
    }
    m_sharedTemplates->setFolders(platform::hostPath(setuppic->Dir1->text()),
                                  platform::hostPath(DataFolder + u"data"_s));
    // Deletions a former run could not bring to the shared file go first.
    if (first && m_sharedTemplates->pending() > 0)
        m_sharedTemplates->retryPendingInBackground();
    return *m_sharedTemplates;
}

void cMain::EnrollFinger()
{
    if (LabelRestart > 6000)
        LabelRestart -= 120;
    T1helper = 0;
    FPpic->show();
    FPpic->raise();
    repaint();
    FPpic->repaint();
    if (!setuppic->FPaktiv->isChecked())
        return;
    if (!selectChosenScanner(0))
        return;
    if (MatcherCreateFailed != 0) {
        showMeldung(u"Fehler aufgetreten. Bitte wiederholen."_s);
        return;
    }
    // The template type is set and the image buffer emptied, with pauses, before the capture into
    // Template1.
    UFS_SetTemplateType(ScannerHandle, UFS_TEMPLATE_TYPE);
    app::pauseMs(600);
    UFS_ClearCaptureImageBuffer(ScannerHandle);
    app::pauseMs(600);
    if (!ExtractTemplate(Template1, Template1Size)) {
        FPpic->hide();
        FPenroll->show();
        showMeldung(u"Fehler beim Erfassen des Fingers !"_s);
        return;
    }
    app::pauseMs(350);
    showMeldung(u"Finger gescannt."_s);
    // The file name is FP, the branch and .mdb; e.g. branch 12 gives FP12.mdb.
    const QString fileName = u"FP"_s + flic->text() + u".mdb"_s;
    if (!m_userInfo)
        m_userInfo = new UserInfoForm(FPpic);
    m_userInfo->txtUserID->setText(datarecord[0]->text());
    // The finger index is the form's number, 0 when it holds none, plus 1 when the delete button
    // is shown.
    const qint32 fingerIndex =
        m_userInfo->txtFingerIndex->text().toInt() + (btnSelectionDelete->isVisible() ? 1 : 0);
    // The record goes into the shared file as it is now, under its lock; the local copy follows.
    const fingerprint::TemplateRecord record{m_userInfo->txtUserID->text(), fingerIndex,
                                             Template1.left(Template1Size), flic->text()};
    fingerprint::SharedTemplateFiles &files = sharedTemplates();
    // The add runs off the window thread. Done goes on, with a notice that is flagged when an
    // error text came back. Refused reports the library status. LockHeld asks for a new capture
    // because another station holds the file. Failed raises the enrol notice. Every outcome but
    // Done shows the enrol button again and returns.
    const fingerprint::ShareResult stored =
        offWindowThread([&files, &fileName, &record] { return files.add(fileName, record); });
    switch (stored.outcome) {
    case fingerprint::ShareOutcome::Done:
        setNotice(u"fingerprint.enrol"_s, stored.error, !stored.error.isEmpty());
        break;
    case fingerprint::ShareOutcome::Refused:
        FingerprintErrorText = libraryText(stored.status);
        FPpic->hide();
        FPenroll->show();
        showMeldung(u"Fehler beim Speichern in Datenbank"_s);
        return;
    case fingerprint::ShareOutcome::LockHeld:
        FingerprintErrorText = stored.error;
        FPpic->hide();
        FPenroll->show();
        showMeldung(u"Fingerprint-Datei wird gerade an einer anderen Station geändert. "
                    "Bitte erneut erfassen."_s);
        return;
    case fingerprint::ShareOutcome::Failed:
        FingerprintErrorText = stored.error;
        setNotice(u"fingerprint.enrol"_s, stored.error, true);
        showMeldung(u"Enroll Error"_s);
        FPenroll->show();
        return;
    }
    app::pauseMs(250);
    FPpic->hide();
    clearfields();
    showMeldung(u"Finger gescannt. Bitte Identifikation prüfen."_s);
    app::pauseMs(250);
    // The lists are rebuilt from all files, so the new record can be found at once.
    LoadAllFingerprintDatabases();
}

void cMain::btnSelectionDelete_Click()
{
    if (refusedWhileChecking())
        return;
    btnSelectionDelete->hide();
    showMeldung(u"Moment bitte..."_s);
    meldung->repaint();
    DeleteGuestFingerprints();
}

void cMain::DeleteGuestFingerprints()
{
    // Two passes, each removing at most one row of the guest in field 0, so up to two of its
    // records go in one call. A pass that finds no row ends the call without the reload at the
    // end.
    for (int pass = 0; pass < 2; ++pass) {
        if (LabelRestart > 6000)
            LabelRestart -= 120;
        T1helper = 0;
        btnSelectionDelete->hide();
        int rows = 0;
        QString memo;
        QTreeWidgetItem *selected = nullptr;
        lvDatabaseList->clearSelection();
        for (int row = 0; row < lvDatabaseList->topLevelItemCount(); ++row) {
            QTreeWidgetItem *item = lvDatabaseList->topLevelItem(row);
            if (item->text(1) != datarecord[0]->text())
                continue;
            // The last matching row is the one selected and removed. Its memo, with Memo turned
            // into FPData, names the file, and the last file name containing it wins.
            memo = item->text(5);
            memo.replace(u"Memo"_s, u"FPData"_s);
            ++rows;
            lvDatabaseList->clearSelection();
            item->setSelected(true);
            selected = item;
        }
        // FPNOEXIST holds the count of matching rows as text; clearfields sets it back to "0".
        FPNOEXIST = QString::number(rows);
        if (rows == 0)
            return;
        QString file;
        for (const QString &name : std::as_const(FPFileList))
            if (name.contains(memo, Qt::CaseSensitive))
                file = name;
        if (!file.isEmpty()) {
            // The file is opened only to learn whether a matcher can be made, and closed again
            // before the removal.
            OpenFingerprintDatabase(file);
            if (MatcherCreateFailed == 0) {
                if (!selected) {
                    showMeldung(u"Fehler !!!"_s);
                    return;
                }
                CloseFingerprintDatabase();
                // Gone from this station at once; the shared file gets the removal now or, when
                // it cannot, as soon as it can.
                fingerprint::SharedTemplateFiles &files = sharedTemplates();
                const qint32 serial = selected->text(0).toInt();
                const QString userId = selected->text(1);
                const fingerprint::ShareResult removed =
                    offWindowThread([&files, &file, serial, &userId] {
                        return files.remove(file, serial, userId);
                    });
                // A refused removal keeps the row. Any other outcome takes it from the list, also
                // when the shared file is only queued for the removal.
                if (removed.outcome == fingerprint::ShareOutcome::Refused) {
                    FingerprintErrorText = libraryText(removed.status);
                    showMeldung(u"Fehler beim löschen !!!"_s);
                } else {
                    showMeldung(removed.ok() ? u"Fingerabdrücke wurden gelöscht."_s
                                             : u"Fingerabdrücke hier gelöscht, die gemeinsame "
                                               "Fingerprint-Datei noch nicht: wird wiederholt."_s);
                    if (!removed.ok())
                        FingerprintErrorText = removed.error;
                    delete selected;
                }
                // The enrol button comes back when a manual scanner is chosen.
                if (setuppic->FPSN[0]->currentIndex() >= 1)
                    FPenroll->show();
                app::pauseMs(250);
            }
        } else {
            // Said, so that the staff know why the guest's fingerprint stays.
            showMeldung(u"Keine Fingerprint-Datei für \"%1\" gefunden."_s.arg(memo));
        }
        app::pauseMs(250);
    }
    LoadAllFingerprintDatabases();
}

void cMain::ActivateEntranceReader(int n)
{
    // Only entrances 1 to 5 with a scanner chosen take part; others are ignored. During a check
    // only the latest entrance is remembered, and runHeldAfterCheck calls back here once the
    // verdict stands.
    if (n < 1 || n > 5 || setuppic->FPSN[size_t(n)]->currentIndex() < 1)
        return;
    // The guest of a waiting check keeps the screen; this entrance's finger is taken after.
    if (checkRunning()) {
        m_readerAfterCheck = n;
        return;
    }
    // A bell still ringing while the entrance's finger is taken asks for nothing new.
    if (m_fingerRunning)
        return;
    m_fingerRunning = true;
    // AutoSequence 1 shows InputM, spares the fields the clears in btnIdentify_Click and keeps the
    // entrance message in resetForNewSearch. It and m_fingerRunning are reset whether or not the
    // scanner was found.
    AutoSequence = 1;
    if (selectChosenScanner(n)) {
        app::pauseMs(250);
        // Inputhelper names the entrance, e.g. "G3" for reader 3.
        Inputhelper = u"G"_s + QString::number(n);
        showOnEveryDisplay(4);
        StartFingerIdentification();
        m_start->TComm[0]->setText(u"0"_s);
    }
    AutoSequence = 0;
    m_fingerRunning = false;
}
