// The approver's queue against the development server (demo seed), signed in as admin,
// with another admin making requests on their own connection:
//  - a request the other admin makes, from the server's answer to them to this console's
//    desktop notice, and to its card drawn: each at most the 200 ms event window, one
//    reload round trip (timed here) and 15 ms;
//  - unfolding a card's context about the person: drawn at most 30 ms after the slower of
//    its two reads (each timed here on its own) would answer.
// Exits non-zero when a figure misses its budget.

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextStream>

#include <algorithm>

#include "app/ApprovalNotices.h"
#include "bench/support/Figures.h"
#include "bench/support/SignedInConsole.h"
#include "bench/support/Stats.h"
#include "kit/VeltrinButton.h"
#include "state/ApprovalsStore.h"
#include "state/AppsStore.h"
#include "state/Workspace.h"
#include "tests/support/OtherClient.h"
#include "ui/approvals/ApprovalsScreen.h"
#include "util/Notifier.h"
#include "util/Timers.h"

using namespace quorvel;
using bench::median;
using bench::millis;
using bench::spinUntil;
using Steady = std::chrono::steady_clock;
namespace v1 = veltrin::identity::v1;

namespace {

QTextStream out(stdout);

// When each notice was posted, by its words.
class TimedNotifier final : public Notifier {
public:
    QList<std::pair<QString, Steady::time_point>> posted;
    void post(const QString &, const Notice &notice, std::function<void()>) override
    {
        posted.append({notice.body, Steady::now()});
    }
    std::optional<Steady::time_point> postedAbout(const QString &username) const
    {
        for (const auto &[body, at] : posted)
            if (body.contains(username + QLatin1Char(' ')))
                return at;
        return std::nullopt;
    }
};

// When a widget of a given name was first painted, and the loop turned once after.
class FirstPaint : public QObject {
public:
    QString name;
    std::optional<Steady::time_point> painted;
    void watch(const QString &watched)
    {
        name = watched;
        painted.reset();
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted && !m_pending && object->objectName() == name) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                painted = Steady::now();
                m_pending = false;
            });
        }
        return false;
    }

private:
    bool m_pending = false;
};

