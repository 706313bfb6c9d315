/*
 * Runs work on the UI thread by posting an event to one long-lived QObject, whose event() calls
 * the work's run(). The receiver belongs to the thread that first asks for it, since a QObject
 * lives where it was created.
 */
#include "api/UiHandOff.h"

#include <QCoreApplication>
#include <QObject>

namespace quorvel::api {

namespace {

class UiReceiver final : public QObject {
public:
    bool event(QEvent *event) override
    {
        if (event->type() != UiHandOffEvent::eventType())
            return QObject::event(event);
        // The cast relies on the type number alone, so nothing but UiHandOffEvent objects may
        // carry it.
        static_cast<UiHandOffEvent *>(event)->run();
        return true;
    }
};

QObject *uiReceiver()
{
    // Never deleted: gRPC threads may still post to it while the process ends.
    static QObject *const receiver = new UiReceiver;
    return receiver;
}

} // namespace

UiHandOffEvent::UiHandOffEvent() : QEvent(eventType())
{
}

QEvent::Type UiHandOffEvent::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void prepareUiHandOff()
{
    uiReceiver();
}

void postUiEvent(UiHandOffEvent *event)
{
    QCoreApplication::postEvent(uiReceiver(), event);
}

} // namespace quorvel::api
