#pragma once

#include "devices/AlertSound.h"

#include <memory>

class QSoundEffect;

// Plays the station's WAV alert sounds through the system's audio output.
class WavPlayer : public devices::SoundPlayer {
public:
    WavPlayer();
    ~WavPlayer() override;
    void play(const QString &hostFile) override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
};
