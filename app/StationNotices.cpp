/*
 * Keeps the station's notices in one list with the newest at the front, one entry per key. Only
 * set, clear and clearPrefix change the list, and each emits changed only when something really
 * changed. The readers walk the list in order, so text, texts and lines all see the newest notice
 * first.
 */
#include "StationNotices.h"

#include "platform/Clock.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void StationNotices::set(const QString &key, const QString &text, bool alarm)
{
    if (text.isEmpty()) {
        clear(key);
        return;
    }
    // An older notice under the same key is removed before the new one is put in front, so no key
    // is ever listed twice and a changed text moves to the top with a fresh time.
    const auto it = std::find_if(m_notices.begin(), m_notices.end(),
                                 [&](const Notice &n) { return n.key == key; });
    if (it != m_notices.end()) {
        if (it->text == text && it->alarm == alarm)
            return;
        m_notices.erase(it);
    }
    m_notices.prepend(Notice{key, text, platform::clock().now(), alarm});
    Q_EMIT changed();
}

void StationNotices::clear(const QString &key)
{
    // removeIf reports how many notices went, so clearing a key that is not there leaves the list
    // as it was and emits nothing.
    if (m_notices.removeIf([&](const Notice &n) { return n.key == key; }) > 0)
        Q_EMIT changed();
}

void StationNotices::clearPrefix(const QString &prefix)
{
    if (m_notices.removeIf([&](const Notice &n) { return n.key.startsWith(prefix); }) > 0)
        Q_EMIT changed();
}

QString StationNotices::text(const QString &key) const
{
    for (const Notice &n : m_notices) {
        if (n.key == key)
            return n.text;
    }
    // An empty text means no notice under the key; has() relies on this, since set never stores an
    // empty text.
    return {};
}

bool StationNotices::anyAlarm() const
{
    return std::any_of(m_notices.begin(), m_notices.end(), [](const Notice &n) { return n.alarm; });
}

QStringList StationNotices::texts() const
{
    QStringList out;
    for (const Notice &n : m_notices)
        out.append(n.text);
    return out;
}

QStringList StationNotices::lines() const
{
    QStringList out;
    for (const Notice &n : m_notices)
        out.append(n.since.toString(u"HH:mm"_s) + u"  "_s + n.text);
    return out;
}
