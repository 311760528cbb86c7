#include "platform/BackgroundHttp.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace platform {

QThreadPool &backgroundPool()
{
    // Every peer has at most one request in flight, and a hanging one holds its thread only
    // up to its bound; this many threads leave room for all of them at once.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(24);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

QFuture<HttpResult> httpGetInBackground(const QByteArray &url, int timeoutMs, qint64 maxBytes,
                                        QObject *context,
                                        std::function<void(const HttpResult &)> done)
{
    auto promise = std::make_shared<QPromise<HttpResult>>();
    auto *watcher = new QFutureWatcher<HttpResult>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::move(done)] {
                         const HttpResult result =
                             watcher->future().resultCount() > 0 ? watcher->result() : HttpResult();
                         watcher->deleteLater();
                         done(result);
                     });
    QFuture<HttpResult> future = promise->future();
    watcher->setFuture(future);
    promise->start();
    backgroundPool().start([promise, url, timeoutMs, maxBytes] {
        promise->addResult(httpGet(url, timeoutMs, maxBytes));
        promise->finish();
    });
    return future;
}

} // namespace platform
