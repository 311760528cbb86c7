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

// Why `hostFile` cannot be played as a WAV file (missing, unreadable, no PCM sound in it);
// empty when it can.
QString unplayableWav(const QString &hostFile);

// The tone played in place of a sound file the station lacks: a complete PCM WAV file, its
// pitch and rhythm chosen by the file's name (the alarm rises and falls, each bell its own).
QByteArray builtInTone(const QString &soundName);

// Plays `hostFile`; when it cannot be played, the built-in tone of its name sounds instead and
// the returned text says which file is missing (empty when the file itself played).
QString playAlert(const QString &hostFile);

} // namespace devices
