// The alert sounds of the check screen.
#include "app/cMain.h"

#include "devices/AlertSound.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

void cMain::playSound(const QString &hostFile)
{
    if (hostFile.isEmpty())
        return;
    // The key is the file name without folder or extensions, lowercased: "/snd/Alarm.WAV" gives
    // "sound.alarm", so a later good play clears that notice.
    const QString key = u"sound."_s + QFileInfo(hostFile).completeBaseName().toLower();
    const QString missing = devices::playAlert(hostFile);
    if (missing.isEmpty())
        clearNotice(key);
    else
        setNotice(key, missing);
}
