/*
 * Shows one snapshot in a reusable top-level window: the constructor builds a framed centred
 * picture label over a row with the name label and a close button, and showSnapshot fills them,
 * sizes the window to the picture and centres it on the screen's free area.
 */
#include "devices/Snapshot_Anzeige.h"

#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace devices {

namespace {
constexpr QSize EmptyPicture(320, 240); // the camera's picture size before any snapshot
}

Snapshot_Anzeige::Snapshot_Anzeige(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(u"Snapshot_Anzeige"_s);
    setWindowTitle(u"TARVELO Snapshot Anzeige"_s);
    auto *layout = new QVBoxLayout(this);
    Picture1 = new QLabel(this);
    Picture1->setObjectName(u"Picture1"_s);
    Picture1->setAlignment(Qt::AlignCenter);
    Picture1->setFrameShape(QFrame::Box);
    layout->addWidget(Picture1, 1);
    auto *bottom = new QHBoxLayout;
    Label1 = new QLabel(this);
    Label1->setObjectName(u"Label1"_s);
    setend = new QPushButton(u"Schließen"_s, this);
    setend->setObjectName(u"setend"_s);
    bottom->addWidget(Label1, 1);
    bottom->addWidget(setend);
    layout->addLayout(bottom);
    // Hiding rather than closing keeps the widgets, so the next showSnapshot can fill them again.
    connect(setend, &QPushButton::clicked, this, &QWidget::hide);
    platform::enterPressesButtons(this);
    platform::escapePresses(this, setend);
}

void Snapshot_Anzeige::showSnapshot(const QString &hostFile, const QString &shownName)
{
    QPixmap picture;
    if (!hostFile.isEmpty())
        picture.load(hostFile);
    // A large picture is scaled down so that the whole window stays on the screen.
    QScreen *screen = QGuiApplication::primaryScreen();
    // The free area less 60 by 120 leaves room for the frame and the bottom row; for example
    // 1920x1080 gives 1860x960, and a 4000x3000 picture is scaled to 1280x960.
    const QSize room =
        screen ? screen->availableGeometry().size() - QSize(60, 120) : QSize(1024, 768);
    if (!picture.isNull() && (picture.width() > room.width() || picture.height() > room.height()))
        picture = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Picture1->setPixmap(picture);
    // The minimum size makes adjustSize grow the window to the picture; with no picture it keeps a
    // 320x240 empty area.
    Picture1->setMinimumSize(picture.isNull() ? EmptyPicture : picture.size());
    Label1->setText(picture.isNull() ? u"Kein Bild vorhanden."_s : shownName);
    adjustSize();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    show();
    // Centred using the size adjustSize gave, so the whole window lands inside the free area.
    platform::placeOnScreen(this, area.center() - QPoint(width() / 2, height() / 2));
    raise();
    activateWindow();
}

} // namespace devices
