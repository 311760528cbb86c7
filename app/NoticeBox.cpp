/*
 * Fits station notices into a label. Over-long words get invisible break chances so the label can
 * wrap them. fillNoticeBox drops the oldest lines behind a count line until the text fits a
 * height. A click filter on the label runs a callback.
 */
#include "app/NoticeBox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

constexpr QChar BreakChance(0x200B); // zero-width space

} // namespace

// A word wider than width is cut wherever the next character would overflow the segment, and after
// each separator. Each cut gets a zero-width space, so wrapping can break there while the text
// looks unchanged. A single over-wide character still forms its own segment.
QString breakableNoticeText(const QString &line, const QFontMetrics &metrics, int width)
{
    static const QString separators = u"\\/._-:,;=&?"_s;
    QStringList words = line.split(u' ');
    for (QString &word : words) {
        if (metrics.horizontalAdvance(word) <= width)
            continue;
        QString broken;
        QString segment;
        for (const QChar c : std::as_const(word)) {
            if (!segment.isEmpty() && metrics.horizontalAdvance(segment + c) > width) {
                broken += segment + BreakChance;
                segment.clear();
            }
            segment += c;
            if (separators.contains(c)) {
                broken += segment + BreakChance;
                segment.clear();
            }
        }
        word = broken + segment;
    }
    return words.join(u' ');
}

namespace {

class NoticeClick : public QObject {
public:
    NoticeClick(QLabel *box, std::function<void()> open) : QObject(box), m_open(std::move(open))
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Any mouse button release runs open and is swallowed, so the label never sees it.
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

void onNoticeBoxClick(QLabel *box, std::function<void()> open)
{
    new NoticeClick(box, std::move(open));
}

QString moreNoticesLine(qsizetype leftOut)
{
    return leftOut == 1 ? u"… und 1 weitere Meldung (anklicken zeigt alle)"_s
                        : u"… und %1 weitere Meldungen (anklicken zeigt alle)"_s.arg(leftOut);
}

int fillNoticeBox(QLabel *box, const QStringList &lines, int width, int maxHeight)
{
    box->ensurePolished();
    const QMargins margins = box->contentsMargins();
    // The text width after the label's margins, kept at least 1.
    const int textWidth = std::max(1, width - margins.left() - margins.right() - 2 * box->margin());
    QStringList breakable;
    for (const QString &line : lines)
        breakable.append(breakableNoticeText(line, box->fontMetrics(), textWidth));
    const auto show = [&](qsizetype count) {
        QStringList shown = breakable.mid(0, count);
        if (count < breakable.size())
            shown.append(moreNoticesLine(breakable.size() - count));
        box->setText(shown.join(u'\n'));
        return box->heightForWidth(width);
    };
    // The newest first: fewer notices until they fit, but never none.
    qsizetype count = breakable.size();
    int needed = show(count);
    // Example: five lines too tall show four plus "… und 1 weitere Meldung". The loop stops at one
    // line even if it overflows, so the returned height can exceed maxHeight.
    while (count > 1 && needed > maxHeight)
        needed = show(--count);
    return needed;
}
