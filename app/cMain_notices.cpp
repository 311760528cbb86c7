#include "app/StationNotices.h"
#include "app/cMain.h"

#include "platform/DurableFile.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;

void cMain::setNotice(const QString &key, const QString &text, bool alarm)
{
    m_notices->set(key, text, alarm);
}

void cMain::clearNotice(const QString &key)
{
    m_notices->clear(key);
}

void cMain::showNotices()
{
    meldung2->setText(m_notices->lines().join(u'\n'));
    meldung2->setStyleSheet(m_notices->anyAlarm() ? u"color:#c0392b;font-weight:bold;"_s
                                                  : QString());
}

void cMain::watchFileWrites()
{
    // Writes happen on workers too: the notice is set on the window's thread.
    const QPointer<cMain> self(this);
    platform::setWriteObserver([self](const QString &hostFile, const QString &error) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, hostFile, error] {
                if (!self)
                    return;
                const QString key = u"disk."_s + QFileInfo(hostFile).fileName().toLower();
                if (error.isEmpty())
                    self->clearNotice(key);
                else
                    self->setNotice(key, u"Datei kann nicht gespeichert werden: "_s + error, true);
            },
            Qt::AutoConnection);
    });
}
