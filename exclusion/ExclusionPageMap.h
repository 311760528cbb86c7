#pragma once

#include <QString>

// The names of the register's form elements. They are site data, kept in the page map file
// that the settings load downloads from the central server, and read at the moment they are
// needed, so a fresh download counts at once.
namespace exclusion {

inline constexpr char16_t PageMapFile[] = u"c:\\ProgramData\\Vantro\\tarvelo\\oasis.ini";

// Section LOG: the login form's fields and its button.
struct LoginElements {
    QString user;     // U
    QString userNr;   // UN
    QString password; // PW
    QString button;   // B
};

// Section LOOK: the search form's fields and its button.
struct SearchElements {
    QString surname;    // NN
    QString firstNames; // VN
    QString birthDate;  // G
    QString button;     // B
};

// A missing file, section or key reads as the empty name.
LoginElements readLoginElements(const QString &file = QString::fromUtf16(PageMapFile));
SearchElements readSearchElements(const QString &file = QString::fromUtf16(PageMapFile));

} // namespace exclusion
