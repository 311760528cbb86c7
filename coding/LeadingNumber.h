#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace coding {

// The number a text begins with: blanks, tabs and line feeds at the start are skipped, then an
// optional sign and digits with at most one decimal point are read up to the first other
// character. No digits give 0: "07" 7, "5a" 5, "5." 5, "a5" 0, "xy" 0, "-3" -3, ".5" 0.5.
// A number too large for a double gives an infinity of its sign.
double leadingNumber(QStringView text);
double leadingNumber(QByteArrayView text);

// Round to the nearest whole number, a tie to the even one.
double roundHalfEven(double value);

} // namespace coding
