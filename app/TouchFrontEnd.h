#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace guestregister {
struct SearchResult;
}

// The touch terminal as the main window sees it: the main window does all the work in its own
// controls and copies what a guest at the touch screen has to see through these calls, but only
// while the terminal is on screen.
class TouchFrontEnd {
public:
    virtual ~TouchFrontEnd() = default;

    virtual bool isShown() const = 0;
    virtual void showCaptions(const QString &name, const QString &status) = 0;
    virtual void showMeldung(const QString &text) = 0;
    // The result line warns, as the main window's does: in red on a plate of its own.
    virtual void markMeldung(bool warning) = 0;
    virtual void enableSearch() = 0;
    // The search text; with `focus` the field takes the focus, caret at the end.
    virtual void showSearchText(const QString &text, bool focus) = 0;
    virtual void setSearchVisible(bool visible) = 0;
    virtual void setCheckVisible(bool visible) = 0;
    // Several guests found: their lines fill the hit list, the check button goes.
    virtual void showHits(const guestregister::SearchResult &result) = 0;
    virtual void hideHits() = 0;
    // One guest found: surname, first names, birth date and birth place, and the check button.
    virtual void showGuest(const QString &surname, const QString &firstNames,
                           const QString &birthDate, const QString &birthPlace) = 0;
    virtual void showPhoto(const QString &hostFile) = 0;
    virtual void setTextNO(const QString &text) = 0;
    // The verdict is about to come: neither picture nor text of an earlier one stays.
    virtual void hideVerdict() = 0;
    virtual void showVerdict(bool admitted) = 0;
    // The verdict's pictures and texts as the main window shows them (both pictures and no text
    // when the exclusion query could not run).
    virtual void showVerdictParts(bool picOk, bool picNo, bool textOk, bool textNo) = 0;
    // The station's notices (data not loaded, server away, a door fault ...), newest first;
    // `alarm` when one of them is.
    virtual void showNotices(const QStringList &lines, bool alarm) = 0;
    // A door whose relay box did not confirm: its button says so until it does.
    virtual void showDoorFault(int station, bool fault) = 0;
    // The door button and label of a configured station.
    virtual void showDoor(int station) = 0;
    // The check screen went back to its empty state.
    virtual void clearScreen(const QString &textOK, const QString &textNO) = 0;

    // Where the exclusion query window places itself while the terminal is shown.
    virtual QWidget *touchWindow() = 0;
    virtual QWidget *verdictPicture() = 0;
};

// The main window as the touch terminal sees it: every key but the keyboard's runs here.
class TouchHost {
public:
    virtual ~TouchHost() = default;

    virtual void bringUp() = 0;
    virtual void setSuchfeld(const QString &text) = 0;
    virtual void suchen_Click() = 0;
    virtual void CheckIt_Click() = 0;
    virtual void PicZu_Click(int station) = 0;
    virtual void RX_Click() = 0;
    virtual bool hitListShown() const = 0;
    // The photo folder in force, as the station writes paths.
    virtual QString photoFolder() const = 0;
    // Every current notice in full, as a click on the counter's notice line shows them.
    virtual void showAllNotices() = 0;
};
