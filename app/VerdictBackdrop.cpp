#include "app/VerdictBackdrop.h"

#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace app {

QColor verdictColour(int colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void showVerdictColour(QWidget *backdrop, int colour)
{
    // Prepared from the backdrop's own palette the first time a colour is shown; the window's
    // thread is the only caller.
    static QHash<int, QPalette> prepared;
    auto it = prepared.constFind(colour);
    if (it == prepared.cend()) {
        QPalette palette = backdrop->palette();
        palette.setColor(QPalette::Window, verdictColour(colour));
        it = prepared.insert(colour, palette);
    }
    backdrop->setAutoFillBackground(true);
    backdrop->setPalette(*it);
}

void markResultLine(QLabel *line, bool warning, const QString &plainStyle)
{
    if (!warning) {
        line->setStyleSheet(plainStyle);
        return;
    }
    // A warning beside a long result is read whole: the font gives way, not the text.
    QFont font = line->font();
    font.setBold(true);
    int size = 18;
    for (; size > 12; --size) {
        font.setPixelSize(size);
        const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, line->width(), 1 << 20),
                                                             Qt::TextWordWrap, line->text());
        if (needed.height() <= line->height())
            break;
    }
    line->setStyleSheet(
        u"font-size:%1px;font-weight:bold;color:rgb(255,0,0);background:white;"_s.arg(size));
}

} // namespace app