template <typename F> double timed(F &&call)
{
    const auto start = Steady::now();
    call();
    return millis(Steady::now() - start);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    test::DevServer server(QStringLiteral("demo"));
    if (server.port() == 0)
        return 2;
    bench::Console console(server, QStringLiteral("admin"));
    auto &approvals = console.scope->store<state::ApprovalsStore>();
    auto &registry = console.scope->store<state::AppsStore>();
    // The registry is read once a session, by whichever screen needs it first.
    test::awaitSync(registry.reload());
    TimedNotifier notifier;
    // Approvals is shown here, but not in a window the notices take as in front.
    app::ApprovalNotices notices(*console.scope, *console.controller, &notifier, nullptr,
                                 {.showsApprovals = [] { return false; }, .open = {}}, Timers::system());
    auto *screen = new ui::ApprovalsScreen(console.context());
    console.home->layout()->addWidget(screen);
    screen->show();
    spinUntil([&] { return approvals.loaded() && !approvals.loading(); });
    FirstPaint paints;
    app.installEventFilter(&paints);
    const auto api = console.controller->workspace()->api();
    // Neither the requester nor the person was created by admin, who may decide.
    auto other = test::otherClient(server, QStringLiteral("ines.koch"));
    bool allOk = true;

    const double window = double(state::Workspace::coalescing.count());
    std::vector<double> noticeExcess, cardExcess, reloads;
    QStringList asked;
    for (int i = 0; i < 5; ++i) {
        const QString username = QStringLiteral("queue.person%1").arg(i);
        v1::CreatePersonRequest person;
        person.set_username(username.toStdString());
        person.set_display_name(username.toStdString());
        test::awaitSync(other->createPerson(person));
        // Settled: the creation's own events and reload are over.
        spinUntil([] { return false; }, 600);
        std::vector<double> trips;
        for (int k = 0; k < 3; ++k)
            trips.push_back(timed([&] { test::awaitSync(approvals.reload({.quiet = true})); }));
        const double reload = median(trips);
        reloads.push_back(reload);

        v1::GrantSpec spec;
        spec.set_app_id("billing");
        spec.set_role("payment-approver");
        spec.set_reason("Covers the payment runs.");
        const auto made = test::awaitSync(other->grantRole(username, spec));
        const auto answered = Steady::now();
        const QString id = QString::fromStdString(made.approval_request().id());
        asked << id;
        paints.watch(QStringLiteral("request-") + id);
        spinUntil([&] { return notifier.postedAbout(username) && paints.painted; }, 10000);
        const auto posted = notifier.postedAbout(username);
        const double toNotice = posted ? millis(*posted - answered) : 1e9;
        const double toCard = paints.painted ? millis(*paints.painted - answered) : 1e9;
        out << "request " << i + 1 << ": notice " << toNotice << " ms, card drawn " << toCard
            << " ms after the server's answer; one reload " << reload << " ms" << Qt::endl;
        noticeExcess.push_back(toNotice - window - reload);
        cardExcess.push_back(toCard - window - reload);
    }
    const double worstNotice = *std::max_element(noticeExcess.begin(), noticeExcess.end());
    const double worstCard = *std::max_element(cardExcess.begin(), cardExcess.end());
    allOk &= bench::figure(QStringLiteral("queue: new request to its notice, beyond window + reload (worst)"),
                           bench::ms(worstNotice), QStringLiteral("<= 15 ms"), worstNotice <= 15);
    allOk &=
        bench::figure(QStringLiteral("queue: new request to its card drawn, beyond window + reload (worst)"),
                      bench::ms(worstCard), QStringLiteral("<= 15 ms"), worstCard <= 15);

    std::vector<double> contextExcess;
    for (const QString &id : asked) {
        const auto request =
            std::find_if(approvals.requests().cbegin(), approvals.requests().cend(),
                         [&](const auto &r) { return QString::fromStdString(r.id()) == id; });
        const QString username = QString::fromStdString(request->target_username());
        std::vector<double> persons, audits;
        for (int k = 0; k < 3; ++k) {
            persons.push_back(timed([&] { test::awaitSync(api->getPerson(username)); }));
            v1::ListAuditRequest recent;
            recent.set_person(username.toStdString());
            recent.set_page_size(state::ApprovalsStore::recentEntries);
            audits.push_back(timed([&] { test::awaitSync(api->listAudit(recent)); }));
        }
        const double slower = std::max(median(persons), median(audits));
        // The card at the top of the list, as a person unfolds it: what is out of view is
        // not drawn.
        auto *list = screen->findChild<QScrollArea *>(QStringLiteral("approvals-list"));
        if (auto *card = screen->findChild<QWidget *>(QStringLiteral("request-") + id))
            list->verticalScrollBar()->setValue(card->mapTo(list->widget(), QPoint(0, 0)).y());
        spinUntil([] { return false; }, 100);
        paints.watch(QStringLiteral("context-person-") + id);
        auto *unfold = console.find<VeltrinButton>(QStringLiteral("context-") + id);
        if (!unfold) {
            contextExcess.push_back(1e9);
            continue;
        }
        const auto start = Steady::now();
        unfold->click();
        spinUntil([&] { return paints.painted.has_value(); }, 10000);
        const double drawn = paints.painted ? millis(*paints.painted - start) : 1e9;
        out << "context of " << username << ": drawn " << drawn << " ms after the click; reads "
            << median(persons) << " ms (person) and " << median(audits) << " ms (audit)" << Qt::endl;
        contextExcess.push_back(drawn - slower);
    }
    const double worstContext = *std::max_element(contextExcess.begin(), contextExcess.end());
    allOk &= bench::figure(QStringLiteral("queue: card context drawn, beyond the slower read (worst)"),
                           bench::ms(worstContext), QStringLiteral("<= 30 ms"), worstContext <= 30);
    delete screen;
    return allOk ? 0 : 1;
}
