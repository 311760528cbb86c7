#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// A credential as the central server stores it in the branch settings file.
QByteArray credential(const QString &plain);

// A stored record line made with the station's own coding for sign-in `tarveloID`: the guest
// with the given surname, first names and birth date, born in Kassel, of branch 10001.
QByteArray storedGuestLine(const QString &surname, const QString &firstNames,
                           const QString &birthDate, const QString &tarveloID);

} // namespace testsupport
