#pragma once

#include <QString>

namespace platform {

// Loads Qt's own German texts ("qtbase_de" from Qt's translations folder) into the running
// application, so that the standard dialogs and buttons ("Ja", "Nein", "Abbrechen") speak German
// as every other text of the station does. False, with the reason, when the file cannot be
// loaded; the dialogs then keep Qt's English captions.
bool installGermanQtTranslations(QString *error = nullptr);

} // namespace platform
