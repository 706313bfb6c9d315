// What makes a holding deserve a look, over one table of holders of a small app.
#include <QtTest>

#include "ui/apps/ReviewFlags.h"

using namespace quorvel;
using namespace quorvel::ui;

namespace {

// A fixed moment keeps the day limits below independent of the date of the run. Counted back from
// it, 90 days is 4 October 2026 and 365 days is 2 January 2026, both at noon UTC.
const QDateTime now = QDateTime(QDate(2027, 1, 2), QTime(12, 0), Qt::UTC);

google::protobuf::Timestamp daysAgo(int days)
{
    google::protobuf::Timestamp at;
    // A negative count leaves the timestamp at zero seconds, which stands for never. The callers
    // assign it to the field all the same, so the field is present but zero.
    if (days >= 0)
        at.set_seconds(now.addDays(-days).toSecsSinceEpoch());
    return at;
}

// A desk with a plain role, and a privileged one that an auditor may not hold with it.
v1::App desk()
{
    v1::App app;
    app.set_id("desk");
    auto *viewer = app.add_roles();
    viewer->set_id("viewer");
    auto *super = app.add_roles();
    super->set_id("super");
    super->set_privileged(true);
    // The exclusion is entered on both roles, so a conflict can be found from whichever of the two
    // is being looked at.
    super->add_incompatible_with("auditor");
    auto *auditor = app.add_roles();
    auditor->set_id("auditor");
    auditor->add_incompatible_with("super");
    return app;
}

// The defaults describe a holding that raises no flag, so a row names just what it changes.
// Designated initializers must follow the order of these fields, so moving a field can break the
// rows.
struct Holding {
    v1::PersonState state = v1::PERSON_STATE_ACTIVE;
    int signedInDaysAgo = 1; // below zero: never
    std::string role = "viewer";
    std::vector<std::string> alsoHeld{};
    // These go into the scoped roles of the matrix row, whereas alsoHeld goes into the plain ones.
    std::vector<std::string> alsoHeldForOneOperator{};
    bool recordRead = true;
    std::string reason = "Works the desk.";
    int reviewedDaysAgo = 10; // below zero: never
};

} // namespace

// Lets a Holding travel through the test table as a QVariant. The macro has to stand at global
// scope, which is why the unnamed namespace is closed before it.
Q_DECLARE_METATYPE(Holding)

class ReviewFlagsTest : public QObject {
    Q_OBJECT

private slots:
    void flags_data()
    {
        QTest::addColumn<Holding>("holding");
        QTest::addColumn<int>("expected");
        using enum ReviewFlag;
        QTest::newRow("nothing to look at") << Holding{} << 0;
        // The limits are inclusive: 90 days since the last sign-in and 365 since the last review
        // still pass, and one day more raises the flag.
        QTest::newRow("signed in 90 days ago") << Holding{.signedInDaysAgo = 90} << 0;
        QTest::newRow("signed in 91 days ago") << Holding{.signedInDaysAgo = 91} << int(dormant);
        QTest::newRow("never signed in") << Holding{.signedInDaysAgo = -1} << int(dormant);
        QTest::newRow("disabled") << Holding{.state = v1::PERSON_STATE_DISABLED} << int(inactive);
        QTest::newRow("offboarded") << Holding{.state = v1::PERSON_STATE_OFFBOARDED} << int(inactive);
        QTest::newRow("privileged role") << Holding{.role = "super"} << int(privileged);
        // Spaces alone count as no reason.
        QTest::newRow("blank reason") << Holding{.reason = "  "} << int(noReason);
        QTest::newRow("never reviewed") << Holding{.reviewedDaysAgo = -1} << int(unreviewed);
        QTest::newRow("reviewed 365 days ago") << Holding{.reviewedDaysAgo = 365} << 0;
        QTest::newRow("reviewed 366 days ago") << Holding{.reviewedDaysAgo = 366} << int(unreviewed);
        QTest::newRow("held with what it excludes")
            << Holding{.role = "super", .alsoHeld = {"auditor"}} << int(privileged | conflict);
        // Only the role under review is judged for privilege: holding super besides it brings the
        // conflict flag but not the privileged one.
        QTest::newRow("excluded role held for one operator")
            << Holding{.role = "auditor", .alsoHeldForOneOperator = {"super"}} << int(conflict);
        QTest::newRow("a compatible second role") << Holding{.role = "auditor", .alsoHeld = {"viewer"}} << 0;
        // Until the record is read, only what the matrix says counts.
        QTest::newRow("record not read")
            << Holding{.recordRead = false, .reason = "", .reviewedDaysAgo = -1} << 0;
        QTest::newRow("everything at once")
            << Holding{.state = v1::PERSON_STATE_DISABLED,
                       .signedInDaysAgo = -1,
                       .role = "super",
                       .alsoHeld = {"auditor"},
                       .reason = "",
                       .reviewedDaysAgo = 400}
            << int(dormant | inactive | privileged | noReason | unreviewed | conflict);
    }

    void flags()
    {
        QFETCH(Holding, holding);
        QFETCH(int, expected);
        v1::AccessMatrixRow row;
        row.mutable_person()->set_username("ada");
        row.mutable_person()->set_state(holding.state);
        *row.mutable_person()->mutable_last_sign_in_at() = daysAgo(holding.signedInDaysAgo);
        auto *entry = row.add_apps();
        entry->set_app_id("desk");
        entry->add_roles(holding.role);
        for (const auto &role : holding.alsoHeld)
            entry->add_roles(role);
        for (const auto &role : holding.alsoHeldForOneOperator)
            entry->add_scoped_roles(role);
        // The grant supplies the reason and the review date; sign-in, state and roles come from
        // the matrix row. It is filled in for each row of the table but passed on only when
        // recordRead is set, else the function gets null.
        v1::Grant grant;
        grant.set_app_id("desk");
        grant.set_role(holding.role);
        grant.set_reason(holding.reason);
        *grant.mutable_reviewed_at() = daysAgo(holding.reviewedDaysAgo);

        const auto flags =
            reviewFlagsOf(row, desk(), holding.role, holding.recordRead ? &grant : nullptr, now);
        // The labels are compared first, so that a failure names the flags. The numbers follow to
        // catch a difference that the labels might not show.
        QCOMPARE(reviewFlagLabels(flags), reviewFlagLabels(ReviewFlags::fromInt(expected)));
        QCOMPARE(flags.toInt(), expected);
    }
};

QTEST_GUILESS_MAIN(ReviewFlagsTest)
#include "test_review_flags.moc"
