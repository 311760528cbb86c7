#pragma once

#include "platform/MessageBoxes.h"
#include "platform/ProgramStarter.h"

#include <QList>
#include <QStringList>

namespace testsupport {

// Records every message box and answers questions from a queue (default No).
class RecordingMessageBoxes : public platform::MessageBoxes {
public:
    struct Shown {
        QString kind; // "information", "critical", "question"
        QString title;
        QString text;
        Answer preselected = Ok; // a question's button for a plain Enter
    };
    RecordingMessageBoxes();
    ~RecordingMessageBoxes() override;

    void information(const QString &title, const QString &text) override;
    void critical(const QString &title, const QString &text) override;
    Answer question(const QString &title, const QString &text, Answer preselected = Yes) override;

    void setNextAnswer(Answer answer) { m_answers.append(answer); }
    QList<Shown> shown;

private:
    QList<Answer> m_answers;
};

// Records program starts instead of starting anything.
class RecordingProgramStarter : public platform::ProgramStarter {
public:
    struct Started {
        QString program;
        QStringList arguments;
    };
    RecordingProgramStarter();
    ~RecordingProgramStarter() override;

    bool start(const QString &windowsProgram, const QStringList &arguments) override;

    bool succeed = true;
    QList<Started> started;
};

} // namespace testsupport
