#include "devices/AlertSound.h"

#include "platform/WinPath.h"

#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace devices {

QString alertSoundFile(int alert, int soundListIndex)
{
    static const QStringList bells{u"Ring01"_s,   u"S_Morse"_s,   u"S_Sirene"_s, u"S_Telefon"_s,
                                   u"S_Wecker"_s, u"S_Glocken"_s, u"ALERT"_s};
    QString name;
    if (alert == 1 && soundListIndex >= 0 && soundListIndex < bells.size())
        name = bells.at(soundListIndex);
    else if (alert == 2)
        name = u"ALERT"_s;
    if (name.isEmpty())
        return {};
    // The files lie in the data folder, named without extension; a ".wav" copy also serves.
    const QString bare = platform::dataPath(name);
    return QFileInfo::exists(bare) ? bare : platform::dataPath(name + u".wav"_s);
}

namespace {
class SilentPlayer : public SoundPlayer {
public:
    void play(const QString &) override {}
};
SilentPlayer g_silent;
SoundPlayer *g_player = nullptr;
} // namespace

SoundPlayer &soundPlayer()
{
    return g_player ? *g_player : g_silent;
}
void setSoundPlayer(SoundPlayer *player)
{
    g_player = player;
}

} // namespace devices
