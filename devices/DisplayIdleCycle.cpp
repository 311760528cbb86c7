/*
 * Advances the status displays' idle counter once per tick. When the count reaches
 * DisplayIdleTicks, it picks the next of the two idle pictures and, in the second overload, sends
 * that picture's frames to every listed display.
 */
#include "devices/DisplayIdleCycle.h"

using namespace Qt::StringLiterals;

namespace devices {
namespace {

// The leading whole number of a caption, as the counter has always been read: "abc" is 0.
int leadingNumber(const QString &caption)
{
    const QString text = caption.trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    const qsizetype digitsFrom = end;
    // At most nine digits are taken, so toInt cannot overflow. "12abc" gives 12, while a lone "-"
    // or "abc" gives 0.
    while (end < text.size() && text[end].isDigit() && end - digitsFrom < 9)
        ++end;
    if (end == digitsFrom)
        return 0;
    return text.left(end).toInt();
}

} // namespace

DisplayIdleCycle::Step DisplayIdleCycle::tick(const QString &counter)
{
    int value = leadingNumber(counter);
    // A negative caption is returned unchanged, which keeps the count suspended.
    if (value <= -1)
        return {counter, -1};
    ++value;
    // Counting from "0", five ticks give 1 to 5. The sixth tick reaches 6, resets the caption to
    // "0" and shows a picture.
    if (value < DisplayIdleTicks)
        return {QString::number(value), -1};
    // From the initial -1 the first idle step shows picture 6 and sets the toggle to 0. The steps
    // after that alternate 5, 6, 5, and so on.
    const int picture = m_toggle == 0 ? FirstIdlePicture : SecondIdlePicture;
    m_toggle = m_toggle == 0 ? 1 : 0;
    return {u"0"_s, picture};
}

DisplayIdleCycle::Step DisplayIdleCycle::tick(const QString &counter,
                                              const std::array<int, 5> &comPorts,
                                              DisplayPorts &ports)
{
    const Step step = tick(counter);
    if (step.picture < 0)
        return step;
    const QByteArray frames = displayImageFrames(step.picture);
    for (int comPort : comPorts)
        if (comPort > 0)
            ports.send(comPort, frames);
    return step;
}

} // namespace devices
