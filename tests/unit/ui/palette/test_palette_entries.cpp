// Which sections, commands and people the palette lists for what is typed, and in what order.
#include "ui/palette/PaletteEntries.h"

#include <QtTest>

using namespace quorvel::ui;

namespace {

// The id is the lower-cased label, which is why the result lists name sections as "people", "apps"
// and "approvals".
PaletteEntry section(const QString &label)
{
    return {.kind = PaletteKind::section, .id = label.toLower(), .label = label};
}

PaletteEntry command(const QString &id, const QString &label)
{
    return {.kind = PaletteKind::command, .id = id, .label = label};
}

// The user name is both id and detail, so a person shows up in the expected lists as "mara.lind",
// not "Mara Lind".
PaletteEntry person(const QString &name, const QString &username)
{
    return {.kind = PaletteKind::person, .id = username, .label = name, .detail = username};
}

// The order counts: the row with nothing typed expects these ids back exactly as they stand here.
const std::vector<PaletteEntry> fixed{
    section("People"),
    section("Apps"),
    section("Approvals"),
    command("menu-new-person", "New Person…"),
    command("menu-refresh", "Refresh"),
    command("menu-my-account", "My &Account…"),
    command("menu-sign-out", "Sign Out"),
};

const std::vector<PaletteEntry> people{
    person("Mara Lind", "mara.lind"),
    person("Tomas Berg", "tomas.berg"),
};

} // namespace

class PaletteEntriesTest : public QObject {
    Q_OBJECT

private slots:
    void results_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("nothing typed: every section and command, no people")
            << ""
            << QStringList{"people",          "apps",         "approvals", "menu-new-person", "menu-refresh",
                           "menu-my-account", "menu-sign-out"};
        QTest::newRow("case does not matter") << "APP" << QStringList{"apps", "approvals"};
        // "People" begins with "pe", while "New Person…" has it only at the second word.
        QTest::newRow("a label that starts with it comes first")
            << "pe" << QStringList{"people", "menu-new-person"};
        // "New Person…" holds both words in the other order; "People" holds neither, so it drops
        // out.
        QTest::newRow("every word must match, in any order")
            << "person new" << QStringList{"menu-new-person"};
        // The label is "My &Account…", so "my account" is found only once the ampersand is gone,
        // and the ellipsis typed at the end must not spoil the match.
        QTest::newRow("mnemonic marks and the ellipsis are not part of the title")
            << "my account…" << QStringList{"menu-my-account"};
        // The name "Tomas Berg" has a space where the query has a dot, so only the user name can
        // match.
        QTest::newRow("a person by user name") << "tomas.b" << QStringList{"tomas.berg"};
        // No title begins with "l" here, so the two sections keep their order and the person
        // follows.
        QTest::newRow("a person by name, after the commands")
            << "l" << QStringList{"people", "approvals", "mara.lind"};
        QTest::newRow("nothing matches") << "zzz" << QStringList{};
    }

    void results()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        QStringList shown;
        // Lists are compared element by element, so a wrong order fails just like a wrong entry.
        for (const auto &entry : paletteResults(query, fixed, people))
            shown << entry.id;
        QCOMPARE(shown, ids);
    }

    void kindsHaveTheirSpokenNames()
    {
        QCOMPARE(paletteKindLabel(PaletteKind::section), QStringLiteral("Section"));
        QCOMPARE(paletteKindLabel(PaletteKind::command), QStringLiteral("Command"));
        QCOMPARE(paletteKindLabel(PaletteKind::person), QStringLiteral("Person"));
    }
};

QTEST_GUILESS_MAIN(PaletteEntriesTest)
#include "test_palette_entries.moc"
