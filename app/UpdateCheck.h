#pragma once

#include "platform/HttpClient.h"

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
// The whole check, whatever the server does: the 60 pauses of 500 ms the attempts are made for.
inline constexpr int UpdateCheckBoundMs = UpdateCheckAttempts * UpdateCheckPauseMs;
inline constexpr int UpdateVersionMaxLength = 15;
// A program file takes minutes on a slow line, not the seconds of a settings file.
inline constexpr int UpdateDownloadTimeoutMs = 10 * 60 * 1000;

// A version name goes into a URL and a file name: only letters, digits, '.', '_' and '-'.
bool isPlainVersionName(const QString &version);

// Why the first bytes of a downloaded update are no program (nothing, or an error page); empty
// when they may be one.
QString programFileProblem(const QByteArray &head);

// How the check and the download wait. The transfers themselves (bounds and size limits) are
// this file's; the start window only runs them off its thread and keeps painting meanwhile.
struct UpdateHooks {
    // Runs one transfer, a call that blocks until it is done; by default right here.
    using Runner = std::function<void(const std::function<void()> &transfer)>;
    Runner runRequest;
    Runner runDownload;
    // Runs after a failed attempt that is followed by another (progress).
    std::function<void(int attempt)> betweenAttempts;
    // The pause between attempts.
    std::function<void(int milliseconds)> pause;
};

// Asks /tarvelo/update/filial_n.ini until a reply with a body comes (an error page ends the
// attempts too, as a failure), at most `attempts` times and within `boundMs` altogether.
UpdateCheckResult checkOfferedVersion(const UpdateHooks &hooks, int attempts = UpdateCheckAttempts,
                                      int boundMs = UpdateCheckBoundMs);

struct UpdateDownloadResult {
    bool ok = false;
    bool needsHttps = false; // not fetched: the server's address is no https:// address
    QString hostFile;        // where the program was stored
    QString error;
};

// Whether a program may be fetched from this server address: only over https://, where the
// transport checks the certificate and the host, so that nobody else on the hall's network can
// hand the station a program to run.
bool isTrustedUpdateAddress(const QByteArray &serverAddress);

// Downloads /tarvelo/update/<version>.exe into temp\<version>.exe and makes it executable. The
// file appears only when the download was complete and is a whole program for this system; a
// cut one or an error page leaves nothing to start. Over plain http nothing is fetched.
UpdateDownloadResult downloadOfferedVersion(const QString &version, const UpdateHooks &hooks = {});

// The host file of the offered version's program.
QString offeredProgramFile(const QString &version);
// Bytes of a download into `hostFile` that are still on their way (the partial file beside it).
qint64 partialDownloadBytes(const QString &hostFile);
