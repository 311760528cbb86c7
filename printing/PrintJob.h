#pragma once

#include "printing/PrintSurface.h"

#include <QString>

#include <functional>

// A print job without the printer: what the forms and their callers need to name a target and
// read the outcome. The printer itself lives in its own library, the only one that pulls in
// Qt's print support and with it the widgets.
namespace printing {

// Where a print job goes: a PDF file when one is named, otherwise a printer of the system.
struct PrintTarget {
    QString pdfFile;
    QString printerName; // empty: the system's default printer

    // The PDF file named by the environment variable TARVELO_PRINT_PDF, else the default printer.
    static PrintTarget fromEnvironment();
};

// The outcome of one print job; error is the German text for the staff when nothing (or not
// everything) was printed.
struct PrintResult {
    bool ok = false;
    QString error;
};

// Opens the target, lets draw fill the pages and ends the document. Reports failure when the
// printer cannot be opened or refuses the job.
PrintResult runPrintJob(const PrintTarget &target, const QString &documentName,
                        const std::function<void(PrintSurface &)> &draw);

} // namespace printing
