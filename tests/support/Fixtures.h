#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// A credential as the central server stores it in the branch settings file.
QByteArray credential(const QString &plain);

// A stored record line made with the station's own coding for sign-in `tarveloID`: the guest
// with the given surname, first names and birth date, born in Kassel, of branch 10001, `flags`
// as field 15 (created 01.02.2024 by branch 10001, no house ban unless given).
QByteArray storedGuestLine(const QString &surname, const QString &firstNames,
                           const QString &birthDate, const QString &tarveloID,
                           const QString &flags = QStringLiteral("01.02.2024;10001;0"));

} // namespace testsupport
