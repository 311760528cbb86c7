#include "coding/LeadingNumber.h"

#include <QByteArray>

#include <cmath>
#include <limits>

namespace coding {

namespace {

template <typename Char> double parse(const Char *text, qsizetype size)
{
    qsizetype i = 0;
    while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    const qsizetype begin = i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    bool point = false;
    int digits = 0;
    int fractionDigits = 0;
    long long mantissa = 0;
    for (; i < size; ++i) {
        const auto c = text[i];
        if (c >= '0' && c <= '9') {
            // Only the first 18 digits go into the mantissa so it stays within a long long; past
            // 15 digits the mantissa is not used anyway.
            if (digits < 18)
                mantissa = mantissa * 10 + (c - '0');
            ++digits;
            if (point)
                ++fractionDigits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A lone sign or point, as in "-" or ".x", reads no digits and gives 0.
    if (digits == 0)
        return 0;
    if (digits <= 15) {
        // Exact: a mantissa of up to 15 digits divided once by an exact power of ten.
        double value = double(mantissa);
        if (fractionDigits > 0)
            value /= std::pow(10.0, fractionDigits);
        return negative ? -value : value;
    }
    QByteArray number;
    number.reserve(i - begin);
    for (qsizetype k = begin; k < i; ++k)
        number += char(text[k]);
    bool ok = false;
    const double value = number.toDouble(&ok);
    // A conversion that fails or comes out not finite gives the infinity of the sign read at the
    // start.
    if (!ok || !std::isfinite(value))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    return value;
}

} // namespace

double leadingNumber(QStringView text)
{
    return parse(text.utf16(), text.size());
}

double leadingNumber(QByteArrayView text)
{
    return parse(text.data(), text.size());
}

double roundHalfEven(double value)
{
    const double below = std::floor(value);
    const double rest = value - below;
    if (rest < 0.5)
        return below;
    if (rest > 0.5)
        return below + 1;
    // Only an exact half reaches here: 2.5 has floor 2, which is even, so 2; 3.5 gives 4; -2.5 has
    // floor -3, fmod gives -1, so -2.
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

} // namespace coding
