// A request another admin makes on their own console reaches this console's notifier
// through the live stream, and clicking the notice opens the request's card.
#include "tests/widget/app/ConsoleHarness.h"

#include "api/GrpcAccessApi.h"
#include "app/AccessApp.h"
#include "state/ApprovalsStore.h"
#include "state/WorkspaceScope.h"
#include "tests/support/OtherClient.h"
#include "ui/common/Navigation.h"
#include "util/Notifier.h"

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

// Keeps each notice with its activation callback instead of showing it, so the test can count
// notices and play the click itself.
class RecordingNotifier final : public Notifier {
public:
    QList<std::pair<Notice, std::function<void()>>> posted;
    void post(const QString &, const Notice &notice, std::function<void()> onActivated) override
    {
        posted.append({notice, std::move(onActivated)});
    }
};

} // namespace

class NoticesLiveTest : public QObject {
    Q_OBJECT

private slots:
    void requestByAnotherAdminIsTold()
    {
        DevServer server;
        ConsoleHarness console(&server);
        auto notifier = std::make_shared<RecordingNotifier>();
        console.plugins.registerNotifier(notifier);
        console.launch();
        console.signIn(server, "admin");
        QTRY_VERIFY(console.signedIn());
        auto &approvals = console.root()->scope().store<state::ApprovalsStore>();
        // The request is made only after this first load has ended, so it cannot arrive as part of
        // that load.
        QTRY_VERIFY(approvals.loaded());

        // An admin whom neither the requester nor the person was created by may decide.
        auto other = otherClient(server, "ines.koch");
        v1::CreatePersonRequest newcomer;
        newcomer.set_username("noah.field");
        newcomer.set_display_name("Noah Field");
        awaitSync(other->createPerson(newcomer));
        v1::GrantSpec spec;
        spec.set_app_id("billing");
        spec.set_role("payment-approver");
        spec.set_reason("Covers the payment runs.");
        // The grant's answer carries the approval request it raised; protobuf gives an empty id
        // when there is none, which the next check catches.
        const QString id =
            QString::fromStdString(awaitSync(other->grantRole("noah.field", spec)).approval_request().id());
        QVERIFY(!id.isEmpty());

        // Stops the test unless exactly one notice arrives within five seconds, so the reads of
        // posted[0] below stay in range.
        QTRY_COMPARE_WITH_TIMEOUT(notifier->posted.size(), 1, 5000);
        QCOMPARE(notifier->posted[0].first.title, QStringLiteral("Approval needed"));
        QCOMPARE(notifier->posted[0].first.body,
                 QStringLiteral("Give noah.field payment-approver in billing. Asked by ines.koch."));
        QVERIFY(approvals.awaits(id));

        // Stands in for the click. The section must have changed by the time the callback returns,
        // while the card may appear later and is polled for.
        notifier->posted[0].second();
        QCOMPARE(console.root()->navigation().section(), ui::Section::approvals);
        QTRY_VERIFY(console.find("request-" + id));
        // Looks the card up afresh on each try; the wait above must come first, as hasFocus()
        // needs a card that exists.
        QTRY_VERIFY(console.find("request-" + id)->hasFocus());
        // Opening the request must not post a second notice.
        QCOMPARE(notifier->posted.size(), 1);
    }
};

QTEST_MAIN(NoticesLiveTest)
#include "test_notices_live.moc"
