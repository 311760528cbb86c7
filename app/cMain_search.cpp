// The guest search of the check screen and the loading of a single hit.
#include "app/cMain.h"

#include "app/WaitCursor.h"
#include "admission/GastControl.h"
#include "admission/KioskRules.h"
#include "app/HitListFill.h"
#include "app/MainCheckScreen.h"
#include "admission/uniZ.h"
#include "app/SettingsPage.h"
#include "app/TouchFrontEnd.h"
#include "app/VerdictBackdrop.h"
#include "devices/HttpNetworkCamera.h"
#include "devices/WebcamWindows.h"
#include "app/start.h"
#include "register/GuestRecordBuild.h"
#include "register/GuestSearch.h"
#include "register/GuestRegister.h"
#include "register/SearchHit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

void cMain::suchen_Click()
{
    if (refusedWhileChecking())
        return;
    if (m_registerWait)
        return; // the answer to the last search is still on its way
    // A signed-off station has no branch whose guests it could search.
    if (m_signedOff) {
        enterSignedOffState();
        return;
    }
    if (guestregister::isEmptySearchText(suchfeld->text()))
        return;
    // No verdict of the guest before stays beside what this search finds.
    resetForNewSearch();
    const QString typed = suchfeld->text();
    if (m_pad && m_pad->isVisible())
        m_pad->hide();

    guestregister::HitSettings settings;
    settings.tarveloID = m_start->state.tarveloID;
    settings.documentControl = m_settings.documentControl;
    settings.gastControlVisible = m_gastControl && m_gastControl->isVisible();
    settings.showLastVisit = m_settings.showLastVisit;
    settings.loglist = loglist;
    settings.guestPhotos = m_settings.guestPhotos;
    settings.photoFolder = m_settings.photoFolder;
    settings.autoCheck = m_settings.autoCheck;
    settings.inputStation = Inputhelper;

    suchfeld->hide();
    // A search may fetch the other groups' files from the server first.
    guestregister::SearchResult result;
    const QString text = suchfeld->text();
    const quint64 serial = ++m_searchSerial;
    // Other groups' files may take a while: the result line says what the station waits for,
    // and keys typed meanwhile are refused as during a check.
    const auto otherFiles = [this, serial] {
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (serial != m_searchSerial || !m_registerWait)
                    return;
                meldung->setText(guestregister::OtherFilesWaitMessage.toString());
                if (TouchFrontEnd *t = touch())
                    t->showMeldung(meldung->text());
            },
            Qt::QueuedConnection);
    };
    waitForRegister([&] { result = m_search->suchen(text, settings, otherFiles); },
                    [this] { refusedWhileChecking(); });
    ++m_searchSerial;
    m_incompleteHitKey.clear();
    m_checkStale = result.stale;
    const bool incomplete = !result.unavailable.isEmpty() || !result.stale.isEmpty();
    markResultLine(incomplete);
    if (result.searchRuns > 0) {
        Timer1->stop();
        T1helper = 0;
        LabelRestart = admission::restartAfterSearch(LabelRestart, result.searchRuns);
    }
    setNotice(u"search"_s, result.errors.join(u"; "_s));

    // The staff correct what they typed: the text waits, selected, in the search field.
    auto retype = [this](const QString &text) {
        suchfeld->setText(text);
        suchfeld->show();
        suchfeld->setFocus(Qt::OtherFocusReason);
        suchfeld->selectAll();
    };
    switch (result.outcome) {
    case guestregister::SearchOutcome::Nothing:
        break;
    case guestregister::SearchOutcome::TooShort:
        meldung->setText(result.meldung);
        if (TouchFrontEnd *t = touch())
            t->showMeldung(meldung->text());
        retype(typed);
        return;
    case guestregister::SearchOutcome::NoHit:
        clearfields();
        retype(typed);
        meldung->setText(result.meldung);
        markResultLine(incomplete);
        if (TouchFrontEnd *t = touch())
            t->showMeldung(meldung->text());
        FPIdent->setVisible(m_settings.check.fingerprintOn);
        PicNo->show();
        PicOK->show();
        return;
    case guestregister::SearchOutcome::SeveralHits:
        suchfeld->setText(result.suchfeld);
        suchfeld->end(false);
        meldung->setText(result.meldung);
        markResultLine(incomplete);
        app::fillHitList(Ergebnisse, result);
        Ergebnisse->show();
        Ergebnisse->raise();
        CheckIt->hide();
        FPIdent->hide();
        // The staff add criteria after this text, or go down into the hits.
        suchfeld->show();
        suchfeld->setFocus(Qt::OtherFocusReason);
        suchfeld->deselect();
        suchfeld->end(false);
        if (TouchFrontEnd *t = touch()) {
            t->showSearchText(suchfeld->text(), true);
            t->showMeldung(meldung->text());
            t->showHits(result);
        }
        return;
    case guestregister::SearchOutcome::SingleHit:
        suchfeld->show();
        if (!result.unavailable.isEmpty())
            m_incompleteHitKey = result.hit->storedIdCode;
        // The line is marked for the hit's text; an entrance's check that follows at once marks
        // its own.
        meldung->setText(result.hit->meldung);
        markResultLine(incomplete);
        loadSearchHit(*result.hit);
        return;
    }
    suchfeld->show();
}

