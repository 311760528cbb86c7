#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>

namespace coding {

// Codes of UnscrambleField besides the record fields 0 to 24: the stored credentials.
inline constexpr int OasisPasswordCode = 97;    // OASISpwd
inline constexpr int OasisUserCode = 98;        // OASISUser
inline constexpr int SettingsPasswordCode = 99; // pwdn1

// The key digit of field 0: the third character of the sign-in identifier by the leading-number
// rule, so 0 to 9 for a digit and 0 for anything else or for an identifier of fewer than three
// characters.
int idKeyDigit(QStringView tarveloID);

// A random key digit 1 to 9 for the fields other than 0.
int drawKeyDigit();

struct ScrambleResult {
    // The scrambled text as its single-byte codes (what the hand-over label codierhelper held).
    QByteArray codes;
    // Why the field cannot be stored (a character the code page cannot hold, or a field no key
    // keeps within 1..255); codes is then empty.
    QString error;
    // No key keeps the codes within 1..255; the error names the field for the staff.
    bool outOfRange = false;
    bool ok() const { return error.isEmpty(); }
};

// The field's name as the staff know it from the screen ("Strasse"), for messages.
QString fieldCaption(int fieldIndex);

// Scrambles one record field. Field 0 takes its key from tarveloID and carries no key
// character; every other field gets the key digit character in front. `drawnKey` (1 to 9) is
// the random key; when it would push a code out of 0..255 the next key that keeps every code in
// range is taken. When none does (field 0: when its fixed key does not), the field is refused
// with a message naming it ("Strasse zu lang ..."); no code outside 1..255 is ever written.
ScrambleResult ScrambleField(QStringView clearText, int fieldIndex, QStringView tarveloID,
                             int drawnKey);
// The same with a key drawn by drawKeyDigit().
ScrambleResult ScrambleField(QStringView clearText, int fieldIndex, QStringView tarveloID);

// Restores one scrambled text. `code` 0 to 24 is a record field (0 the IdCode, whose key comes
// from tarveloID), 97 to 99 a stored credential; any other code restores nothing. A field of
// one character comes back from the unchanged tail the scrambled form carries.
QString UnscrambleField(QByteArrayView scrambled, int code, QStringView tarveloID);
// The same, appending the restored text to `out` (as spielerdatahelper collects the fields).
void appendUnscrambled(QString *out, QByteArrayView scrambled, int code, QStringView tarveloID);

// The one-pass restore the record decoding shares: `stored` is a field's codes after its key
// character (field 0 has none), `out` gets at most max(1, size - 2) characters; returns how many
// it wrote. Whole numbers only.
qsizetype restoreFieldCodes(const unsigned char *stored, qsizetype size, int key, char16_t *out);

// The leading number of the two tail characters of a scrambled field, in tenths ("07" 70,
// ".5" 5, "-3" -30, "a5" 0).
int tailTenths(unsigned char first, unsigned char second);

// The character of each Windows-1252 byte.
const std::array<char16_t, 256> &cp1252Characters();

// The scrambled text as it travels: the decimal code of each byte, joined by "-".
QByteArray codeList(QByteArrayView scrambled);

struct CredentialResult {
    QString text;  // the clear text
    QString error; // the stored list holds a number that is no character code
    bool ok() const { return error.isEmpty(); }
};

// A StoredCredential ("112-98-..." from the branch settings file) back to its clear text, for
// the credential codes 97, 98 and 99. Each element is read by the leading-number rule (an empty
// or non-numeric element gives code 0); the empty text gives the empty text. An element outside
// 0..255 fails: the caller keeps what the box held, so a damaged password never reads as "none".
CredentialResult DecodeStoredCredential(QStringView stored, int code);

} // namespace coding
