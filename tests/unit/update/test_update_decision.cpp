/*
 * Checks the rule that turns a manifest entry, a minimum build from the server and a refusal text
 * into one decision: no update, an optional one or a mandatory one, with a reason and a release.
 * The table fixes which cause wins when several apply: the manifest's minimum, then a withdrawn
 * record, then the server's minimum, then the refusal. It works with a fixed build number, so its
 * results don't shift when the app's own build goes up; the last test uses the real one.
 */
#include <QtTest>

#include "update/UpdateDecision.h"
#include "util/AppIdentity.h"

using namespace quorvel::update;

namespace {

// The rows are written around this number: 9 is older, 11 and 12 are newer.
constexpr qint64 thisBuild = 10;

// The build determines all that varies: 11 gives version 1.0.1 and a zip name ending in 11. Equal
// builds give equal releases, so a row can simply call this again for the release it expects.
Release release(qint64 build)
{
    return {.version = QStringLiteral("1.0.%1").arg(build - 10),
            .build = build,
            .zipUrl = QStringLiteral("https://releases.test/quorvel-%1.zip").arg(build),
            .zipSha256 = QString(64, u'a'),
            .zipSize = 1000,
            .notes = {}};
}

AppEntry entry(qint64 latest, std::optional<MinimumBuild> minimum = {}, QList<Withdrawn> withdrawn = {})
{
    return {.bundleId = QStringLiteral("com.veltrin.quorvel"),
            .latest = release(latest),
            .minimum = std::move(minimum),
            .withdrawn = std::move(withdrawn)};
}

// One row of the table. An absent refusal means the server refused nothing, while an empty string
// is a refusal without a text and still forces an update. An empty expected value stands for no
// update, no reason and no release.
struct Case {
    const char *name;
    std::optional<AppEntry> entry;
    std::optional<qint64> serverMinimum;
    std::optional<QString> refusal;
    UpdateDecision expected;
};

} // namespace

class UpdateDecisionTest : public QObject {
    Q_OBJECT

private slots:
    void decisions()
    {
        // A minimum applies only when it is above this build: 11 does, 10 does not. A release is
        // offered only if it is newer, so a withdrawn build 10 whose latest is also 10 gives a
        // mandatory decision without a release. Of the records for 9, 10 and 10, the first one for
        // build 10 counts even though its reason is empty, and the standard sentence is used
        // instead of "Second."
        const Case cases[] = {
            {"nothing known", {}, {}, {}, {}},
            {"latest is this build", entry(10), {}, {}, {}},
            {"latest is older", entry(9), {}, {}, {}},
            {"newer latest is optional", entry(11), {}, {}, {UpdateNeed::optional, {}, release(11)}},
            {"minimum with its reason",
             entry(12, MinimumBuild{11, QStringLiteral("Security fix.")}),
             {},
             {},
             {UpdateNeed::mandatory, QStringLiteral("Security fix."), release(12)}},
            {"minimum without a reason",
             entry(12, MinimumBuild{11, {}}),
             {},
             {},
             {UpdateNeed::mandatory,
              QStringLiteral("This version is no longer supported (build 10, minimum 11)."), release(12)}},
            {"minimum equal to this build does not apply",
             entry(10, MinimumBuild{10, QStringLiteral("x")}),
             {},
             {},
             {}},
            {"minimum wins over withdrawn",
             entry(12, MinimumBuild{11, QStringLiteral("Too old.")}, {{10, QStringLiteral("Broken.")}}),
             {},
             {},
             {UpdateNeed::mandatory, QStringLiteral("Too old."), release(12)}},
            {"first withdrawn record of this build counts",
             entry(10, {}, {{9, QStringLiteral("Other.")}, {10, {}}, {10, QStringLiteral("Second.")}}),
             {},
             {},
             {UpdateNeed::mandatory, QStringLiteral("This version (build 10) has been withdrawn."), {}}},
            {"server minimum with a newer release",
             entry(12),
             11,
             {},
             {UpdateNeed::mandatory,
              QStringLiteral("The server requires build 11 or newer (this is build 10)."), release(12)}},
            {"server minimum before any manifest",
             {},
             11,
             {},
             {UpdateNeed::mandatory,
              QStringLiteral("The server requires build 11 or newer (this is build 10)."),
              {}}},
            {"server minimum equal to this build", entry(10), 10, {}, {}},
            {"withdrawn wins over the server minimum",
             entry(10, {}, {{10, QStringLiteral("Recalled.")}}),
             11,
             {},
             {UpdateNeed::mandatory, QStringLiteral("Recalled."), {}}},
            {"refusal text",
             entry(10),
             {},
             QStringLiteral("Update now."),
             {UpdateNeed::mandatory, QStringLiteral("Update now."), {}}},
            {"empty refusal",
             {},
             {},
             QString(),
             {UpdateNeed::mandatory, QStringLiteral("The server refused this version."), {}}},
            {"server minimum wins over a refusal",
             {},
             12,
             QStringLiteral("Update now."),
             {UpdateNeed::mandatory,
              QStringLiteral("The server requires build 12 or newer (this is build 10)."),
              {}}},
        };
        for (const Case &c : cases) {
            const UpdateDecision got = decide(c.entry, c.serverMinimum, c.refusal, thisBuild);
            // The fields are compared one by one and carry the row's name, because all rows share
            // one test function and a bare failure would not tell which row broke.
            QVERIFY2(got.need == c.expected.need, c.name);
            QVERIFY2(got.reason == c.expected.reason,
                     qPrintable(QString::fromUtf8(c.name) + ": " + got.reason));
            QVERIFY2(got.release == c.expected.release, c.name);
        }
    }

    // Without a build given, the decision is this build's.
    void thisBuildByDefault()
    {
        const qint64 current = quorvel::AppIdentity::current().build;
        QCOMPARE(decide(entry(current), {}, {}).need, UpdateNeed::none);
        QCOMPARE(decide(entry(current + 1), {}, {}), decide(entry(current + 1), {}, {}, current));
        // The line above only shows that both calls agree; this one pins what they agree on.
        QCOMPARE(decide(entry(current + 1), {}, {}).need, UpdateNeed::optional);
    }
};

// No application object is created, since the decision is worked out from plain values.
QTEST_APPLESS_MAIN(UpdateDecisionTest)
#include "test_update_decision.moc"