void cMain::markResultLine(bool incomplete)
{
    app::markResultLine(meldung, incomplete, u"font-size:18px;font-weight:bold;"_s);
    // The touch terminal shows the same line the same way.
    if (TouchFrontEnd *t = touch())
        t->markMeldung(incomplete);
}

void cMain::loadSearchHit(const guestregister::SearchHit &hit)
{
    suchfeld->setText(guestregister::SearchPrompt.toString());
    cUni2->hide();
    PicNo->show();
    PicOK->show();
    Ergebnisse->hide();
    if (TouchFrontEnd *t = touch()) {
        t->showSearchText(suchfeld->text(), false);
        t->hideHits();
    }

    HitLoading = 1;
    writeRecordFields(hit.fields);
    IDCode = hit.IDCode;
    if (hit.documentControl && !(m_gastControl && m_gastControl->isVisible())) {
        if (!m_gastControl)
            m_gastControl = new admission::GastControl(*m_checkScreen, this);
        m_gastControl->showForDocumentControl(hit.fields);
    }
    meldung->setText(hit.meldung);
    HitLoading = 0;
    CheckIt->show();
    CheckIt->setFocus();
    if (TouchFrontEnd *t = touch()) {
        t->showMeldung(meldung->text());
        t->showGuest(datarecord[1]->text(), datarecord[2]->text(), datarecord[5]->text(),
                     datarecord[6]->text());
    }
    SaveDatensatz->hide();
    FPIdent->hide();

    if (m_settings.check.fingerprintOn) {
        // The guest's enrolled fingers: one lets the staff enrol another, any can be deleted.
        if (lvDatabaseList->topLevelItemCount() == 0)
            LoadAllFingerprintDatabases();
        int fingers = FPNOEXIST.toInt();
        for (int row = 0; row < lvDatabaseList->topLevelItemCount(); ++row) {
            QTreeWidgetItem *item = lvDatabaseList->topLevelItem(row);
            if (item->text(1) == hit.fingerprintUserId) {
                ++fingers;
                item->setSelected(true);
            }
        }
        FPNOEXIST = QString::number(fingers);
        FPenroll->setVisible(fingers < 2);
        btnSelectionDelete->setVisible(fingers > 0);
    }
    if (hit.lastVisit) {
        Label24->setStyleSheet(u"color: rgb(255,0,0); background: white; padding-left: 3px;"_s);
        Label24->setText(*hit.lastVisit);
    }
    if (hit.showMakepic)
        makepic->show();
    if (!hit.photoFile.isEmpty()) {
        QPixmap photo;
        if (photo.load(hit.photoFile)) {
            // The whole face, in its proportions, for the staff to compare with the guest's.
            GBild->setPixmap(
                photo.scaled(GBild->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            GBild->show();
            if (TouchFrontEnd *t = touch())
                t->showPhoto(hit.photoFile);
        }
    }
    // Fields 0 to 11 stay closed to typing until the screen is reset.
    for (int i = 0; i <= 11; ++i)
        datarecord[i]->setReadOnly(true);

    HitLoading = 1;
    repaint();
    if (hit.autoCheck) {
        CheckIt_Click();
    } else {
        Timer1->start();
        T1helper = 0;
    }
    HitLoading = 0;
}

void cMain::makepic_Click()
{
    devices::WebcamCapture *window = devices::WebcamCapture::open(
        this, {datarecord[coding::RecordField::IdCode]->text(),
               datarecord[coding::RecordField::Surname]->text(),
               datarecord[coding::RecordField::FirstNames]->text(), m_settings.photoFolder});
    // The second message line names a missing camera until a photo succeeds.
    connect(window, &devices::WebcamCapture::cameraProblem, this, &cMain::webcamProblem,
            Qt::UniqueConnection);
    if (!window->lastError().isEmpty())
        webcamProblem(window->lastError());
}

void cMain::Ergebnisse_Click()
{
    if (refusedWhileChecking())
        return;
    QListWidgetItem *item = Ergebnisse->currentItem();
    if (!item)
        return;
    suchfeld->setText(guestregister::encodeSearchText(item->text()));
    suchen_Click();
}

void cMain::suchfeld_Click()
{
    if (refusedWhileChecking())
        return;
    // The counter's own camera comes back into view.
    if (m_settings.cameraOn && m_camera->connected())
        m_camera->switchToCamera(m_settings.cameraShown, nullptr);
    LabelRestart = admission::restartAfterSearch(LabelRestart, 1);
    if (!guestregister::isEmptySearchText(suchfeld->text()))
        return;
    clearfields();
    cUni2->show();
    Inputhelper = u"I"_s;
    suchfeld->clear();
}
