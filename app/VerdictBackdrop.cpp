#include "app/VerdictBackdrop.h"

#include <QHash>
#include <QPalette>
#include <QWidget>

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

} // namespace app
