#include "devices/WebcamWindows.h"

#include "platform/WindowPlacement.h"

#include "devices/QtWebcam.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QVideoWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace devices {

namespace {

const QString WindowTitle = u"TARVELO Picture Capture"_s;
constexpr int HeaderHeight = 73;
constexpr int Margin = 10;
// "Bild machen", "Selbstauslöser", the self-timer, the auto-close countdown, then "Schließen".
constexpr int MinCaptureWidth = Margin + 255 + 10 + 75 + Margin;

// The picture shown in a window: the size asked for, scaled down (its proportions kept) when the
// window with its header would not fit on the screen. The saved photo keeps its own size.
QSize shownSize(QSize wanted)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || wanted.isEmpty())
        return wanted;
    // Room for the window's frame as a window manager draws it.
    const QSize room =
        screen->availableGeometry().size() - QSize(2 * Margin + 16, HeaderHeight + 2 * Margin + 40);
    if (wanted.width() <= room.width() && wanted.height() <= room.height())
        return wanted;
    return wanted.scaled(room, Qt::KeepAspectRatio);
}

} // namespace

WebcamCapture::WebcamCapture(std::unique_ptr<Webcam> camera, const WebcamGuest &guest,
                             QWidget *owner)
    : QWidget(owner, Qt::Window), m_camera(std::move(camera)), m_guest(guest)
{
    setObjectName(u"webcamcapture"_s);
    setWindowTitle(WindowTitle);
    move(0, 0);

    const QSize size = shownSize(readWebcamSize());
    // Wide enough for the row of buttons, whatever the picture's width.
    const int width = std::max(size.width() + 2 * Margin, MinCaptureWidth);
    setFixedSize(width, size.height() + HeaderHeight + 2 * Margin);

    Label6 = new QLabel(u"Aufnahme - Ihr Bild"_s, this);
    Label6->setGeometry(Margin, 2, 200, 20);
    const std::array<QString, 3> texts{guest.IdCode, guest.surname, guest.firstNames};
    // The key and the names side by side, each as wide as its text; what the window's width
    // cannot hold is cut with "…" and shown whole as the label's tip.
    int x = Margin;
    for (int i = 0; i < 3; ++i) {
        Data[i] = new QLabel(this);
        Data[i]->setObjectName(u"Data%1"_s.arg(i));
        const QFontMetrics metrics = Data[i]->fontMetrics();
        const int room = std::max(0, width - Margin - x);
        const int wanted = metrics.horizontalAdvance(texts[i]) + 4;
        const int w = std::min(wanted, room);
        Data[i]->setText(wanted > room ? metrics.elidedText(texts[i], Qt::ElideRight, w - 4)
                                       : texts[i]);
        if (wanted > room)
            Data[i]->setToolTip(texts[i]);
        Data[i]->setGeometry(x, 22, w, 18);
        x += w + 8;
    }
    cmdsave = new QPushButton(u"Bild machen"_s, this);
    cmdsave->setGeometry(Margin, 44, 95, 24);
    selbst = new QPushButton(u"Selbstauslöser"_s, this);
    selbst->setGeometry(Margin + 100, 44, 95, 24);
    zaehler = new QLabel(QString::number(SelfTimerSeconds), this);
    zaehler->setGeometry(Margin + 200, 44, 20, 24);
    zaehler->hide();
    logoffTimer = new QLabel(QString::number(LogoffSeconds), this);
    logoffTimer->setGeometry(Margin + 225, 44, 30, 24);
    setend = new QPushButton(u"Schließen"_s, this);
    setend->setGeometry(width - 75 - Margin, 44, 75, 24);

    auto *preview = new QVideoWidget(this);
    preview->setObjectName(u"preview"_s);
    preview->setGeometry(Margin, HeaderHeight, size.width(), size.height());
    m_preview = preview;
    Label8 = new QLabel(QString::fromUtf16(NoCameraText), this);
    Label8->setObjectName(u"Label8"_s);
    // In place of the preview, where the staff look for the picture.
    Label8->setStyleSheet(u"color:#c0392b;background:white;font-weight:bold;padding:4px;"_s);
    Label8->setAlignment(Qt::AlignCenter);
    Label8->setWordWrap(true);
    Label8->setGeometry(Margin, HeaderHeight, size.width(), size.height());
    Label8->hide();

    connect(cmdsave, &QPushButton::clicked, this, &WebcamCapture::cmdsave_Click);
    connect(selbst, &QPushButton::clicked, this, &WebcamCapture::selbst_Click);
    connect(setend, &QPushButton::clicked, this, &WebcamCapture::setend_Click);
    platform::escapePresses(this, setend);
    connect(&Timer1, &QTimer::timeout, this, &WebcamCapture::Timer1_Timer);
    connect(&Timer3, &QTimer::timeout, this, &WebcamCapture::Timer3_Timer);
    Timer1.setInterval(1000);
    Timer3.start(1000);

    if (m_camera)
        m_camera->setPreview(preview);
    // A station without a camera says so at once; "Bild machen" stays for a camera plugged in
    // meanwhile.
    if (!m_camera || !m_camera->available())
        showCameraProblem(QString::fromUtf16(NoCameraText));
}

