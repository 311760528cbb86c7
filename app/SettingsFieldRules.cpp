/*
 * Checks the typed fields of the settings page against a fixed rule table and builds the German
 * messages about them. fieldProblem trims the text and lets an empty one pass where the rule
 * allows. It then applies the check its FieldRange selects, returning an empty string on success
 * or a message naming the field's caption and range. fieldCaption, entranceMessage and
 * uploadSeparatorProblem supply names and messages for other checks, and isStationFolder decides
 * which paths count as station folders.
 */
#include "app/SettingsFieldRules.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
using R = FieldRange;
// The relay ranges are those the relay box's address accepts.
constexpr FieldRule Rules[] = {
    {u"RIP0", u"Relais-Adresse 1. Stelle", R::Whole, 1, 254},
    {u"RIP1", u"Relais-Adresse 2. Stelle", R::Whole, 0, 255},
    {u"RIP", u"Relais-Adresse 3. Stelle", R::Whole, 0, 255},
    {u"RP", u"Relais-Port", R::Whole, 1, 65535},
    {u"R1sec", u"Relais-Impuls in Sek", R::Seconds, 1, 65},
    {u"GIP0", u"Einlass 0, Relais", R::Whole, 1, 254, true},
    {u"GIP1", u"Einlass 1, Relais", R::Whole, 1, 254, true},
    {u"GIP2", u"Einlass 2, Relais", R::Whole, 1, 254, true},
    {u"GIP3", u"Einlass 3, Relais", R::Whole, 1, 254, true},
    {u"GIP4", u"Einlass 4, Relais", R::Whole, 1, 254, true},
    {u"GIP5", u"Einlass 5, Relais", R::Whole, 1, 254, true},
    {u"CGIP", u"Kamera-Adresse", R::Address, 0, 0, true},
    {u"CGP1", u"Kamera-Port 1", R::Whole, 1, 65535},
    {u"CGP2", u"Kamera-Port 2", R::Whole, 1, 65535},
    {u"CGP3", u"Kamera-Port 3", R::Whole, 1, 65535},
    {u"CGCam", u"Kamera-Kanal", R::CameraChannel, 1, 32},
    {u"Cam0", u"Einlass 0, Kamera", R::EntranceCamera, 1, 32, true},
    {u"Cam1", u"Einlass 1, Kamera", R::EntranceCamera, 1, 32, true},
    {u"Cam2", u"Einlass 2, Kamera", R::EntranceCamera, 1, 32, true},
    {u"Cam3", u"Einlass 3, Kamera", R::EntranceCamera, 1, 32, true},
    {u"Cam4", u"Einlass 4, Kamera", R::EntranceCamera, 1, 32, true},
    {u"Cam5", u"Einlass 5, Kamera", R::EntranceCamera, 1, 32, true},
};

struct Caption {
    QStringView control;
    QStringView caption;
};
// Captions for fields without a range rule, so fieldCaption can still name them in German.
constexpr Caption Captions[] = {
    {u"NP", u"Firmenname auf Ausdruck"}, {u"Dir1", u"Fingerprint-Ordner"},
    {u"GpicP", u"Foto-Ordner"},          {u"CGUser", u"Kamera-Benutzer"},
    {u"CGpwd", u"Kamera-Passwort"},
};

bool wholeNumber(const QString &text, int low, int high)
{
    // At most six digits and nothing else, so toInt cannot overflow and signs, blanks or a decimal
    // point fail: "080" passes as 80, while "+80" and "8.0" fail.
    static const QRegularExpression digits(u"^[0-9]{1,6}$"_s);
    if (!digits.match(text).hasMatch())
        return false;
    const int value = text.toInt();
    return value >= low && value <= high;
}

bool seconds(const QString &text, int low, int high)
{
    // Up to six whole digits and at most three decimals: for R1sec (1 to 65), "1.5" passes, "65.5"
    // fails the range and "1.2345" fails the pattern.
    static const QRegularExpression number(u"^[0-9]{1,6}(\\.[0-9]{1,3})?$"_s);
    if (!number.match(text).hasMatch())
        return false;
    const double value = text.toDouble();
    return value >= low && value <= high;
}

bool address(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!wholeNumber(parts.at(i), i == 0 ? 1 : 0, i == 0 ? 254 : 255))
            return false;
    return true;
}
} // namespace

std::span<const FieldRule> fieldRules()
{
    return Rules;
}

const FieldRule *fieldRule(QStringView control)
{
    for (const FieldRule &rule : Rules)
        if (rule.control == control)
            return &rule;
    return nullptr;
}

QString fieldProblem(const FieldRule &rule, const QString &typed)
{
    // Surrounding blanks never count, so " 80 " is checked as "80"; an empty text fails every
    // range unless emptyPasses is set, as it is for the camera address and the entrance relay and
    // camera boxes.
    const QString text = typed.trimmed();
    if (text.isEmpty() && rule.emptyPasses)
        return {};
    const QString name = rule.caption.toString();
    switch (rule.range) {
    case R::Whole:
        if (wholeNumber(text, rule.low, rule.high))
            return {};
        return u"Eingabefehler ! %1: bitte eine ganze Zahl von %2 bis %3 eingeben."_s.arg(name)
            .arg(rule.low)
            .arg(rule.high);
    case R::Seconds:
        if (seconds(text, rule.low, rule.high))
            return {};
        return u"Eingabefehler ! %1: bitte eine Zahl von %2 bis %3 Sekunden eingeben."_s.arg(name)
            .arg(rule.low)
            .arg(rule.high);
    case R::Address:
        if (address(text))
            return {};
        return u"Eingabefehler ! %1: bitte eine IP-Adresse aus vier Zahlen eingeben, "
               u"z. B. 192.168.2.20 (die erste von 1 bis 254, die anderen von 0 bis 255)."_s.arg(
                   name);
    case R::CameraChannel:
        if (wholeNumber(text, rule.low, rule.high))
            return {};
        // The accepted range comes from the rule, but this message states 1 to 32 in its own text.
        return u"Eingabefehler ! %1: bitte eine Kameranummer von 1 bis 32 eingeben."_s.arg(name);
    case R::EntranceCamera:
        // 0 is accepted by name because the rule's range starts at 1; "00" is not the same text
        // and so fails.
        if (text == u"0"_s || wholeNumber(text, rule.low, rule.high))
            return {};
        return u"Eingabefehler ! %1: bitte eine Kameranummer von 1 bis 32 eingeben "
               u"(0 oder leer: keine Kamera)."_s.arg(name);
    }
    return {};
}

QString fieldCaption(QStringView control)
{
    // Rules are searched before Captions, and an unknown control falls back to its object name:
    // "GIP2" gives "Einlass 2, Relais", "Dir1" gives "Fingerprint-Ordner", and "K2" stays "K2".
    if (const FieldRule *rule = fieldRule(control))
        return rule->caption.toString();
    for (const Caption &c : Captions)
        if (c.control == control)
            return c.caption.toString();
    return control.toString();
}

QString entranceMessage(int entrance, QStringView column, const QString &text)
{
    return u"Einlass %1, %2: %3"_s.arg(QString::number(entrance), column.toString(), text);
}

QString uploadSeparatorProblem(QStringView caption, const QString &text)
{
    // Reports only the first separator, in UploadSeparators order, that the text contains: for
    // "a;b,c" the message names ','.
    for (QChar c : UploadSeparators) {
        if (text.contains(c))
            return u"Eingabefehler ! %1: das Zeichen \"%2\" kann nicht zum Server übertragen "
                   u"werden. Bitte entfernen Sie es; es wurde nichts gespeichert."_s.arg(
                       caption.toString(), QString(c));
    }
    return {};
}

bool isStationFolder(const QString &folder)
{
    // Only drive c counts, in either case and with either slash: "C:/Daten" and "c:\x" pass, while
    // "d:\x" and a bare "c:" do not.
    return folder.size() >= 3 && folder.at(0).toLower() == u'c' && folder.at(1) == u':' &&
           (folder.at(2) == u'\\' || folder.at(2) == u'/');
}
