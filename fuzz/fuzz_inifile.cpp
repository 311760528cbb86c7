// INI files as the server or another station may leave them: reading any bytes does not crash,
// and a value the station writes into such a file is what it reads back.
#include "fuzz/FuzzSupport.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("10001.ini"));
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype cut = input.indexOf('\x1E');
    const QByteArray content = cut < 0 ? input : input.left(cut);
    const QString value =
        cut < 0 ? QStringLiteral("x,abj=0") : platform::fromCp1252(input.mid(cut + 1));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            return 0;
    }
    platform::readIni(file, QStringLiteral("settings"), QStringLiteral("DE"), QString());
    platform::findIniValue(file, QStringLiteral("clients"), QStringLiteral("OASIS"));

    // What the reader gives back of a value: cut at the first NUL, its own blanks trimmed (not
    // every space QString knows), one pair of quotes removed.
    const QString expected = platform::trimIniBlanks(value.left(value.indexOf(QChar(u'\0'))));
    const bool quoted = expected.size() >= 2 &&
                        (expected.front() == u'"' || expected.front() == u'\'') &&
                        expected.back() == expected.front();
    if (quoted)
        return 0;
    if (platform::toCp1252(platform::fromCp1252(platform::toCp1252(value))) !=
        platform::toCp1252(value))
        return 0;
    if (!platform::writeIni(file, QStringLiteral("settings"), QStringLiteral("CGUser"), value))
        return 0;
    const std::optional<QString> back =
        platform::findIniValue(file, QStringLiteral("settings"), QStringLiteral("CGUser"));
    fuzz::require(back.has_value() && *back == expected, "value back",
                  value.toUtf8() + "\n---\n" + content);
    return 0;
}
