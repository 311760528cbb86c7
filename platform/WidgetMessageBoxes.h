#pragma once

#include "platform/MessageBoxes.h"

namespace platform {

// The real message boxes: modal QMessageBox over the active window.
class WidgetMessageBoxes : public MessageBoxes {
public:
    void information(const QString &title, const QString &text) override;
    void critical(const QString &title, const QString &text) override;
    Answer question(const QString &title, const QString &text, Answer preselected = Yes) override;
};

} // namespace platform