WebcamCapture::~WebcamCapture() = default;

WebcamCapture *WebcamCapture::open(QWidget *owner, const WebcamGuest &guest)
{
    // One capture window holds the camera: a second click brings it forward, or for another
    // guest closes it first.
    if (owner) {
        for (WebcamCapture *open : owner->findChildren<WebcamCapture *>()) {
            if (!open->isVisible())
                continue;
            if (open->m_guest.IdCode == guest.IdCode) {
                open->raise();
                open->activateWindow();
                return open;
            }
            open->close();
            delete open;
        }
    }
    auto *window = new WebcamCapture(std::make_unique<QtWebcam>(), guest, owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    platform::enterPressesButtons(window);
    window->show();
    platform::placeOnScreen(window, window->pos());
    return window;
}

void WebcamCapture::cmdsave_Click()
{
    logoffTimer->setText(QString::number(LogoffSeconds));
    QString error;
    const QImage photo = m_camera ? takeWebcamPhoto(*m_camera, &error) : QImage();
    if (photo.isNull()) {
        // Only closing and opening the window again brings the button back.
        cmdsave->hide();
        showCameraProblem(error.isEmpty() ? QString::fromUtf16(NoCameraText) : error);
        return;
    }
    if (!m_lastError.isEmpty()) {
        m_lastError.clear();
        Label8->hide();
        m_preview->show();
        Q_EMIT cameraProblem(QString());
    }
    if (m_picture) {
        m_picture->showPhoto(photo);
    } else {
        m_picture = new WebcamPicture(photo, m_guest, this);
        m_picture->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_picture->setGeometry(geometry());
    m_picture->show();
    m_picture->raise();
    QApplication::beep();
}

void WebcamCapture::showCameraProblem(const QString &error)
{
    m_lastError = error;
    const QString noCamera = QString::fromUtf16(NoCameraText);
    Label8->setText(error == noCamera ? noCamera : noCamera + u"\n"_s + error);
    // The preview's own video surface would stand above any plate.
    m_preview->hide();
    Label8->show();
    Label8->raise();
    Q_EMIT cameraProblem(error);
}

void WebcamCapture::selbst_Click()
{
    logoffTimer->setText(QString::number(LogoffSeconds));
    QApplication::beep();
    cmdsave->setEnabled(false);
    selbst->hide();
    zaehler->setText(QString::number(SelfTimerSeconds));
    zaehler->show();
    Timer1.start();
}

void WebcamCapture::Timer1_Timer()
{
    QApplication::beep();
    const int left = zaehler->text().toInt() - 1;
    zaehler->setText(QString::number(left));
    if (left > 0)
        return;
    Timer1.stop();
    zaehler->hide();
    zaehler->setText(QString::number(SelfTimerSeconds));
    cmdsave->setEnabled(true);
    selbst->show();
    cmdsave_Click();
}

void WebcamCapture::Timer3_Timer()
{
    const int left = logoffTimer->text().toInt() - 1;
    logoffTimer->setText(QString::number(left));
    if (left < 1) {
        Timer3.stop();
        close();
    }
}

void WebcamCapture::closeEvent(QCloseEvent *event)
{
    Timer1.stop();
    Timer3.stop();
    // The picture window goes with its capture window, also on the auto-close.
    if (m_picture)
        m_picture->close();
    if (m_camera)
        m_camera->setPreview(nullptr);
    QWidget::closeEvent(event);
}

void WebcamCapture::setend_Click()
{
    close();
}

WebcamPicture::WebcamPicture(const QImage &photo, const WebcamGuest &guest, QWidget *owner)
    : QWidget(owner, Qt::Window), m_guest(guest)
{
    setObjectName(u"webcampic"_s);
    setWindowTitle(WindowTitle);
    cmdsave = new QPushButton(u"Bild speichern"_s, this);
    cmdsave->setGeometry(Margin, 44, 110, 24);
    setend = new QPushButton(u"Schließen"_s, this);
    meldung = new QLabel(this);
    meldung->setGeometry(Margin, 22, 400, 18);
    meldung->setWordWrap(true);
    Picture1 = new QLabel(this);
    Picture1->move(Margin, HeaderHeight);
    showPhoto(photo);
    connect(cmdsave, &QPushButton::clicked, this, &WebcamPicture::cmdsave_Click);
    connect(setend, &QPushButton::clicked, this, &WebcamPicture::setend_Click);
    platform::escapePresses(this, setend);
}

void WebcamPicture::showPhoto(const QImage &photo)
{
    const QSize size = shownSize(photo.size());
    Picture1->setPixmap(QPixmap::fromImage(
        size == photo.size() ? photo
                             : photo.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    Picture1->resize(size);
    const int width = std::max(size.width() + 2 * Margin, 250);
    setFixedSize(width, size.height() + HeaderHeight + 2 * Margin);
    setend->setGeometry(width - 75 - Margin, 44, 75, 24);
    meldung->clear();
}

void WebcamPicture::cmdsave_Click()
{
    QString error;
    if (!fileWebcamPhoto(m_guest.photoFolder, m_guest.IdCode, &error)) {
        meldung->setText(error);
        return;
    }
    close();
}

void WebcamPicture::setend_Click()
{
    close();
}

} // namespace devices
