#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>

#include <functional>

class QThreadPool;

namespace platform {

// The threads that carry the station's background requests (entrance inputs, door switch-offs,
// the admission log, change marks), so the window's thread never waits on a peer.
QThreadPool &backgroundPool();

// Runs httpGet on a background thread and hands the result to `done` on the thread of
// `context`, through its event loop. Nothing is called when `context` is gone by then.
// The future lets an owner that goes away wait for the answer itself.
QFuture<HttpResult> httpGetInBackground(const QByteArray &url, int timeoutMs, qint64 maxBytes,
                                        QObject *context,
                                        std::function<void(const HttpResult &)> done);

} // namespace platform
