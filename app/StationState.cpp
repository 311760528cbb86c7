#include "app/StationState.h"

#include "app/iniDateien.h"

using namespace Qt::StringLiterals;

namespace {
QStringList readList(const QString &section)
{
    QStringList list;
    for (int i = 0;; ++i) {
        // A value can legitimately be empty, so an absent key is told apart by a default
        // that no entry holds.
        const QString value =
            ReadINIValue(stationfiles::clIni, section, QString::number(i), u"\x01"_s);
        if (value == u"\x01"_s)
            break;
        list.append(value);
    }
    return list;
}
} // namespace

void readOnlineStationState(StationState &state)
{
    const QString &cl = stationfiles::clIni;
    state.tarveloverz = ReadINIValue(cl, u"station"_s, u"verz"_s, QString());
    state.tarveloName = ReadINIValue(cl, u"station"_s, u"name"_s, QString());
    state.tarveloStatus = ReadINIValue(cl, u"station"_s, u"status"_s, QString());
    state.HalleName = ReadINIValue(cl, u"station"_s, u"halle"_s, QString());
    state.HallePLZ = ReadINIValue(cl, u"station"_s, u"plz"_s, QString());
    state.flicstoload = readList(u"flicstoload"_s);
    state.flics = readList(u"flics"_s);
}
