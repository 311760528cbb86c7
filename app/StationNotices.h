#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// What the station wants staff to know beside the guest on screen (data not loaded, server
// away, a door that did not close, log lines waiting, a file that could not be saved). Each
// notice has a key of its own, so a cause replaces or clears its own notice and never another's;
// the second message line and the touch terminal show the current notices, newest first.
class StationNotices : public QObject {
    Q_OBJECT

public:
    struct Notice {
        QString key;
        QString text;
        QDateTime since;    // when the text was last set
        bool alarm = false; // shown in red (a door that did not close, a file not saved)
    };

    using QObject::QObject;

    // Sets the notice under key (an empty text clears it). A notice whose text and colour stay
    // keeps its place and time.
    void set(const QString &key, const QString &text, bool alarm = false);
    void clear(const QString &key);
    // Clears every notice whose key starts with prefix (all of one kind, such as every door).
    void clearPrefix(const QString &prefix);

    QString text(const QString &key) const;
    bool has(const QString &key) const { return !text(key).isEmpty(); }
    bool anyAlarm() const;
    bool isEmpty() const { return m_notices.isEmpty(); }
    // Newest first.
    const QList<Notice> &current() const { return m_notices; }
    // The texts, newest first.
    QStringList texts() const;
    // One line per notice, newest first, each with the time it was set ("20:47 text").
    QStringList lines() const;

Q_SIGNALS:
    void changed();

private:
    QList<Notice> m_notices;
};
