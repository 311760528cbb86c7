#pragma once

#include "admission/RecordEntryWindow.h"
#include "coding/RecordCoding.h"

#include <array>

class QLineEdit;

namespace admission {

class CheckScreen;

// The guest edit window: the staff check a found guest once more against an identity document,
// record which document they used, correct the data where needed and have the stored record
// replaced. Modeless; it closes (and deletes itself) after a save or by its close button.
//
// Opened for the document control, fields 0 to 11 are closed; choosing a document opens
// fields 1 to 11 for corrections (the IdCode in field 0 is never typed).
//
// `Form_Load`, `setend_Click`, `Dokument`, `SaveDatensatz`, `setend`, `meldung` and
// `Piclogo` are the ones of RecordEntryWindow.
class GastControl : public RecordEntryWindow {
    Q_OBJECT

public:
    explicit GastControl(CheckScreen &screen, QWidget *owner = nullptr);

    // The document control of a search hit: shows the window, copies the check screen's
    // record `fields` into datarecord(0) to datarecord(15), closes fields 0 to 11 and asks for
    // the control. Does nothing and returns false while the window is already visible, so
    // that what the staff are editing is not overwritten.
    bool showForDocumentControl(const coding::RecordFields &fields);

    void SaveDatensatz_Click();

    std::array<QLineEdit *, coding::RecordFieldCount> datarecord{}; // 0 and 12 to 15 hidden

protected:
    bool busy() const override;

private:
    void buildControls();
    void setFieldsClosed(int first, int last, bool closed);
};

} // namespace admission
