#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace devices {

// Shows one admission snapshot large, not modal, on top of the check screen; the staff close it
// when they have seen enough. Kept loaded and filled again for every thumbnail clicked.
class Snapshot_Anzeige : public QWidget {
    Q_OBJECT
public:
    explicit Snapshot_Anzeige(QWidget *owner = nullptr);

    // Loads the picture file `hostFile` (empty, missing or unreadable: an empty picture) and
    // shows the window with the name as given in `shownName`.
    void showSnapshot(const QString &hostFile, const QString &shownName);

    QLabel *Picture1 = nullptr;
    QLabel *Label1 = nullptr; // the file name, or that there is no picture
    QPushButton *setend = nullptr;
};

} // namespace devices
