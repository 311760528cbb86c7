#pragma once

#include "tests/support/RegisterSite.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace testsupport {

// Calls `action` once, as soon as a search has reached `site`: the query blocks in an event loop
// of its own, so a test acts in the middle of it from there. The watch goes with `context`.
inline void onceSearchArrived(const RegisterSite &site, QObject *context,
                              const std::function<void()> &action)
{
    auto *watch = new QTimer(context);
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, context, [&site, watch, action] {
        if (site.searches().isEmpty())
            return;
        watch->stop();
        watch->deleteLater();
        action();
    });
    watch->start();
}

} // namespace testsupport
