#include "printing/FormPrinter.h"

using namespace Qt::StringLiterals;

namespace printing {

PrintResult PrintRegistrationForm(const RegistrationFormData &data, RegistrationSource source,
                                  const PrintTarget &target)
{
    const QStringList lines = BuildRegistrationForm(data, source);
    return runPrintJob(target, u"Datenerfassungs - Formular"_s, [&](PrintSurface &printer) {
        PrintRegistrationLines(printer, lines, data.logo);
    });
}

PrintResult PrintExclusionApplication(const ExclusionApplicationData &data,
                                      const PrintTarget &target)
{
    const QStringList lines = BuildExclusionApplication(data);
    bool complete = true;
    PrintResult result =
        runPrintJob(target, u"Antrag auf Spielersperre"_s, [&](PrintSurface &printer) {
            complete = PrintExclusionLines(printer, lines, data.logo);
        });
    if (result.ok && !complete)
        result = PrintResult{false, u"Der Antrag passt nicht auf die Seiten des Druckers. Der "
                                    u"Ausdruck ist unvollständig."_s};
    return result;
}

} // namespace printing
