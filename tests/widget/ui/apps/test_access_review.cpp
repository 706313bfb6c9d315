// A review's decisions and their outcomes, without a server: what may be decided, what one
// apply sends and how each answer is recorded, and how the report writes it.
#include <QtTest>

#include "state/HolderRecords.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/FakeAccessApi.h"
#include "tests/support/ManualClock.h"
#include "ui/apps/AccessReview.h"
#include "ui/apps/ReviewReport.h"

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

// A matrix row of one person holding `roles` in "billing".
std::shared_ptr<const v1::AccessMatrixRow> holding(const QString &username, const QStringList &roles)
{
    // The app id "billing" ties this row to the grants of recordOf() and to the scope that init()
    // gives the review.
    auto row = std::make_shared<v1::AccessMatrixRow>();
    row->mutable_person()->set_username(username.toStdString());
    // The report must defuse this name: "=ada" comes out as "'=ada" in the table rows checked
    // below.
    row->mutable_person()->set_display_name(("=" + username).toStdString()); // reads as a formula
    row->mutable_person()->set_state(v1::PERSON_STATE_ACTIVE);
    auto *entry = row->add_apps();
    entry->set_app_id("billing");
    for (const auto &role : roles)
        entry->add_roles(role.toStdString());
    return row;
}

// The person's full record with one grant a role. init() builds it with the same roles as the
// matrix row, so that each held role has a grant behind it.
v1::GetPersonResponse recordOf(const QString &username, const QStringList &roles)
{
    v1::GetPersonResponse record;
    record.mutable_person()->set_username(username.toStdString());
    for (const auto &role : roles) {
        auto *grant = record.add_grants();
        // Grant ids such as "g-ada-viewer" differ on purpose from the review's row ids such as
        // "ada-viewer", so the two cannot be mixed up unnoticed.
        grant->set_id(("g-" + username + "-" + role).toStdString());
        grant->set_app_id("billing");
        grant->set_role(role.toStdString());
    }
    return record;
}

} // namespace

// Qt Test runs init() before each test slot and each data row, so every case starts from four
// undecided rows: three with a record, and dan's without.
class AccessReviewTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeAccessApi> api;
    std::shared_ptr<state::HolderRecords> records;
    // Time stands still until a test advances it. init() does not set it back, so the five minutes
    // added in applyRecordsEveryOutcome() would still count in a slot run after it.
    ManualClock clock{QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC)};
    std::unique_ptr<ui::AccessReview> review;

