/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal requested: the handler writes the signal
 * number as one byte into a socket pair, and a QSocketNotifier on the other end calls readSignal
 * on the event loop, which reads it back and emits it. Only the first object creates the pair and
 * installs handlers; its destructor restores the defaults. On Windows nothing is caught.
 */
#include "platform/TerminationSignal.h"

#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

#ifndef Q_OS_WIN

namespace {

constexpr std::array HandledSignals = {SIGTERM, SIGINT, SIGHUP};
// Shared by the handler and the object; -1 means no object has installed handlers, so a second
// object finds g_pipe[0] set and reports installed() false.
int g_pipe[2] = {-1, -1};

// Only what is safe inside a signal handler: one write to the pipe the event loop watches.
extern "C" void onTerminationSignal(int number)
{
    // The interrupted code may be reading errno, and write can change it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // The write end is non-blocking, so a full buffer drops the byte instead of stalling the
    // handler.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignal::TerminationSignal(QObject *parent) : QObject(parent)
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(qintptr(g_pipe[0]), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignal::readSignal);
    struct sigaction action = {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : HandledSignals)
        ::sigaction(number, &action, nullptr);
}

TerminationSignal::~TerminationSignal()
{
    if (!m_notifier)
        return;
    // Defaults come back before the pair closes, so a late signal never writes to a closed
    // descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : HandledSignals)
        ::sigaction(number, &action, nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignal::readSignal()
{
    unsigned char byte = 0;
    if (::read(g_pipe[0], &byte, 1) == 1)
        Q_EMIT requested(int(byte));
}

#else

// Windows ends a program through its windows; there is nothing to catch here.
TerminationSignal::TerminationSignal(QObject *parent) : QObject(parent) {}
TerminationSignal::~TerminationSignal() = default;
void TerminationSignal::readSignal() {}

#endif

} // namespace platform
