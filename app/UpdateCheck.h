#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The update check of an online start: which station version the central server offers.
struct UpdateCheckResult {
    bool failed = true; // no usable reply: the start goes on as if nothing were offered
    QString version;    // the offered version when not failed
    int attempts = 0;
};

inline constexpr int UpdateCheckAttempts = 60;
inline constexpr int UpdateCheckPauseMs = 500;
inline constexpr int UpdateRequestTimeoutMs = 10000;
inline constexpr int UpdateVersionMaxLength = 15;

// A version name goes into a URL and a file name: only letters, digits, '.', '_' and '-'.
bool isPlainVersionName(const QString &version);

// Why the first bytes of a downloaded update are no program (nothing, or an error page); empty
// when they may be one.
QString programFileProblem(const QByteArray &head);

// Asks /tarvelo/update/filial_n.ini up to `attempts` times until a reply is not empty;
// `betweenAttempts` runs after each empty reply (it shows progress and pauses).
UpdateCheckResult checkOfferedVersion(int attempts,
                                      const std::function<void(int attempt)> &betweenAttempts);

struct UpdateDownloadResult {
    bool ok = false;
    QString hostFile; // where the program was stored
    QString error;
};

// Downloads /tarvelo/update/<version>.exe into temp\<version>.exe and makes it executable.
UpdateDownloadResult downloadOfferedVersion(const QString &version);
