// When a request that newly awaits the user is told by a desktop notification, on a
// scripted server with a notifier that keeps what it was asked to post.
#include "tests/widget/ui/oversight/ScreenHarness.h"

#include "app/ApprovalNotices.h"
#include "state/ApprovalsStore.h"
#include "util/Notifier.h"
#include "util/WindowState.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// One call of post(), with its callback kept so that a test can play the user's click later.
struct Posted {
    QString key;
    Notice notice;
    std::function<void()> onActivated;
};

// Appends every post, even one under a key already used, so an updated notice shows up as a
// further entry.
class FakeNotifier final : public Notifier {
public:
    QList<Posted> posted;
    void post(const QString &key, const Notice &notice, std::function<void()> onActivated) override
    {
        posted.append({key, notice, std::move(onActivated)});
    }
};

// Keeps the choice in memory only; tests set `notify` directly or go through the setter as the
// notices do.
class KeptChoice final : public WindowStateStore {
public:
    bool notify = true;
    std::optional<WindowFrame> load() const override { return std::nullopt; }
    void save(const WindowFrame &) override {}
    bool notifiesApprovals() const override { return notify; }
    void setNotifiesApprovals(bool value) override { notify = value; }
};

// pending("a", "bob") targets "for-a", which is where the expected body "Enable for-a. Asked by
// bob." comes from.
v1::ApprovalRequest pending(const QString &id, const QString &by)
{
    v1::ApprovalRequest r;
    r.set_id(id.toStdString());
    r.set_kind(v1::APPROVAL_KIND_ENABLE_PERSON);
    r.set_state(v1::APPROVAL_STATE_PENDING);
    r.set_target_username(("for-" + id).toStdString());
    r.set_requested_by(by.toStdString());
    return r;
}

v1::ListApprovalRequestsResponse page(const QList<v1::ApprovalRequest> &requests)
{
    v1::ListApprovalRequestsResponse reply;
    for (const auto &r : requests)
        *reply.add_requests() = r;
    return reply;
}

// What the server holds. A step names requests as "id/by/mine": pending, asked by `by`,
// and awaiting the user when mine is "y".
struct Server {
    QList<v1::ApprovalRequest> all;
    QList<v1::ApprovalRequest> mine;
    // Requests accumulate over the steps, newest first. "a/bob/n" goes into `all` alone, "a/bob/y"
    // into both lists. An entry needs all three parts, as they are read without a check.
    void add(const QStringList &step)
    {
        for (const auto &entry : step) {
            const auto parts = entry.split(u'/');
            const auto request = pending(parts[0], parts[1]);
            all.prepend(request);
            if (parts[2] == QStringLiteral("y"))
                mine.prepend(request);
        }
    }
    // The pages are built from the lists as they are now, so this has to be called again after
    // each add().
    void answer(FakeAccessApi &api) const
    {
        api.answers.listApprovals.always(page(all));
        api.answers.listAwaitingMe.always(page(mine));
    }
};

// `notices` is declared last and so destroyed first, while the notifier, settings and harness it
// was given still exist.
struct Notices {
    ScreenHarness h;
    FakeNotifier notifier;
    KeptChoice settings;
    bool watching = false;
    QStringList opened;
    std::unique_ptr<app::ApprovalNotices> notices;

    // The server's answers are in place before sign-in and the notices are created after it, so
    // requests passed here were waiting before anyone could announce them.
    void start(const Server &atSignIn)
    {
        h.signIn("me", {"identity-admin"}, [&](FakeAccessApi &api) { atSignIn.answer(api); });
        // `watching` is read when the callback is asked, not copied, so a test can change it after
        // start().
        notices = std::make_unique<app::ApprovalNotices>(
            h.scope, h.controller, &notifier, &settings,
            app::NoticeWindow{.showsApprovals = [this] { return watching; },
                              .open = [this](const QString &id) { opened << id; }},
            h.timers);
        settle();
    }
    // What the live stream's reload brings.
    void reload(const Server &server)
    {
        // Set before the reload starts, which would otherwise bring the previous pages.
        server.answer(*h.api);
        launch(h.scope.store<state::ApprovalsStore>().reload({.quiet = true}));
        settle();
    }
};

} // namespace

