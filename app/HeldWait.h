#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <initializer_list>

namespace app {

// Runs `work` off the window's thread while the staff wait for it (the start-up load, a search
// that fetches guest files): every window stays painted and answering, the busy cursor shows,
// and the staff's keys, clicks and wheel turns are held back until the work is done, so that
// nothing changes the screen under the answer. The work must not touch widgets.
void waitHeld(const std::function<void()> &work);
// The same; `refused` is called on the window's thread for each key press or click held back,
// so that the staff learn why nothing happens.
void waitHeldRefusing(const std::function<void()> &work, const std::function<void()> &refused);

// While it lives, a wait the staff did not start (the start-up load, the reload that puts a new
// table in the old one's place) holds their input without losing what they type. Text keys and
// the keys that edit within a field (Backspace, Delete, Left, Right, Home, End) reach the field
// that had the keyboard, in order, once no wait holds the input any more; keys typed after the
// wait but before those went out follow them. A key that would act (Enter, Escape, Tab, arrows
// up and down, Space on a button, a combination with Ctrl or Alt) is refused through `refused`
// on the window's thread, as is every key after it in the same wait and every click: the text
// typed before it stays, the staff press it again. Clicks stay refused until the kept keys are
// in their fields, so that nothing acts on fields still short of them. A modal dialog keeps its
// input. `ended` runs when it goes. `context` going first drops both calls.
// A text key typed where no field takes text (the window still loading) goes to the field that
// has the keyboard once one does, unless `keepsFieldless` says no: then it is refused like a key
// that would act, since the field it would land in is none the staff chose.
class KeptInput {
public:
    KeptInput(QObject *context, std::function<void()> refused, std::function<void()> ended = {},
              std::function<bool()> keepsFieldless = {});
    ~KeptInput();
    KeptInput(const KeptInput &) = delete;
    KeptInput &operator=(const KeptInput &) = delete;

private:
    QPointer<QObject> m_context;
    std::function<void()> m_ended;
};

// Swallows Enter and Return (and Space on a button) in the controls of the given windows for
// as long as it lives, while a check waits for the register or a look-up: the focus may have
// passed to a button such as "Formular drucken", which must not act on the guest under check.
// Windows gone meanwhile are passed over.
class EnterHold : public QObject {
public:
    explicit EnterHold(std::initializer_list<QWidget *> windows);
    ~EnterHold() override;
    EnterHold(const EnterHold &) = delete;
    EnterHold &operator=(const EnterHold &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QWidget>> m_windows;
};

} // namespace app
