/*
 * Chooses, checks and plays alert sounds. alertSoundFile maps an alert index to a file in the data
 * folder. playAlert checks that file with unplayableWav; when the check fails, it writes the
 * synthesized tone from builtInTone into a temp folder and plays that instead. Every play goes
 * through the installed SoundPlayer, or through a silent one while none is set.
 */
#include "devices/AlertSound.h"

#include "platform/DurableFile.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace devices {

QString alertSoundFile(int alert, int soundListIndex)
{
    // Ordered as the sound list: index 0 gives Ring01 and index 6 gives ALERT.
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
    // The bare name wins when it exists. Otherwise the ".wav" path is returned even if it is
    // missing too, and playAlert then reports it.
    return QFileInfo::exists(bare) ? bare : platform::dataPath(name + u".wav"_s);
}

namespace {
class SilentPlayer : public SoundPlayer {
public:
    void play(const QString &) override {}
};
SilentPlayer g_silent;
// Not owned. setSoundPlayer(nullptr) brings back the silent player.
SoundPlayer *g_player = nullptr;
} // namespace

namespace {

quint32 le32(const QByteArray &bytes, qsizetype at)
{
    // Reads four bytes at `at` with no bounds check. The chunk loop keeps at + 8 within the bytes
    // read.
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

struct Note {
    double hz;
    int ms;
};

// Each sound's own few notes; a pause is a note of 0 Hz.
QList<Note> notesOf(const QString &name)
{
    const QString n = name.toLower();
    if (n == u"alert"_s)
        return {{880, 180}, {660, 180}, {880, 180}, {660, 180}, {880, 180}, {660, 180}};
    if (n == u"s_morse"_s)
        return {{1000, 80}, {0, 60}, {1000, 80}, {0, 60}, {1000, 240}};
    if (n == u"s_sirene"_s)
        return {{600, 150}, {750, 150}, {900, 150}, {750, 150}, {600, 150}};
    if (n == u"s_telefon"_s)
        return {{440, 60}, {480, 60}, {440, 60}, {480, 60}, {0, 120}, {440, 60}, {480, 60}};
    if (n == u"s_wecker"_s)
        return {{1200, 70}, {0, 50}, {1200, 70}, {0, 50}, {1200, 70}, {0, 50}, {1200, 70}};
    if (n == u"s_glocken"_s)
        return {{784, 300}, {659, 300}, {523, 400}};
    return {{988, 250}, {784, 400}}; // the door bell, Ring01
}

} // namespace

QString unplayableWav(const QString &hostFile)
{
    QFile file(hostFile);
    if (!file.exists())
        return u"fehlt"_s;
    if (!file.open(QIODevice::ReadOnly))
        return u"nicht lesbar: "_s + file.errorString();
    // Only the first mebibyte is examined. A data chunk that starts beyond it is never reached, so
    // such a file counts as unplayable.
    const QByteArray bytes = file.read(1 << 20);
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return u"keine WAV-Datei"_s;
    bool format = false;
    // Walks the RIFF chunks after the 12-byte header. Each chunk is a 4-byte id, a 4-byte
    // little-endian size and a body padded to even length. The format chunk must come before the
    // data chunk, because `format` is false until "fmt " has been seen.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = le32(bytes, at + 4);
        if (id == "fmt " && at + 10 <= bytes.size())
            format = qFromLittleEndian<quint16>(bytes.constData() + at + 8) == 1; // PCM
        if (id == "data")
            return format && size > 0 ? QString() : u"kein abspielbarer Ton"_s;
        // A chunk size larger than the bytes read ends the walk instead of stepping past the
        // buffer.
        if (size > quint32(bytes.size()))
            break;
        // The pad byte is added for odd sizes: a chunk of size 17 advances 8 + 17 + 1 = 26 bytes.
        at += 8 + qsizetype(size) + (size & 1);
    }
    return u"kein abspielbarer Ton"_s;
}

QByteArray builtInTone(const QString &soundName)
{
    constexpr int Rate = 16000;
    QByteArray samples;
    for (const Note &note : notesOf(soundName)) {
        // At 16000 samples per second, a 180 ms note gives 2880 samples.
        const int count = Rate * note.ms / 1000;
        for (int i = 0; i < count; ++i) {
            // A short fade at both ends keeps the notes from clicking.
            const double edge = std::min({1.0, i / 160.0, (count - i) / 160.0});
            const double v =
                note.hz > 0 ? std::sin(2 * std::numbers::pi * note.hz * i / Rate) * edge : 0.0;
            // The peak amplitude is 12000 of the signed 16-bit range. A 0 Hz note writes silence
            // for its full length.
            put16(samples, quint16(qint16(v * 12000)));
        }
    }
    QByteArray wav;
    wav.append("RIFF");
    // The RIFF size counts everything after this field: the remaining 36 header bytes plus the
    // samples.
    put32(wav, quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, 1); // mono
    put32(wav, Rate);
    // The byte rate is 16000 samples × 2 bytes for mono 16-bit audio. The block align of 2 and the
    // 16 bits per sample below follow from the same format.
    put32(wav, Rate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav.append("data");
    put32(wav, quint32(samples.size()));
    wav.append(samples);
    return wav;
}

QString playAlert(const QString &hostFile)
{
    if (hostFile.isEmpty())
        return {};
    const QString why = unplayableWav(hostFile);
    if (why.isEmpty()) {
        soundPlayer().play(hostFile);
        return {};
    }
    // The tone lies in the temp folder under the sound's own name; it is written once a run.
    const QFileInfo wanted(hostFile);
    // completeBaseName drops only the last extension, so "ALERT" and "ALERT.wav" both map to
    // ALERT.wav here. The same name also picks the notes.
    const QString name = wanted.completeBaseName();
    const QString folder = QDir::temp().filePath(u"tarvelo-toene"_s);
    const QString tone = folder + u'/' + name + u".wav"_s;
    // The tone is written only when the temp copy fails the check, so a good copy from earlier in
    // the run is reused.
    if (!unplayableWav(tone).isEmpty())
        platform::writeFileAtomically(tone, builtInTone(name));
    soundPlayer().play(tone);
    return u"Tondatei "_s + name + u".wav "_s + why +
           u" – ein eingebauter Ton klingt an ihrer Stelle."_s;
}

SoundPlayer &soundPlayer()
{
    return g_player ? *g_player : g_silent;
}
void setSoundPlayer(SoundPlayer *player)
{
    g_player = player;
}

} // namespace devices
