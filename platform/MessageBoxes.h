#pragma once

#include <QString>

namespace platform {

// Message boxes behind one seam so tests answer them instead of blocking.
class MessageBoxes {
public:
    enum Answer { Ok, Yes, No, Cancel };
    virtual ~MessageBoxes() = default;
    virtual void information(const QString &title, const QString &text) = 0;
    virtual void critical(const QString &title, const QString &text) = 0;
    // Yes or No; `preselected` is the button a plain Enter presses. A question whose Yes
    // cannot be undone preselects No.
    virtual Answer question(const QString &title, const QString &text,
                            Answer preselected = Yes) = 0;
};

// A fallback that shows nothing and answers No; the program installs the real one at start.
MessageBoxes &messageBoxes();
void setMessageBoxes(MessageBoxes *boxes);

} // namespace platform
