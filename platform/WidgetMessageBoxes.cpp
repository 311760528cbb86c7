/*
 * Shows the MessageBoxes prompts as modal Qt message boxes parented to the active window, so each
 * call returns only once the box is closed.
 */
#include "platform/WidgetMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

void WidgetMessageBoxes::information(const QString &title, const QString &text)
{
    QMessageBox::information(QApplication::activeWindow(), title, text);
}

void WidgetMessageBoxes::critical(const QString &title, const QString &text)
{
    QMessageBox::critical(QApplication::activeWindow(), title, text);
}

MessageBoxes::Answer WidgetMessageBoxes::question(const QString &title, const QString &text,
                                                  Answer preselected)
{
    const QMessageBox::StandardButton button = QMessageBox::question(
        QApplication::activeWindow(), title, text, QMessageBox::Yes | QMessageBox::No,
        preselected == No ? QMessageBox::No : QMessageBox::Yes);
    // Any button other than Yes is reported as No.
    return button == QMessageBox::Yes ? Yes : No;
}

} // namespace platform
