#pragma once

#include <QStringView>

#include <string>

// Staff type names as they hear them: "Weiss" for "Weiß", "Mueller" or "Muller" for "Müller",
// "sahin" for "Şahin". The search compares guest lines and search words in a spelled-alike
// form: case folded, ß as "ss", letters with accents, cedillas or other marks as their base
// letter (the special letters' tokens of the guest lines count as their letters), and an "e"
// after a, o or u left out, so that ä, ae and a (ö, oe, o; ü, ue, u) read alike.
namespace guestregister {

// Appends the spelled-alike form of `text` as bytes (ASCII for the Latin letters, UTF-8 for
// any other character, never 0xFF).
void appendSpelledAlike(std::string &out, QStringView text);

inline std::string spelledAlike(QStringView text)
{
    std::string out;
    appendSpelledAlike(out, text);
    return out;
}

} // namespace guestregister
