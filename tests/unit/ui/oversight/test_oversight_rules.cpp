// The pure rules behind the oversight screens.
#include <QtTest>

#include "state/AuditStore.h"
#include "ui/approvals/ApproveBlocker.h"
#include "ui/audit/DayBound.h"
#include "ui/audit/ExportReceipt.h"
#include "ui/audit/FieldChanges.h"

using namespace quorvel::ui;
namespace v1 = veltrin::identity::v1;

namespace {

// Excluded approvers come as pairs of user name and reason. The id is fixed, as the rows differ
// only in the other fields.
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

// Needed to keep a request in a test table column. It must stand at global scope, so the helpers
// are split over two unnamed namespaces around it.
Q_DECLARE_METATYPE(v1::ApprovalRequest)

namespace {

QDateTime utc(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate).toUTC();
}

// The change list as lines of "kind path before -> after", or "none" when there is no list.
QStringList describe(const std::optional<std::vector<FieldChange>> &changes)
{
    // No list and an empty list are different answers: the first means the two texts could not be
    // compared as records, the second that they do not differ.
    if (!changes)
        return {"none"};
    QStringList lines;
    for (const auto &c : *changes) {
        const char *kind = c.kind == FieldChange::Kind::added     ? "added"
                           : c.kind == FieldChange::Kind::removed ? "removed"
                                                                  : "changed";
        // Passing all four values in one call fills the places in a single pass, so a percent sign
        // inside a JSON value is not taken for another place.
        lines << QStringLiteral("%1 %2 %3 -> %4").arg(kind, c.path, c.before, c.after);
    }
    return lines;
}

} // namespace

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
        // The user's own entry comes second, so the whole list has to be searched and the reason
        // of the matching entry used, not that of the first. A full stop is added at the end.
        QTest::newRow("excluded, with the server's why")
            << requestBy("ann", pending, {"bob"}, Excluded{{"zoe", "other"}, {"me", "created the target"}})
            << true << "You cannot approve this: created the target.";
        // This reason already ends in a full stop, which must not be doubled.
        QTest::newRow("excluded, the why already a sentence")
            << requestBy("ann", pending, {"bob"}, Excluded{{"me", "me created ann."}}) << true
            << "You cannot approve this: me created ann.";
        QTest::newRow("not among the eligible") << requestBy("ann", pending, {"bob", "carl"}, {}) << true
                                                << "You are not among the people who can approve this.";
        QTest::newRow("eligible") << requestBy("ann", pending, {"bob", "me"}, {}) << true << "";
        // A request that lists no eligible approvers leaves the choice open; it does not shut
        // everybody out.
        QTest::newRow("empty eligible list does not apply")
            << requestBy("ann", pending, {}, {}) << true << "";
    }
    void approveBlocker()
    {
        QFETCH(v1::ApprovalRequest, request);
        QFETCH(bool, isAdmin);
        QFETCH(QString, blocker);
        // The user is "me" in all rows. An absent blocker becomes an empty string so that it fits
        // the text column, and the full name is needed because the slot hides the function.
        QCOMPARE(quorvel::ui::approveBlocker(request, "me", isAdmin).value_or(QString()), blocker);
    }

    // Bounds in an injected zone with daylight saving time: a from day starts at local
    // midnight; a to day ends 86,400 s later, even across the clock change.
    void parseDay_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("endOfDay");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("bound"); // invalid: refused
        const QString berlin = "Europe/Berlin";
        // Berlin is an hour ahead of UTC in winter, so midnight on the 19th is 23:00 UTC on the
        // 18th. In summer it is two hours ahead, which gives 22:00.
        QTest::newRow("from, winter") << "2026-11-19" << false << berlin << utc("2026-11-18T23:00:00Z");
        QTest::newRow("to, spaces trimmed")
            << "  2026-11-19 " << true << berlin << utc("2026-11-19T23:00:00Z");
        QTest::newRow("from, summer") << "2026-07-01" << false << berlin << utc("2026-06-30T22:00:00Z");
        // The clocks go forward on 29 March 2026: the day has 23 hours, the bound still 24.
        QTest::newRow("to, clocks forward") << "2026-03-29" << true << berlin << utc("2026-03-29T23:00:00Z");
        // The day starts at 22:00 UTC on the 24th and lasts 25 hours, but the bound comes after
        // 24, at 23:00 local time on the same day.
        QTest::newRow("to, clocks back") << "2026-10-25" << true << berlin << utc("2026-10-25T22:00:00Z");
        // Only the shape of the text is strict; the numbers may run over. February 2026 has 28
        // days, so the 30th becomes 2 March, and month 13 becomes January 2027.
        QTest::newRow("day rolls over") << "2026-02-30" << false << berlin << utc("2026-03-01T23:00:00Z");
        QTest::newRow("month rolls over") << "2026-13-01" << false << berlin << utc("2026-12-31T23:00:00Z");
        // In Havana the clocks jump from 00:00 to 01:00 on 8 March 2026: the day starts at the jump.
        QTest::newRow("midnight in a gap")
            << "2026-03-08" << false << "America/Havana" << utc("2026-03-08T05:00:00Z");
        // The 24 hours are counted from the jump at 05:00 UTC, so the bound falls at 01:00 local
        // time on the 9th.
        QTest::newRow("to, midnight in a gap")
            << "2026-03-08" << true << "America/Havana" << utc("2026-03-09T05:00:00Z");
        QTest::newRow("utc") << "2026-11-19" << false << "UTC" << utc("2026-11-19T00:00:00Z");
        // The year needs four digits, month and day two each, with hyphens between and nothing
        // after them. Blank text is refused as well. The invalid date in the last column marks a
        // refusal.
        for (const char *refused :
             {"2026-3-05", "2026-03-5", "26-03-05", "2026/03/05", "2026-03-05T00", "", "  "})
            QTest::newRow(refused) << refused << false << berlin << QDateTime();
    }
    void parseDay()
    {
        QFETCH(QString, typed);
        QFETCH(bool, endOfDay);
        QFETCH(QString, zone);
        QFETCH(QDateTime, bound);
        const auto parsed = quorvel::ui::parseDay(typed, endOfDay, QTimeZone(zone.toUtf8()));
        QCOMPARE(parsed.has_value(), bound.isValid());
        if (parsed) {
            QCOMPARE(*parsed, bound);
            // Comparing two QDateTime values compares moments whatever their zone, so the result
            // being in UTC needs a check of its own.
            QCOMPARE(parsed->timeSpec(), Qt::UTC);
        }
    }

    // The same day as From and To selects exactly that local day, 86,400 s, on any day.
    void sameDayIsOneWholeDay()
    {
        const QTimeZone zone("Europe/Berlin");
        // A day of 23 hours, one of 25 and an ordinary one.
        for (const char *day : {"2026-03-29", "2026-10-25", "2026-06-01"}) {
            const auto from = quorvel::ui::parseDay(day, false, zone);
            const auto to = quorvel::ui::parseDay(day, true, zone);
            // Stops here if either bound is missing, since the lines below dereference both.
            QVERIFY(from && to);
            QCOMPARE(from->secsTo(*to), 86'400);
            QCOMPARE(from->toTimeZone(zone).time(), QTime(0, 0));
        }
    }

    void fieldChanges_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("lines");
        // The changes are sorted by path, not by kind: note, reason, state, version. Values are
        // shown as JSON, so strings keep their quotes, and a side that lacks the field is left
        // empty. Fields that are equal do not appear.
        QTest::newRow("added, removed, changed, same")
            << R"({"state":"active","note":"x","version":3,"same":true})"
            << R"({"state":"disabled","version":4,"same":true,"reason":"left"})"
            << QStringList{R"(removed note "x" -> )", R"(added reason  -> "left")",
                           R"(changed state "active" -> "disabled")", "changed version 3 -> 4"};
        // Objects are entered and their fields named by a dotted path, but an array counts as one
        // value and is shown whole even if a single element was added.
        QTest::newRow("nested by dotted path")
            << R"({"grant":{"role":"viewer","expiry":{"at":1}},"tags":[1,2]})"
            << R"({"grant":{"role":"operator","expiry":{"at":2}},"tags":[1,2,3]})"
            << QStringList{"changed grant.expiry.at 1 -> 2", R"(changed grant.role "viewer" -> "operator")",
                           "changed tags [1,2] -> [1,2,3]"};
        // With an object on one side only there is nothing to walk through in step, so the change
        // is reported for the path itself.
        QTest::newRow("object replaced by a value")
            << R"({"a":{"b":1}})"
            << R"({"a":null})" << QStringList{R"(changed a {"b":1} -> null)"};
        // A blank text on one side counts as a record without fields, so all fields of the other
        // side are added. With both sides blank there is no list at all.
        QTest::newRow("created: empty before") << ""
                                               << R"({"id":"p1"})" << QStringList{R"(added id  -> "p1")"};
        QTest::newRow("no record on either side") << ""
                                                  << " " << QStringList{"none"};
        // The parsed values are compared, so spacing makes no difference, and the result is an
        // empty list instead of none.
        QTest::newRow("no difference") << R"({"a":1})"
                                       << R"({ "a" : 1 })" << QStringList{};
        QTest::newRow("array is not an object") << "[1]"
                                                << R"({"a":1})" << QStringList{"none"};
        QTest::newRow("string is not an object") << R"({"a":1})"
                                                 << R"("text")" << QStringList{"none"};
        // One side that cannot be read as an object is enough to give no list, even when the other
        // side is fine.
        QTest::newRow("invalid JSON") << R"({"a":1)"
                                      << R"({"a":2})" << QStringList{"none"};
    }
    void fieldChanges()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, lines);
        QCOMPARE(describe(quorvel::ui::fieldChanges(before, after)), lines);
    }

    void exportReceipt_data()
    {
        QTest::addColumn<QString>("serverSha");
        QTest::addColumn<QString>("fileSha");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("verdict");
        // 64 characters is the length of a SHA-256 written in hex.
        const QString sum = QString(64, 'a');
        QTest::newRow("matches") << sum << sum << "Export saved"
                                 << "The file's SHA-256 matches the one the server sent.";
        // The two sums are compared without regard to case.
        QTest::newRow("matches in capitals") << sum.toUpper() << sum << "Export saved"
                                             << "The file's SHA-256 matches the one the server sent.";
        QTest::newRow("differs") << sum << QString(64, 'b') << "Export does not match"
                                 << "The file's SHA-256 is not the one the server sent: the file is not the "
                                    "export the server made. It is kept for inspection; do not sign it.";
        // A missing sum is kept apart from a wrong one: the file counts as saved, but the title
        // says that it was not checked.
        QTest::newRow("server sent none") << QString() << sum << "Export saved, not checked"
                                          << "The server sent no SHA-256, so the file could not be checked "
                                             "against it.";
    }
    void exportReceipt()
    {
        QFETCH(QString, serverSha);
        QFETCH(QString, fileSha);
        QFETCH(QString, title);
        QFETCH(QString, verdict);
        quorvel::state::ExportReceipt receipt;
        // The count is less than the range of numbers, as 5 to 130 spans 126, so the summary has
        // to take it from the receipt and not work it out.
        receipt.info.set_entry_count(120);
        receipt.info.set_first_seq(5);
        receipt.info.set_last_seq(130);
        receipt.info.set_sha256(serverSha.toStdString());
        receipt.path = "/tmp/x.csv";
        receipt.writtenSha256 = fileSha;
        const auto words = quorvel::ui::receiptWords(receipt);
        QCOMPARE(words.title, title);
        // The summary is the same in all cases, even when the sums differ; the title and the
        // verdict carry the outcome.
        QCOMPARE(words.summary, QStringLiteral("120 entries, #5 to #130, saved as /tmp/x.csv."));
        QCOMPARE(words.verdict, verdict);
    }
};

QTEST_GUILESS_MAIN(OversightRulesTest)
#include "test_oversight_rules.moc"
