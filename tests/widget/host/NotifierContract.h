// What every platform's notifier promises, checked against a stand-in for the platform's
// service that the platform's test provides.
#pragma once

#include "util/Notifier.h"

#include <QtTest>

#include <functional>

namespace quorvel::test {

// The platform's notification service as a test sees it.
class NoticeService {
public:
    virtual ~NoticeService() = default;
    // The notices on show, oldest first, as (title, body).
    virtual QList<std::pair<QString, QString>> shown() const = 0;
    // Clicks the notice at `index` of shown().
    virtual void click(int index) = 0;
    // The service leaves: posts find nobody.
    virtual void leave() = 0;
};

// A notice is shown with its words; a second under the same key replaces it, another
// key adds one; a click runs the callback of the notice clicked, once.
inline void checkNotifierShowsReplacesAndActivates(Notifier &notifier, NoticeService &service)
{
    QStringList clicked;
    notifier.post("one", {.title = "Approval needed", .body = "Enable ada. Asked by bob."},
                  [&] { clicked << "first"; });
    QTRY_COMPARE(service.shown().size(), 1);
    QCOMPARE(service.shown().value(0),
             std::make_pair(QString("Approval needed"), QString("Enable ada. Asked by bob.")));

    notifier.post("one", {.title = "2 approvals need you", .body = "The latest: Enable noa."},
                  [&] { clicked << "group"; });
    QTRY_COMPARE(service.shown().value(0).first, QString("2 approvals need you"));
    QCOMPARE(service.shown().size(), 1);

    notifier.post("two", {.title = "Approval needed", .body = "Enable eli."}, [&] { clicked << "second"; });
    QTRY_COMPARE(service.shown().size(), 2);

    service.click(0);
    QTRY_COMPARE(clicked, QStringList{"group"});
    service.click(1);
    QTRY_COMPARE(clicked, (QStringList{"group", "second"}));
}

// Without the service a post shows nothing and does nothing else.
inline void checkNotifierWithoutServiceDoesNothing(Notifier &notifier, NoticeService &service)
{
    service.leave();
    bool clicked = false;
    notifier.post("one", {.title = "Approval needed", .body = "Enable ada."}, [&] { clicked = true; });
    QTest::qWait(300);
    QVERIFY(service.shown().isEmpty());
    QVERIFY(!clicked);
}

} // namespace quorvel::test