class ApprovalNoticesTest : public QObject {
    Q_OBJECT

private slots:
    void decisions_data()
    {
        QTest::addColumn<QStringList>("atSignIn");
        QTest::addColumn<QList<QStringList>>("steps"); // one reload each, a second apart
        QTest::addColumn<bool>("watching");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("lastBody");

        const QString one = QStringLiteral("Enable for-a. Asked by bob.");
        QTest::newRow("new request for me") << QStringList() << QList<QStringList>{{"a/bob/y"}} << false
                                            << true << QStringList{"Approval needed"} << one;
        // Listed as awaiting the user, yet asked by "me", the name signed in with: one's own
        // request gives no notice.
        QTest::newRow("my own") << QStringList() << QList<QStringList>{{"a/me/y"}} << false << true
                                << QStringList() << QString();
        // Present among all requests but not among those awaiting the user.
        QTest::newRow("not eligible") << QStringList() << QList<QStringList>{{"a/bob/n"}} << false << true
                                      << QStringList() << QString();
        // The request is there from the start and nothing new follows, so the reload stays silent.
        QTest::newRow("waiting at sign-in") << QStringList{"a/bob/y"} << QList<QStringList>{{}} << false
                                            << true << QStringList() << QString();
        QTest::newRow("window active on Approvals")
            << QStringList() << QList<QStringList>{{"a/bob/y"}} << true << true << QStringList() << QString();
        QTest::newRow("turned off") << QStringList() << QList<QStringList>{{"a/bob/y"}} << false << false
                                    << QStringList() << QString();
        // The second step adds nothing, so the same request comes back in another reload and must
        // not be posted again.
        QTest::newRow("seen twice after a reconnect")
            << QStringList() << QList<QStringList>{{"a/bob/y"}, {}} << false << true
            << QStringList{"Approval needed"} << one;
        // Five within a few seconds, three of them for the user: one notice, kept current.
        QTest::newRow("burst of five")
            << QStringList()
            << QList<QStringList>{{"a/bob/y"}, {"b/me/y"}, {"c/carl/y"}, {"d/bob/n"}, {"e/dora/y"}} << false
            << true << QStringList{"Approval needed", "2 approvals need you", "3 approvals need you"}
            << QStringLiteral("The latest: Enable for-e. Asked by dora.");
    }

    // Plays one row: sign in, then for each step add its requests, reload and let a second pass;
    // the posts are compared at the end as a whole.
    void decisions()
    {
        QFETCH(QStringList, atSignIn);
        QFETCH(QList<QStringList>, steps);
        QFETCH(bool, watching);
        QFETCH(bool, enabled);
        QFETCH(QStringList, titles);
        QFETCH(QString, lastBody);

        Notices n;
        n.settings.notify = enabled;
        Server server;
        server.add(atSignIn);
        n.start(server);
        // Set after sign-in but before the first reload, the earliest moment at which a row
        // expects a notice.
        n.watching = watching;
        for (const auto &step : steps) {
            server.add(step);
            n.reload(server);
            n.h.timers.advance(1s);
        }
        QStringList shown;
        QSet<QString> keys;
        for (const auto &post : n.notifier.posted) {
            shown << post.notice.title;
            keys.insert(post.key);
        }
        // In the burst, a, c and e each cause a post, with counts 1, 2 and 3; b is the user's own
        // and d does not await them, so their reloads add no title.
        QCOMPARE(shown, titles);
        // Updates must reuse the key: the burst's third post comes four seconds after its first
        // and still belongs to the same notice. Rows without posts have no key at all.
        QVERIFY(keys.size() <= 1);
        // last() needs a non-empty list, which the comparison of titles has already established
        // here.
        if (!titles.isEmpty())
            QCOMPARE(n.notifier.posted.last().notice.body, lastBody);
    }

    // A notice closes for new arrivals after a few seconds; clicking one opens its request.
    void laterArrivalsGetTheirOwnNoticeAndClickingOpensTheRequest()
    {
        Notices n;
        Server server;
        n.start(server);
        server.add({"a/bob/y"});
        n.reload(server);
        // Passing the whole grouping time ends the first notice's run. The next request then
        // starts again at "Approval needed" under a new key, instead of becoming "2 approvals need
        // you".
        n.h.timers.advance(app::ApprovalNotices::grouping);
        server.add({"b/bob/y"});
        n.reload(server);
        QCOMPARE(n.notifier.posted.size(), 2);
        QVERIFY(n.notifier.posted[0].key != n.notifier.posted[1].key);
        QCOMPARE(n.notifier.posted[1].notice.title, QStringLiteral("Approval needed"));
        // The first callback is used only after the second post, showing that each notice keeps
        // its own request.
        n.notifier.posted[0].onActivated();
        n.notifier.posted[1].onActivated();
        QCOMPARE(n.opened, QStringList({"a", "b"}));
    }

    // The choice is the settings', and what is turned off stays seen when turned back on.
    void theChoiceIsKept()
    {
        Notices n;
        Server server;
        n.start(server);
        QVERIFY(n.notices->enabled());
        n.notices->setEnabled(false);
        // The setter has to reach the settings store, not just a flag inside the notices.
        QVERIFY(!n.settings.notify);
        // Arrives while notices are off. The reload after turning them on brings the same request
        // again, and still nothing may be posted.
        server.add({"a/bob/y"});
        n.reload(server);
        n.notices->setEnabled(true);
        n.reload(server);
        QVERIFY(n.notifier.posted.isEmpty());
    }
};

QTEST_MAIN(ApprovalNoticesTest)
#include "test_approval_notices.moc"
