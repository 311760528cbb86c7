#pragma once

#include <QString>
#include <QStringView>
#include <span>

// What the settings page accepts in its typed fields: addresses, ports, times and numbers each
// within the range the devices can use, and no character that the upload of the branch file
// cannot carry. Checked when a field is left and again before a save.

enum class FieldRange {
    Whole,         // a whole number from low to high
    Seconds,       // a number of seconds from low to high, a decimal point allowed
    Address,       // an IPv4 address of four numbers 0 to 255, the first 1 to 254; empty passes
    CameraChannel, // a camera number from 1 to 32
    EntranceCamera // a camera number from 1 to 32; 0 or empty is "no camera"
};

struct FieldRule {
    QStringView control; // object name of the field on the settings page
    QStringView caption; // the field as the staff know it
    FieldRange range;
    int low = 0;
    int high = 0;
    bool emptyPasses = false;
};

std::span<const FieldRule> fieldRules();
const FieldRule *fieldRule(QStringView control);

// The message for a text the field does not accept, naming the field and its range; empty when
// the text is accepted.
QString fieldProblem(const FieldRule &rule, const QString &text);

// The German name of a settings page field for messages (its object name when it has none).
QString fieldCaption(QStringView control);

// The columns of the entrance table as its head names them.
inline constexpr QStringView EntranceInputColumn = u"Eingang";
inline constexpr QStringView EntranceRelayColumn = u"Relais";
inline constexpr QStringView EntranceCameraColumn = u"Kamera";
// A message about one box of the entrance table: "Einlass 2, Relais: <text>".
QString entranceMessage(int entrance, QStringView column, const QString &text);

// The characters the upload of the branch file cannot carry: "," ends a line of the file at
// the server, ";" ends a part of the request.
inline constexpr QStringView UploadSeparators = u",;";
// The message for a value holding one of them; empty when there is none.
QString uploadSeparatorProblem(QStringView caption, const QString &text);

// A folder setting holds a station path ("c:\..."): anything else names no folder of the
// station.
bool isStationFolder(const QString &folder);
