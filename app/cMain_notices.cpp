#include "app/StationNotices.h"
#include "app/cMain.h"

#include <QLabel>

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
