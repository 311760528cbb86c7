#pragma once

#include <QString>

namespace devices {

// The sound file of an alert, by the station's alert index: 1 the bell sound chosen in the
// sound list (index 0 to 6), 2 the alarm. Empty for any other alert or list index.
QString alertSoundFile(int alert, int soundListIndex);

// Plays a sound file without waiting; failures are not the caller's concern.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString &hostFile) = 0;
};

SoundPlayer &soundPlayer(); // a silent one until the program installs its own
void setSoundPlayer(SoundPlayer *player);

} // namespace devices
