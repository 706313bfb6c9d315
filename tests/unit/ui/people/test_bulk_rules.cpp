// Which of the people chosen a change goes to, and why the others are left out.
#include <QtTest>

#include "ui/people/BulkRules.h"

using namespace quorvel;
using namespace quorvel::ui;
namespace v1 = veltrin::identity::v1;

// QTest keeps the values of a data table in QVariant, so both enums must be known to the meta-type
// system before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(quorvel::ui::BulkKind)
Q_DECLARE_METATYPE(veltrin::identity::v1::PersonState)

class BulkRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Each row describes one target and the reason expected for leaving it out. The "holds" column
    // matters only for revoke, because skip() hands over a set of holders for that kind alone.
    void skip_data()
    {
        QTest::addColumn<BulkKind>("kind");
        QTest::addColumn<v1::PersonState>("state");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("holds");
        QTest::addColumn<QString>("why"); // empty: the change applies

        constexpr auto active = v1::PERSON_STATE_ACTIVE;
        constexpr auto disabled = v1::PERSON_STATE_DISABLED;
        constexpr auto offboarded = v1::PERSON_STATE_OFFBOARDED;
        QTest::newRow("disable an active person") << BulkKind::disable << active << false << true << "";
        QTest::newRow("disable yourself") << BulkKind::disable << active << true << true << "This is you";
        QTest::newRow("disable the disabled")
            << BulkKind::disable << disabled << false << true << "Already disabled";
        QTest::newRow("disable the offboarded")
            << BulkKind::disable << offboarded << false << true << "Offboarded";
        QTest::newRow("enable the disabled") << BulkKind::enable << disabled << false << true << "";
        // Enabling also brings back an offboarded person; of the three states used here, only
        // active is refused.
        QTest::newRow("enable the offboarded") << BulkKind::enable << offboarded << false << true << "";
        QTest::newRow("enable the active") << BulkKind::enable << active << false << true << "Already active";
        QTest::newRow("offboard the disabled") << BulkKind::offboard << disabled << false << true << "";
        QTest::newRow("offboard yourself") << BulkKind::offboard << active << true << true << "This is you";
        QTest::newRow("offboard again")
            << BulkKind::offboard << offboarded << false << true << "Already offboarded";
        // A disabled person can still have sessions ended, whereas an offboarded one is left out
        // as having none.
        QTest::newRow("end sessions of the disabled")
            << BulkKind::endSessions << disabled << false << true << "";
        QTest::newRow("end your own sessions") << BulkKind::endSessions << active << true << true
                                               << "This is you: it would end this session too";
        QTest::newRow("end sessions of the offboarded")
            << BulkKind::endSessions << offboarded << false << true << "Offboarded: no sessions";
        // Being the target yourself rules out disable, offboard and ending sessions, but not a
        // grant.
        QTest::newRow("grant to yourself") << BulkKind::grant << active << true << true << "";
        QTest::newRow("grant to the disabled")
            << BulkKind::grant << disabled << false << true << "Disabled: roles go to active people";
        QTest::newRow("grant to the offboarded")
            << BulkKind::grant << offboarded << false << true << "Offboarded";
        // Revoking asks whether the role is held, not whether the person is active: a disabled
        // holder passes here, and an active person without the role is refused in the next row.
        QTest::newRow("revoke from a holder") << BulkKind::revoke << disabled << false << true << "";
        QTest::newRow("revoke from one who holds none")
            << BulkKind::revoke << active << false << false << "Does not hold this role";
    }

    void skip()
    {
        QFETCH(BulkKind, kind);
        QFETCH(v1::PersonState, state);
        QFETCH(bool, self);
        QFETCH(bool, holds);
        QFETCH(QString, why);
        const BulkTarget person{.username = QStringLiteral("sam"), .name = {}, .state = state, .version = 3};
        const QSet<QString> holders = holds ? QSet<QString>{QStringLiteral("sam")} : QSet<QString>{};
        // The third argument is the user name of whoever is acting. The target is "sam", so acting
        // as "sam" makes it a change to oneself and acting as "admin" does not. The holders are
        // nullopt for kinds other than revoke, which differs from an empty set: the empty set says
        // that nobody holds the role.
        const auto skipped = bulkSkip(kind, person, self ? QStringLiteral("sam") : QStringLiteral("admin"),
                                      kind == BulkKind::revoke ? std::optional(holders) : std::nullopt);
        // No reason comes back as nullopt and is turned into an empty string, which is how the
        // rows write "the change applies".
        QCOMPARE(skipped.value_or(QString()), why);
    }

    // The plan keeps the order given and counts the reasons, most frequent first.
    void planAndSummary()
    {
        // With "me" acting and disable as the change, "a" and "c" are already disabled and "me" is
        // the actor, which leaves "b" and "d" to send. Skipped and sendable people alternate, so a
        // plan that reordered them would show.
        const std::vector<BulkTarget> people{
            {QStringLiteral("a"), {}, v1::PERSON_STATE_DISABLED, 1},
            {QStringLiteral("me"), {}, v1::PERSON_STATE_ACTIVE, 1},
            {QStringLiteral("b"), {}, v1::PERSON_STATE_ACTIVE, 1},
            {QStringLiteral("c"), {}, v1::PERSON_STATE_DISABLED, 1},
            {QStringLiteral("d"), {}, v1::PERSON_STATE_ACTIVE, 1},
        };
        const BulkPlan plan = bulkPlan(BulkKind::disable, people, QStringLiteral("me"));
        QCOMPARE(plan.send.size(), size_t(2));
        QCOMPARE(plan.send[0].username, QStringLiteral("b"));
        QCOMPARE(plan.send[1].username, QStringLiteral("d"));
        QCOMPARE(plan.skip.size(), size_t(3));
        QCOMPARE(plan.skip[0].first.username, QStringLiteral("a"));
        // "a" and "c" share one reason, hence the count of 2, and "me" gives the other. The
        // summary writes the reasons with a small first letter, so "Already disabled" from
        // bulkSkip reads "already disabled" here.
        QCOMPARE(skipSummary(plan), QStringLiteral("already disabled (2), this is you (1)"));
    }

    // One-time passwords are never made for many people at once.
    void noPasswordResetInBulk()
    {
        for (const auto &action : bulkActions())
            QVERIFY2(!action.label.contains(QLatin1String("password"), Qt::CaseInsensitive),
                     qPrintable(action.label));
        // Six is also the number of kinds that skip_data() covers. A new bulk action fails here
        // until the count is raised, which is the moment to give it rows above as well.
        QCOMPARE(bulkActions().size(), size_t(6));
    }
};

QTEST_GUILESS_MAIN(BulkRulesTest)
#include "test_bulk_rules.moc"
