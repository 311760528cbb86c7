#include "platform/MessageBoxes.h"

namespace platform {

namespace {

// Where no real boxes are installed (tools, tests without a recorder) nothing may block.
class SilentMessageBoxes : public MessageBoxes {
public:
    void information(const QString &, const QString &) override {}
    void critical(const QString &, const QString &) override {}
    Answer question(const QString &, const QString &, Answer = Yes) override { return No; }
};

SilentMessageBoxes &silentBoxes()
{
    static SilentMessageBoxes boxes;
    return boxes;
}

MessageBoxes *s_boxes = nullptr;

} // namespace

MessageBoxes &messageBoxes()
{
    return s_boxes ? *s_boxes : silentBoxes();
}

void setMessageBoxes(MessageBoxes *boxes)
{
    s_boxes = boxes;
}

} // namespace platform
