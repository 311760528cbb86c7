/*
 * Fills the online part of the station state from cl.ini. It reads five plain values from section
 * [station] and two ordered lists whose keys are counted up from 0.
 */
#include "app/StationState.h"

#include "app/iniDateien.h"
#include "platform/IniFile.h"

using namespace Qt::StringLiterals;

namespace {
QStringList readList(const QString &section)
{
    // If the keys 0, 1 and 3 are present, the list holds two entries: key 2 is missing, so key 3
    // is never read.
    QStringList list;
    // The list ends at the first key that is missing; an entry may be empty.
    while (const std::optional<QString> value =
               platform::findIniValue(stationfiles::clIni, section, QString::number(list.size())))
        list.append(*value);
    return list;
}
} // namespace

void readOnlineStationState(StationState &state)
{
    const QString &cl = stationfiles::clIni;
    // Each value is an empty string when its key is absent.
    state.tarveloverz = ReadINIValue(cl, u"station"_s, u"verz"_s, QString());
    state.tarveloName = ReadINIValue(cl, u"station"_s, u"name"_s, QString());
    state.tarveloStatus = ReadINIValue(cl, u"station"_s, u"status"_s, QString());
    state.HalleName = ReadINIValue(cl, u"station"_s, u"halle"_s, QString());
    state.HallePLZ = ReadINIValue(cl, u"station"_s, u"plz"_s, QString());
    state.flicstoload = readList(u"flicstoload"_s);
    state.flics = readList(u"flics"_s);
}
