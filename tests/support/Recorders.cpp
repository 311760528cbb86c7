/*
 * Implements the two recording test doubles: each message box and each program start is appended
 * to a public list instead of being shown or run, questions take the next queued answer, and start
 * reports the `succeed` flag. Each destructor removes the recorder from the platform seam, but
 * only when it is the one currently installed.
 */
#include "tests/support/Recorders.h"

using namespace Qt::StringLiterals;

namespace testsupport {

RecordingMessageBoxes::RecordingMessageBoxes() = default;
// A recorder that is still installed when it goes must not be left behind as a dangling seam.
RecordingMessageBoxes::~RecordingMessageBoxes()
{
    // Compared by address, so a different recorder installed since then stays in place.
    if (&platform::messageBoxes() == this)
        platform::setMessageBoxes(nullptr);
}

void RecordingMessageBoxes::information(const QString &title, const QString &text)
{
    shown.append({u"information"_s, title, text});
}

void RecordingMessageBoxes::critical(const QString &title, const QString &text)
{
    shown.append({u"critical"_s, title, text});
}

platform::MessageBoxes::Answer
RecordingMessageBoxes::question(const QString &title, const QString &text, Answer preselected)
{
    shown.append({u"question"_s, title, text, preselected});
    // Queued answers are used first in, first out; once the queue is empty every question gets No,
    // whatever was preselected. For example, two setNextAnswer(Yes) calls answer two questions,
    // and the third gets No.
    return m_answers.isEmpty() ? No : m_answers.takeFirst();
}

RecordingProgramStarter::RecordingProgramStarter() = default;
RecordingProgramStarter::~RecordingProgramStarter()
{
    if (&platform::programStarter() == this)
        platform::setProgramStarter(nullptr);
}

bool RecordingProgramStarter::start(const QString &windowsProgram, const QStringList &arguments)
{
    started.append({windowsProgram, arguments});
    // The start is recorded even when `succeed` is false, so a test can check that a failed start
    // was attempted.
    return succeed;
}

} // namespace testsupport
