#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// The end the system asks for (SIGTERM at a shutdown of the PC, SIGINT, SIGHUP) arrives as a
// signal of the event loop, so the program ends the way it ends by its own button: doors
// switched off, the log outbox left complete on disk, the instance lock released. Only one
// instance may exist; a second request while the first is handled changes nothing, and the
// system's default takes over again once this object is gone.
class TerminationSignal : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(QObject *parent = nullptr);
    ~TerminationSignal() override;

    bool installed() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void requested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform
