#pragma once

#include "coding/RecordCoding.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// How many guests a benchmark's register holds: TARVELO_BENCH_GUESTS (scripts/bench passes its
// number on), 100,000 when not set.
inline int benchGuestCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("TARVELO_BENCH_GUESTS", &ok);
    return ok && count > 0 ? count : 100000;
}

// Deterministic guests with German, Turkish and Polish names, so that tokens and letters occur
// as in real tables: fields 1 to 15 of guest i, as typed (not yet token-coded), without key.
inline coding::RecordFields benchGuestFields(int i)
{
    using namespace Qt::StringLiterals;
    static const QStringList surnames = {u"Müller"_s, u"Şahin"_s,      u"Öztürk"_s, u"Schmidt"_s,
                                         u"Yılmaz"_s, u"Weißgerber"_s, u"Kaya"_s,   u"Dvořák"_s};
    static const QStringList firstNames = {u"Ayşe"_s,    u"Hans-Jürgen"_s, u"Gökçe"_s, u"Anna"_s,
                                           u"İbrahim"_s, u"Łukasz"_s,      u"Zoë"_s};
    static const QStringList towns = {u"Köln"_s, u"Dortmund"_s, u"Frankfurt am Main"_s, u"Essen"_s,
                                      u"München"_s};
    const auto twoDigits = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    coding::RecordFields f;
    f[1] = surnames[i % surnames.size()];
    f[2] = firstNames[(i / 3) % firstNames.size()];
    f[5] = twoDigits(1 + i % 28) + u'.' + twoDigits(1 + (i / 28) % 12) + u'.' +
           QString::number(1940 + i % 60);
    f[6] = towns[(i / 7) % towns.size()];
    f[7] = QString::number(10000 + (i * 37) % 89999);
    f[8] = towns[i % towns.size()];
    f[9] = u"Hauptstraße"_s;
    f[10] = i % 4 == 0 ? u"Roulette, Black Jack"_s : QString();
    f[11] = QString::number(1 + i % 200);
    f[12] = u"Personalausweis"_s;
    f[15] = u"01.02.2024;0815;0"_s;
    return f;
}
