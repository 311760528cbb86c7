#include "app/NoticeBox.h"
#include "app/StationNotices.h"
#include "app/TouchFrontEnd.h"
#include "app/cMain.h"

#include "platform/DurableFile.h"
#include "platform/RequestOutbox.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Long words of a notice break at the list's width as they do in meldung2.
class NoticeLineDelegate : public QStyledItemDelegate {
public:
    explicit NoticeLineDelegate(QListWidget *list) : QStyledItemDelegate(list), m_list(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = breakableNoticeText(option->text, option->fontMetrics,
                                           m_list->viewport()->width() - 12);
    }

private:
    QListWidget *m_list;
};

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
        list->setResizeMode(QListView::Adjust);
        list->setItemDelegate(new NoticeLineDelegate(list));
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
    // A box without frame or background of its own: only the notices' plate shows.
    m_noticeBox->setFrameShape(QFrame::NoFrame);
    m_noticeBox->setFocusPolicy(Qt::NoFocus); // never a stop of the Tab key
    m_noticeBox->setWidgetResizable(true);
    m_noticeBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_noticeBox->setAutoFillBackground(false);
    m_noticeBox->viewport()->setAutoFillBackground(false);
    meldung2->setWordWrap(true);
    meldung2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    meldung2->setContentsMargins(4, 0, 4, 0); // the plate's edge, counted in the wrap width
    // As wide as the box, never wider: the notices wrap to it.
    meldung2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_noticeBox->setWidget(meldung2);
    onNoticeBoxClick(meldung2, [this] { showNoticeList(); });
}

void cMain::showNoticeList()
{
    if (m_notices->isEmpty())
        return;
    auto *window = findChild<NoticeListWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) {
        window = new NoticeListWindow(this);
        window->setWindowFlag(Qt::Window);
    }
    window->show(m_notices->current());
    // On the touch terminal the main window is out of sight: the list comes up over the terminal.
    if (TouchFrontEnd *t = touch())
        window->move(t->touchWindow()->geometry().center() - window->rect().center());
    window->QDialog::show();
    window->raise();
    window->activateWindow();
}

void cMain::showNotices()
{
    // Each notice whole, newest first, wrapped to the box; what does not fit is a click away.
    const QList<StationNotices::Notice> &all = m_notices->current();
    const QStringList lines = m_notices->lines();
    // On a plate of its own, so the line stays readable on the green and red verdict screens.
    const QString plate = u"background:#ffffff;border-radius:3px;"_s;
    meldung2->setStyleSheet(all.isEmpty()           ? QString()
                            : m_notices->anyAlarm() ? plate + u"color:#c0392b;font-weight:bold;"_s
                                                    : plate);
    meldung2->setCursor(all.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The box reaches down to the snapshot strip where it is shown, else to the window's foot.
    const int lineRoom = 3 * meldung2->fontMetrics().lineSpacing() + 4;
    const int foot = Pic[0] && Pic[0]->isVisibleTo(this) ? Pic[0]->y() - 6 : height() - 6;
    const int room = std::max(lineRoom, foot - m_noticeBox->y());
    const int width = m_noticeBox->width();
    int needed = fillNoticeBox(meldung2, lines, width, room);
    const bool scrolls = needed > room;
    if (scrolls)
        needed = fillNoticeBox(meldung2, lines,
                               width - m_noticeBox->verticalScrollBar()->sizeHint().width(), room);
    m_noticeBox->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
    m_noticeBox->resize(width, std::clamp(needed, lineRoom, room));
    meldung2->setToolTip(meldung2->text().count(u'\n') + 1 < lines.size() ? lines.join(u'\n')
                                                                          : QString());
    if (auto *window = findChild<NoticeListWindow *>(QString(), Qt::FindDirectChildrenOnly);
        window && window->isVisible())
        window->show(all);
}

void cMain::clearOutboxFileNotice(const platform::RequestOutbox &outbox)
{
    // Nothing waits for the file any more: that it could not be saved no longer matters.
    if (outbox.fileUpToDate())
        clearNotice(fileNoticeKey(outbox.file()));
}

QString cMain::fileNoticeKey(const QString &hostFile)
{
    return u"disk."_s + QFileInfo(hostFile).fileName().toLower();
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
                const QString key = fileNoticeKey(hostFile);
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
