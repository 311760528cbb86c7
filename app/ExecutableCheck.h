#pragma once

#include <QByteArray>
#include <QString>

// Whether a downloaded file is a whole program for the processor and system the station runs
// on. A server that sends no length and stops early leaves a file that only its tables can
// show to be cut: the headers must be sound and every table and loaded part must lie inside the
// file. The problem in German, empty when the file may be started.
QString executableFileProblem(const QString &hostFile);

// The same for the bytes of an ELF file (the format of this system's programs) and of a
// Windows program file; `bytes` is the whole file.
QString elfProblem(const QByteArray &bytes);
QString peProblem(const QByteArray &bytes);