private slots:
    void init()
    {
        api = std::make_shared<FakeAccessApi>();
        // The fake's answers are matched to people by order alone: three records and a failure, in
        // the order of the names passed to read() below. Reordering one list means reordering the
        // other.
        api->answers.getPerson.reply(recordOf(QStringLiteral("ada"), {QStringLiteral("viewer")}));
        api->answers.getPerson.reply(recordOf(QStringLiteral("ben"), {QStringLiteral("approver")}));
        api->answers.getPerson.reply(recordOf(QStringLiteral("cleo"), {QStringLiteral("viewer")}));
        api->answers.getPerson.fail(api::ApiError(7, QStringLiteral("Record withheld.")));
        records = std::make_shared<state::HolderRecords>(api, 1);
        // Waits until all four reads have ended, so the review is built over settled records,
        // dan's failure included.
        awaitSync(records->read(
            {QStringLiteral("ada"), QStringLiteral("ben"), QStringLiteral("cleo"), QStringLiteral("dan")}));
        review = std::make_unique<ui::AccessReview>(
            ui::HoldersScope{QStringLiteral("billing"), {}},
            state::AppsStore::Rows{holding(QStringLiteral("ada"), {QStringLiteral("viewer")}),
                                   holding(QStringLiteral("ben"), {QStringLiteral("approver")}),
                                   holding(QStringLiteral("cleo"), {QStringLiteral("viewer")}),
                                   holding(QStringLiteral("dan"), {QStringLiteral("viewer")})},
            records, QStringLiteral("admin"), clock);
    }

    // What a decision needs, and what cannot be decided again.
    void decisionRules_data()
    {
        // The decision travels as an int and is cast back in decisionRules(). An empty error means
        // that the decision is accepted.
        QTest::addColumn<int>("decision");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("withExpiry");
        QTest::addColumn<QString>("error");
        QTest::newRow("keep needs no reason") << int(ui::Decision::keep) << QString() << false << QString();
        // Two blanks count as no reason.
        QTest::newRow("revoke needs one") << int(ui::Decision::revoke) << QStringLiteral("  ") << false
                                          << QStringLiteral("A reason is required.");
        QTest::newRow("expiry needs one")
            << int(ui::Decision::expiry) << QString() << true << QStringLiteral("A reason is required.");
        // The reverse of the row above: the reason is there and the end is missing, so the message
        // must be about the end.
        QTest::newRow("expiry needs its end") << int(ui::Decision::expiry) << QStringLiteral("Ends.") << false
                                              << QStringLiteral("Choose when the grant ends.");
        QTest::newRow("revoke with a reason")
            << int(ui::Decision::revoke) << QStringLiteral("Left.") << false << QString();
    }

    void decisionRules()
    {
        QFETCH(int, decision);
        QFETCH(QString, reason);
        QFETCH(bool, withExpiry);
        QFETCH(QString, error);
        // Two rows in one call, so the loop below also shows that a refusal changes neither of
        // them.
        const QSet<QString> ids{QStringLiteral("ada-viewer"), QStringLiteral("cleo-viewer")};
        const auto end = withExpiry ? std::optional(clock.now().addDays(7)) : std::nullopt;
        QCOMPARE(review->decide(ids, ui::Decision(decision), end, reason), error);
        for (const auto &id : ids)
            QCOMPARE(int(review->row(id)->decision),
                     error.isEmpty() ? decision : int(ui::Decision::undecided));
        // Work is open either way: a refused decision leaves rows undecided, an accepted one still
        // has to be applied. Only an accepted one starts the review.
        QCOMPARE(review->hasOpenWork(), true);
        QCOMPARE(review->started(), error.isEmpty());
    }

    // One apply: Keep is recorded, a revocation done, a later expiry of a privileged role
    // comes back as a request, a conflict and a row whose record failed are told apart,
    // and what ended can no longer be decided. The report says each.
    void applyRecordsEveryOutcome()
    {
        // 90 days after 4 January 2027 is 4 April 2027, 27 + 28 + 31 + 4 days on, which is the end
        // the report must show for ben.
        const QDateTime end = clock.now().addDays(90);
        QCOMPARE(review->decide({QStringLiteral("ada-viewer")}, ui::Decision::keep, std::nullopt, {}),
                 QString());
        QCOMPARE(review->decide({QStringLiteral("ben-approver")}, ui::Decision::expiry, end,
                                QStringLiteral("Covers the payment runs.")),
                 QString());
        // The comma and the quotes in this reason are there for the CSV check at the end.
        QCOMPARE(review->decide({QStringLiteral("cleo-viewer"), QStringLiteral("dan-viewer")},
                                ui::Decision::revoke, std::nullopt, QStringLiteral("Left, \"for good\".")),
                 QString());
        // An answer that carries an approval request and no grant is what makes ben's outcome
        // "sent for approval".
        v1::GrantResponse asked;
        asked.mutable_approval_request()->set_id("r-7");
        api->answers.setGrantExpiry.reply(asked);
        // One answer is enough for two revocations: dan's has no grant to name and must not reach
        // the server.
        api->answers.revokeGrant.fail(api::ApiError(10, QStringLiteral("Changed by someone else.")));
        // Moves the end of the review away from its start, so the report's 09:00 and 09:05 cannot
        // be swapped without notice.
        clock.advance(std::chrono::minutes(5));
        auto batch = review->apply(api);
        QVERIFY(batch);
        // Connected before run(), so the signal is counted even if the batch ends before run()
        // returns.
        QSignalSpy ended(batch.get(), &state::ChangeBatch::ended);
        auto run = batch->run();
        QTRY_COMPARE(ended.count(), 1);

        // Looks the row up on each call, so it also shows the state after the later decide()
        // calls.
        auto outcome = [&](const char *id) { return review->row(QString::fromLatin1(id))->outcome; };
        QCOMPARE(outcome("ada-viewer"), ui::ReviewOutcome::kept);
        QCOMPARE(outcome("ben-approver"), ui::ReviewOutcome::sentForApproval);
        QCOMPARE(outcome("cleo-viewer"), ui::ReviewOutcome::conflict);
        QCOMPARE(outcome("dan-viewer"), ui::ReviewOutcome::skipped);
        QCOMPARE(review->row(QStringLiteral("dan-viewer"))->outcomeText,
                 QStringLiteral("The grant could not be read: Record withheld."));
        // The single call is cleo's; keeping ada sends no revocation, and dan's row was skipped.
        QCOMPARE(api->count(QStringLiteral("revokeGrant")), 1);
        QVERIFY(!review->hasOpenWork());
        // The request is final; a conflict may be decided again.
        QVERIFY(!review->decide({QStringLiteral("ben-approver")}, ui::Decision::keep, std::nullopt, {})
                     .isEmpty());
        QCOMPARE(review->decide({QStringLiteral("cleo-viewer")}, ui::Decision::keep, std::nullopt, {}),
                 QString());
        // Deciding again clears the old conflict. Cleo's row is now a keep that no apply has
        // carried out, which the report counts under "Not applied".
        QCOMPARE(outcome("cleo-viewer"), ui::ReviewOutcome::none);

        const QString csv = QString::fromUtf8(ui::reviewReport(
            *review, ui::ReportFormat::csv, QStringLiteral("Review of Billing"), clock.now()));
        const QStringList lines = csv.split(QStringLiteral("\r\n"));
        QCOMPARE(lines[0], QStringLiteral("Access review,Review of Billing"));
        QVERIFY(lines.contains(QStringLiteral("Started,2027-01-04T09:00:00Z")));
        QVERIFY(lines.contains(QStringLiteral("Ended,2027-01-04T09:05:00Z")));
        QVERIFY(lines.contains(QStringLiteral("Sent for approval,1")));
        QVERIFY(lines.contains(QStringLiteral("Not applied,1")));
        // indexOf() gives -1 when the header is missing, so the check that follows also guards the
        // lines[table - 1] lookup. An empty line parts the summary from the table.
        const int table = int(lines.indexOf(ui::reportColumns().join(QLatin1Char(','))));
        QVERIFY(table > 0);
        QCOMPARE(lines[table - 1], QString());
        // The apostrophe keeps a spreadsheet from running "=ada" as a formula.
        QCOMPARE(lines[table + 1], QStringLiteral("billing,viewer,ada,'=ada,Active,,keep,,,kept,,,admin,"
                                                  "2027-01-04T09:05:00Z"));
        // The request id is written twice, within the outcome and in a column of its own.
        QCOMPARE(
            lines[table + 2],
            QStringLiteral("billing,approver,ben,'=ben,Active,,set-expiry,2027-04-04T09:00:00Z,Covers the "
                           "payment runs.,sent for approval (request r-7),r-7,,admin,2027-01-04T09:05:00Z"));
        QCOMPARE(lines[table + 3],
                 QStringLiteral("billing,viewer,cleo,'=cleo,Active,,keep,,,not applied,,,admin,"
                                "2027-01-04T09:05:00Z"));
        // A field with commas or quotes is wrapped in quotes and its inner quotes are doubled. The
        // read error likewise appears in the outcome and in its own column.
        QCOMPARE(
            lines[table + 4],
            QStringLiteral("billing,viewer,dan,'=dan,Active,,revoke,,\"Left, \"\"for good\"\".\",skipped: "
                           "The grant could not be read: Record withheld.,,The grant could not be read: "
                           "Record withheld.,admin,2027-01-04T09:05:00Z"));
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(AccessReviewTest)
#include "test_access_review.moc"
