/*
 * Queues work on the application object and drains the current thread's events, so tests can let
 * asynchronous answers arrive without sleeping.
 */
#include "tests/support/EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>

namespace quorvel::test {

void post(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void settle()
{
    auto *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    // The bound ends the loop even when work keeps posting more work.
    for (int round = 0; round < 100000; ++round) {
        QCoreApplication::sendPostedEvents();
        // Deferred deletes are sent explicitly, as processEvents() may hold them back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

} // namespace quorvel::test
