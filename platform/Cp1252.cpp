#include "platform/Cp1252.h"

namespace platform {

namespace {

// 0x80 to 0x9F; the five undefined codes stand for the control character of the same number.
constexpr char16_t HighCodes[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

int codeOf(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i) {
        if (HighCodes[i] == u)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

QChar cp1252Char(unsigned char code)
{
    if (code >= 0x80 && code < 0xA0)
        return QChar(HighCodes[code - 0x80]);
    return QChar(char16_t(code));
}

int cp1252Code(QChar c)
{
    return codeOf(c.unicode());
}

QString fromCp1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes)
        *out++ = cp1252Char(static_cast<unsigned char>(byte));
    return text;
}

QByteArray toCp1252(const QString &text, bool *ok)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    bool all = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int code = codeOf(c.unicode());
        if (code >= 0) {
            bytes.append(static_cast<char>(code));
            continue;
        }
        all = false;
        bytes.append('?');
        // A character outside the basic plane is one character, so one '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    if (ok)
        *ok = all;
    return bytes;
}

} // namespace platform
