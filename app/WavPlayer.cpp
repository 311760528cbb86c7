#include "app/WavPlayer.h"

#include <QSoundEffect>
#include <QUrl>

WavPlayer::WavPlayer() : m_effect(std::make_unique<QSoundEffect>()) {}

WavPlayer::~WavPlayer() = default;

void WavPlayer::play(const QString &hostFile)
{
    // A new alert cuts the one still playing, as the original's asynchronous call did.
    m_effect->stop();
    m_effect->setSource(QUrl::fromLocalFile(hostFile));
    m_effect->play();
}
