#include "app/StationNotices.h"
#include "app/cMain.h"

#include "platform/DurableFile.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Lines the second message line has room for; more notices are one click away.
constexpr int NoticeLines = 3;

// Every current notice in full, newest first; it follows the notices while it is open.
class NoticeListWindow : public QDialog {
public:
    explicit NoticeListWindow(QWidget *parent) : QDialog(parent)
    {
        setObjectName(u"NoticeList"_s);
        setWindowTitle(u"Meldungen der Station"_s);
        auto *layout = new QVBoxLayout(this);
        list = new QListWidget(this);
        list->setObjectName(u"NoticeListLines"_s);
        list->setWordWrap(true);
        list->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(list);
        auto *close = new QPushButton(u"Schließen"_s, this);
        close->setObjectName(u"NoticeListClose"_s);
        close->setDefault(true);
        layout->addWidget(close);
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        resize(640, 320);
    }

    void show(const QList<StationNotices::Notice> &notices)
    {
        list->clear();
        for (const StationNotices::Notice &n : notices) {
            auto *item = new QListWidgetItem(n.since.toString(u"HH:mm"_s) + u"  "_s + n.text, list);
            if (n.alarm)
                item->setForeground(QColor(0xc0, 0x39, 0x2b));
        }
    }

    QListWidget *list;
};

// A click on the line opens the whole list.
class NoticeClick : public QObject {
public:
    NoticeClick(QLabel *line, std::function<void()> open) : QObject(line), m_open(std::move(open))
    {
        line->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_open();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_open;
};

} // namespace

void cMain::setNotice(const QString &key, const QString &text, bool alarm)
{
    m_notices->set(key, text, alarm);
}

void cMain::clearNotice(const QString &key)
{
    m_notices->clear(key);
}

void cMain::setupNotices()
{
    new NoticeClick(meldung2, [this] {
        if (m_notices->isEmpty())
            return;
        auto *window = findChild<NoticeListWindow *>(QString(), Qt::FindDirectChildrenOnly);
        if (!window) {
            window = new NoticeListWindow(this);
            window->setWindowFlag(Qt::Window);
        }
        window->show(m_notices->current());
        window->QDialog::show();
        window->raise();
    });
}

void cMain::showNotices()
{
    // Each notice on a line of its own, newest first; what does not fit is a click away.
    const QList<StationNotices::Notice> &all = m_notices->current();
    const QStringList lines = m_notices->lines();
    const QFontMetrics metrics = meldung2->fontMetrics();
    const int width = std::max(80, meldung2->width() - 4);
    const qsizetype fits = lines.size() > NoticeLines ? NoticeLines - 1 : NoticeLines;
    QStringList shown;
    bool cut = false;
    for (qsizetype i = 0; i < lines.size() && i < fits; ++i) {
        shown.append(metrics.elidedText(lines.at(i), Qt::ElideRight, width));
        cut = cut || shown.last() != lines.at(i);
    }
    if (lines.size() > fits)
        shown.append(
            u"… und %1 weitere Meldungen (anklicken zeigt alle)"_s.arg(lines.size() - fits));
    meldung2->setText(shown.join(u'\n'));
    meldung2->setToolTip(cut || lines.size() > fits ? lines.join(u'\n') : QString());
    meldung2->setCursor(all.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // On a plate of its own, so the line stays readable on the green and red verdict screens.
    const QString plate = u"background:#ffffff;border-radius:3px;padding:0px 4px;"_s;
    meldung2->setStyleSheet(all.isEmpty()             ? QString()
                            : m_notices->anyAlarm() ? plate + u"color:#c0392b;font-weight:bold;"_s
                                                    : plate);
    if (auto *window = findChild<NoticeListWindow *>(QString(), Qt::FindDirectChildrenOnly);
        window && window->isVisible())
        window->show(all);
}

void cMain::watchFileWrites()
{
    // Writes happen on workers too: the notice is set on the window's thread.
    const QPointer<cMain> self(this);
    platform::setWriteObserver([self](const QString &hostFile, const QString &error) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, hostFile, error] {
                if (!self)
                    return;
                const QFileInfo file(hostFile);
                const QString key = u"disk."_s + file.fileName().toLower();
                if (error.isEmpty()) {
                    self->clearNotice(key);
                    return;
                }
                // The name first: the line may be cut at the window's edge.
                const QString path = QDir::toNativeSeparators(hostFile) + u": "_s;
                const QString reason = error.startsWith(path) ? error.mid(path.size()) : error;
                self->setNotice(
                    key,
                    u"%1 kann nicht gespeichert werden: %2 (%3)"_s.arg(
                        file.fileName(), reason, QDir::toNativeSeparators(file.absolutePath())),
                    true);
            },
            Qt::AutoConnection);
    });
}
