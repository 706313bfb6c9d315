#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace quorvel::api {

// The object that gRPC completions are posted to. It lives on the UI thread
// for the whole process, so a completion that arrives after its API is gone
// still has a valid receiver. The first call must come from the UI thread.
QObject *uiThreadContext();

// Runs `work` later on the UI thread. Safe to call from any thread; never waits.
template <typename Work> void postToUiThread(Work &&work)
{
    QMetaObject::invokeMethod(uiThreadContext(), std::forward<Work>(work), Qt::QueuedConnection);
}

} // namespace quorvel::api
