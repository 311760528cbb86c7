#pragma once

#include "printing/ExclusionApplication.h"
#include "printing/PrintJob.h"
#include "printing/RegistrationForm.h"

// The printed forms on the system's printer (or the PDF file that stands in for it).
namespace printing {

// The station's logo as the windows show it in `Piclogo` and the forms print it.
QImage stationLogo();

// Builds the registration form and prints it on the target.
PrintResult PrintRegistrationForm(const RegistrationFormData &data, RegistrationSource source,
                                  const PrintTarget &target = PrintTarget::fromEnvironment());

// Builds the exclusion application and prints it on the target.
PrintResult PrintExclusionApplication(const ExclusionApplicationData &data,
                                      const PrintTarget &target = PrintTarget::fromEnvironment());

} // namespace printing
