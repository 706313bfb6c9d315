/*
 * Signs in as an auditor, a requester and an admin against one DevServer and saves pictures of the
 * window along the way. The sign-ins share that server, so their order matters: the admin freezes
 * the system near the end, and the last auditor sign-in shows what that left behind. Waits and
 * saves report into one flag in Shots, which shootOversight returns, so a wait that fails is
 * recorded and the run goes on.
 */
#include "screens_oversight.h"

#include "ConsoleHarness.h"

#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinTable.h"

#include <QDir>
#include <QScrollArea>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::test;

namespace {

struct Shots {
    QString dir;
    QString look;
    bool ok = true;

    void take(const ConsoleHarness &console, const QString &name)
    {
        QTest::qWait(400); // spinners, fades and the watcher settle
        // With the name "system-auditor" and the look "dark" this gives system-auditor-dark.png,
        // so both looks can be written to the same directory.
        const QString file = QDir(dir).filePath(name + u'-' + look + QStringLiteral(".png"));
        const bool saved = console.window->grab().save(file);
        QTextStream(stdout) << (saved ? "wrote " : "could not write ") << file << '\n';
        ok &= saved;
    }
    // Records a failed wait without stopping the run. The flag is and-ed, so a later success
    // cannot hide an earlier failure.
    void expect(bool shown, const char *what)
    {
        if (!shown)
            QTextStream(stderr) << "not shown: " << what << '\n';
        ok &= shown;
    }
};

// The section "audit" clicks the widget sidebar-audit. If there is no such row nothing happens
// here; the wait that follows at the caller is what notices.
void open(const ConsoleHarness &console, const QString &section)
{
    if (auto *item = console.find("sidebar-" + section))
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
}

// Hands the harness back even after the 10 second timeout. Waiting for sidebar-me besides the
// session makes sure the sidebar is there for open to click.
std::unique_ptr<ConsoleHarness> signedIn(const DevServer &server, const QString &user)
{
    auto console = std::make_unique<ConsoleHarness>(&server);
    console->launch();
    console->signIn(server, user);
    if (!QTest::qWaitFor([&] { return console->signedIn() && console->find("sidebar-me"); }, 10000))
        QTextStream(stderr) << "could not sign in as " << user << '\n';
    return console;
}

} // namespace

