#pragma once

#include "platform/HttpClient.h"
#include "platform/RequestOutbox.h"

#include <QByteArray>
#include <QString>

namespace guestregister {

// Change marks (timestampF.cgi) the server has not confirmed. Until the server answers "OK" the
// other stations of the group neither load the guest saved here nor refuse a second record of
// the same person, so a mark is never dropped: it waits as one line in a file in the data folder
// (see platform::RequestOutbox) and is sent again in the background until the server confirms
// it, across restarts. The file goes once no mark waits.
//
// add(target, error) may be called from any thread (the save runs off the window's thread); the
// mark is sent on the outbox's thread. It is false, and says why, when the file could not take
// the mark: the mark waits in memory then.
class ChangeMarkOutbox : public platform::RequestOutbox {
    Q_OBJECT

public:
    // "aenderungsmarken.txt" in the data folder.
    static QString defaultFile();

    explicit ChangeMarkOutbox(const QString &file, QObject *parent = nullptr);
};

// Whether the server confirmed a change mark: a whole 2xx reply reading "OK".
bool changeMarkAccepted(const platform::HttpResult &reply);
// Why a change mark was not confirmed.
QString changeMarkProblem(const platform::HttpResult &reply);
// What meldung2 says while marks wait.
QString changeMarkMessage(int count, const QString &lastError);

} // namespace guestregister
