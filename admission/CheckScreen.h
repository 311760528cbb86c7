#pragma once

#include "coding/RecordCoding.h"

#include <QString>

// What the entry windows (the new-guest window GastNeu, the guest edit window GastControl, the
// special-character pad uniZ) use of the main window's check screen. The main window implements it;
// tests drive the windows against a stand-in.
namespace admission {

class CheckScreen {
public:
    virtual ~CheckScreen() = default;

    // The record fields datarecord(0) to datarecord(15).
    virtual QString datarecord(int index) const = 0;
    virtual void setDatarecord(int index, const QString &text) = 0;
    // The pad's letter for record field `index` (1 to 15): appended to its text, the focus goes
    // to that field and the caret to the end of its text.
    virtual void appendToDatarecord(int index, const QString &text) = 0;

    // The search field suchfeld.
    virtual void setSuchfeld(const QString &text) = 0;
    // The pad's letter for the search field: appended, caret at the end, the focus not moved.
    virtual void appendToSuchfeld(const QString &text) = 0;

    // poshelper: the record field that last got the focus, "0" the search field.
    virtual QString poshelper() const = 0;
    // The message line meldung.
    virtual QString meldung() const = 0;
    // An admission check waits for its verdict: nothing may change the guest on screen.
    virtual bool checkRunning() const = 0;
    // The fingerprint panel FPpic is shown (an identification is under way).
    virtual bool fingerprintPanelVisible() const = 0;
    // abj: the minimum-age choice, 0 to 5 for 18 to 23 years, -1 none.
    virtual int minimumAgeIndex() const = 0;
    // LabelRestart: the seconds counter of the timed restart.
    virtual int labelRestart() const = 0;
    virtual void setLabelRestart(int seconds) = 0;
    // The station runs offline.
    virtual bool offlineMode() const = 0;
    // The top of the label Label25 in screen pixels: where the new-guest window is placed.
    virtual int label25Top() const = 0;

    // The flags (field 15: creation date, owner branch, house ban) of the stored guest with the
    // key `idCode` (token form), looked up as the duplicate check looks; empty when the register
    // holds no such guest.
    virtual QString storedRecordFlags(const QString &idCode) = 0;

    virtual void setInputhelper(const QString &station) = 0;
    // The branch of the station (flic), as the admission log and new records name it.
    virtual QString branch() const = 0;
    // The company name printed on the forms (NP) and the hall's name (HalleName).
    virtual QString stationName() const = 0;
    virtual QString hallName() const = 0;
    virtual void setCheckItVisible(bool visible) = 0;
    virtual void setSaveDatensatzVisible(bool visible) = 0;

    // The fields 1 to 11 the staff typed in an entry window for the check that follows: a check
    // that ends without a verdict leaves every one of them on the screen for the next try.
    virtual void keepTypedFields(const coding::RecordFields &typed) = 0;
    // The admission check of the guest in the record fields; returns after the verdict.
    virtual void CheckIt_Click() = 0;
    // The save of the record fields as a new guest; leaves the IdCode in field 0 and its
    // outcome in meldung.
    virtual void SaveDatensatz_Click() = 0;
    // The guest search for the text of suchfeld.
    virtual void suchen_Click() = 0;
    // The reset of the check screen.
    virtual void clearfields() = 0;
    // Replaces the stored record of the guest whose IdCode field 0 holds with fields 1 to 15;
    // leaves its outcome in meldung and, once changed, the key now stored in field 0.
    virtual void changedata_Click() = 0;
    // The fingerprint buttons: enrol a finger (FPenroll), delete the guest's fingers
    // (btnSelectionDelete).
    virtual void setFPenrollVisible(bool visible) = 0;
    virtual void setBtnSelectionDeleteVisible(bool visible) = 0;
};

} // namespace admission