bool shootOversight(const QString &dir, const QString &look)
{
    DevServer server;
    Shots shots{dir, look};
    const QString reason = QStringLiteral("grants going out by mistake");
    {
        auto auditor = signedIn(server, "auditor");
        open(*auditor, "system");
        shots.expect(QTest::qWaitFor([&] { return auditor->find("read-only-note") != nullptr; }),
                     "auditor system");
        shots.take(*auditor, "system-auditor");
    }
    {
        auto requester = signedIn(server, "tomas.berg");
        open(*requester, "approvals");
        shots.expect(QTest::qWaitFor([&] { return requester->find("show-closed") != nullptr; }), "approvals");
        shots.take(*requester, "approvals-requester");
        open(*requester, "me");
        shots.expect(QTest::qWaitFor([&] { return requester->find("my-end-others") != nullptr; }),
                     "sessions");
        if (auto *list = requester->find<QScrollArea>("me-list")) {
            // ensureWidgetVisible works from the current geometry, so the list gets a moment to
            // lay itself out first.
            QTest::qWait(100);
            list->ensureWidgetVisible(requester->find("my-end-others"), 0, 200);
        }
        shots.take(*requester, "me-sessions");
        requester->press("me-factor");
        shots.expect(QTest::qWaitFor([&] { return requester->find("factor-current") != nullptr; }),
                     "factor sheet");
        shots.take(*requester, "replace-factor");
        // A time-based code is valid only briefly, so it is asked for at the moment it is typed.
        requester->type("factor-current", server.totp("tomas.berg"));
        requester->press("factor-begin");
        shots.expect(QTest::qWaitFor([&] { return requester->find("qr-code") != nullptr; }),
                     "factor QR code");
        shots.take(*requester, "replace-factor-code");
    }
    auto admin = signedIn(server, "admin");
    open(*admin, "approvals");
    shots.expect(QTest::qWaitFor([&] { return admin->find("show-closed") != nullptr; }), "approvals");
    shots.take(*admin, "approvals-admin");
    admin->find<VeltrinSegmented>("approvals-view")->choose(1);
    // The switch is proven by an absence: show-closed was there in the first view and must be gone
    // in this one.
    shots.expect(QTest::qWaitFor([&] { return admin->find("show-closed") == nullptr; }), "awaiting me");
    shots.take(*admin, "approvals-awaiting-me");
    // The first card's context unfolded.
    VeltrinButton *unfold = nullptr;
    // findChildren returns hidden buttons too, hence the visibility test; the first visible match
    // is kept.
    for (auto *button : admin->window->findChildren<VeltrinButton *>(QRegularExpression("^context-")))
        if (button->isVisible() && !unfold)
            unfold = button;
    shots.expect(unfold != nullptr, "a card's context");
    if (unfold) {
        // A button named context-r7 gives the id r7, and its unfolded part is then awaited as
        // context-person-r7.
        const QString id = unfold->objectName().mid(QStringLiteral("context-").size());
        unfold->click();
        shots.expect(QTest::qWaitFor([&] { return admin->find("context-person-" + id) != nullptr; }),
                     "context read");
        shots.take(*admin, "approvals-context");
    }
    admin->find<VeltrinSegmented>("approvals-view")->choose(0);

    open(*admin, "audit");
    shots.expect(QTest::qWaitFor([&] {
                     auto *table = admin->find<VeltrinTable>("audit-table");
                     return table && table->rowCount() > 0;
                 }),
                 "audit list");
    auto *table = admin->find<VeltrinTable>("audit-table");
    // An entry where a field changed, not only one that created a record.
    auto changeShown = [&] {
        for (auto *line : admin->window->findChildren<VeltrinLabel *>(QRegularExpression("^change-")))
            if (line->isVisible() && line->text().contains(QStringLiteral(" changed from ")))
                return true;
        return false;
    };
    // The condition is tested before each selection, so the loop stops with the matching entry
    // still selected for the picture. A missing table skips the loop.
    for (int i = 0; table && i < table->rowCount() && !changeShown(); ++i) {
        table->selectIndex(i);
        QTest::qWait(5);
    }
    shots.expect(changeShown(), "a change list");
    shots.take(*admin, "audit-entry");

    // Removed with its contents when the function returns, so the exported trail does not end up
    // among the pictures.
    QTemporaryDir saved;
    // The path must be set before the export is pressed. The cast is unchecked and relies on the
    // harness having a FakeFileSelector installed.
    static_cast<FakeFileSelector *>(admin->plugins.fileSelector())->choice = saved.filePath("trail.csv");
    admin->press("export-csv");
    shots.expect(QTest::qWaitFor([&] { return admin->find("receipt-summary") != nullptr; }, 20000),
                 "receipt");
    shots.take(*admin, "export-receipt");
    admin->press("receipt-done");
    // An open receipt blocks the sidebar, so it has to be gone before open clicks there.
    shots.expect(QTest::qWaitFor([&] { return admin->find("receipt-done") == nullptr; }), "receipt closed");

    open(*admin, "system");
    shots.expect(QTest::qWaitFor([&] { return admin->find("freeze") != nullptr; }), "freeze button");
    shots.take(*admin, "system-admin");
    admin->press("freeze");
    shots.expect(QTest::qWaitFor([&] { return admin->find("reason-field") != nullptr; }), "reason sheet");
    admin->type("reason-field", reason);
    shots.take(*admin, "freeze-sheet");
    admin->press("reason-confirm");
    shots.expect(QTest::qWaitFor([&] { return admin->find("frozen-banner") != nullptr; }, 10000), "frozen");
    shots.take(*admin, "system-frozen-admin");
    // Ends the admin's console first. The freeze is kept by the server, which is why the auditor
    // still meets the banner below.
    admin.reset();

    auto auditor = signedIn(server, "auditor");
    open(*auditor, "system");
    shots.expect(QTest::qWaitFor([&] { return auditor->find("frozen-banner") != nullptr; }),
                 "frozen, auditor");
    shots.take(*auditor, "system-frozen-auditor");
    return shots.ok;
}
