// The pure rules behind the oversight screens.
#include <QtTest>

#include "ui/approvals/ApproveBlocker.h"

using namespace quorvel::ui;
namespace v1 = veltrin::identity::v1;

namespace {

v1::ApprovalRequest requestBy(const QString &requester, v1::ApprovalState state, const QStringList &eligible,
                              const QList<std::pair<QString, QString>> &excluded)
{
    v1::ApprovalRequest r;
    r.set_id("r1");
    r.set_state(state);
    r.set_requested_by(requester.toStdString());
    for (const auto &name : eligible)
        r.add_eligible_approvers(name.toStdString());
    for (const auto &[name, why] : excluded) {
        auto *e = r.add_excluded_approvers();
        e->set_username(name.toStdString());
        e->set_why(why.toStdString());
    }
    return r;
}

using Excluded = QList<std::pair<QString, QString>>;

} // namespace

Q_DECLARE_METATYPE(v1::ApprovalRequest)

class OversightRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The first rule that applies gives the text; the rows are ordered so that each one
    // also breaks every later rule, which shows the order.
    void approveBlocker_data()
    {
        QTest::addColumn<v1::ApprovalRequest>("request");
        QTest::addColumn<bool>("isAdmin");
        QTest::addColumn<QString>("blocker"); // empty: may approve
        const auto pending = v1::APPROVAL_STATE_PENDING;
        const Excluded meExcluded{{"me", "created the target"}};

        QTest::newRow("closed before anything else")
            << requestBy("me", v1::APPROVAL_STATE_APPROVED, {"bob"}, meExcluded) << false
            << "This request is closed.";
        QTest::newRow("not an admin")
            << requestBy("me", pending, {"bob"}, meExcluded) << false << "Only an identity-admin approves.";
        QTest::newRow("own request") << requestBy("me", pending, {"bob"}, meExcluded) << true
                                     << "You asked for this: a second person must approve it.";
        QTest::newRow("excluded, with the server's why")
            << requestBy("ann", pending, {"bob"}, Excluded{{"zoe", "other"}, {"me", "created the target"}})
            << true << "You cannot approve this: created the target.";
        QTest::newRow("not among the eligible") << requestBy("ann", pending, {"bob", "carl"}, {}) << true
                                                << "You are not among the people who can approve this.";
        QTest::newRow("eligible") << requestBy("ann", pending, {"bob", "me"}, {}) << true << "";
        QTest::newRow("empty eligible list does not apply")
            << requestBy("ann", pending, {}, {}) << true << "";
    }
    void approveBlocker()
    {
        QFETCH(v1::ApprovalRequest, request);
        QFETCH(bool, isAdmin);
        QFETCH(QString, blocker);
        QCOMPARE(quorvel::ui::approveBlocker(request, "me", isAdmin).value_or(QString()), blocker);
    }
};

QTEST_GUILESS_MAIN(OversightRulesTest)
#include "test_oversight_rules.moc"
