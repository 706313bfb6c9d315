// The oversight screens by keyboard alone and as a screen reader reads them, against the
// development identity server's demo data.
#include "ConsoleSteps.h"

#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinTable.h"
#include "tests/support/AccessibleWalk.h"

#include <QAccessible>

using namespace quorvel;
using namespace quorvel::test;

namespace {

QString unannounced(QWidget *window, const char *screen)
{
    const auto walk = walkAccessible(window);
    if (walk.interactive == 0)
        return QStringLiteral("%1: nothing to reach").arg(QString::fromLatin1(screen));
    // An empty table cell has nothing to name: screen readers read it as blank.
    const QString blankCell = QStringLiteral("role=0x%1 name=\"\"").arg(int(QAccessible::Cell), 0, 16);
    QStringList faults;
    for (const auto &line : walk.unannounced)
        if (!line.endsWith(blankCell))
            faults << line;
    if (faults.isEmpty())
        return {};
    return QString::fromLatin1(screen) + QStringLiteral(":\n  ") + faults.join(QStringLiteral("\n  "));
}

#define EXPECT_ANNOUNCED(window, screen)                                                                     \
    do {                                                                                                     \
        const QString faults = unannounced(window, screen);                                                  \
        QVERIFY2(faults.isEmpty(), qPrintable(faults));                                                      \
    } while (false)

// The name of the focused control, or of its nearest named ancestor.
QString focusedName()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            return w->objectName();
    return QApplication::focusWidget()
               ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
               : QStringLiteral("(none)");
}

// The controls Tab visits, in order, until the focus comes back round.
QStringList tabOrder(QWidget *window, int most = 80)
{
    QStringList names;
    for (int i = 0; i < most; ++i) {
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Tab);
        const QString name = focusedName();
        if (!names.isEmpty() && name == names.first())
            break;
        names << name;
    }
    return names;
}

// A visible line of an entry's change list.
QWidget *changeLine(QWidget *window)
{
    for (auto *line : window->findChildren<QWidget *>(QRegularExpression("^change-")))
        if (line->isVisible())
            return line;
    return nullptr;
}

bool closedShown(const ConsoleHarness &console)
{
    auto *box = console.find<VeltrinCheckbox>("show-closed");
    return box && box->props().value;
}

} // namespace

class OversightAccessTest : public QObject {
    Q_OBJECT

private slots:
    void screensAreAnnounced()
    {
        SignedInConsole signedIn("admin");
        auto &console = signedIn.console;

        openSection(console, "approvals");
        QTRY_VERIFY(console.find("show-closed"));
        console.find<VeltrinCheckbox>("show-closed")->toggle();
        QTRY_VERIFY(closedShown(console));
        EXPECT_ANNOUNCED(console.window.get(), "approvals");

        openSection(console, "audit");
        QTRY_VERIFY(console.find<VeltrinTable>("audit-table") &&
                    console.find<VeltrinTable>("audit-table")->rowCount());
        auto *table = console.find<VeltrinTable>("audit-table");
        table->setFocus();
        // The newest entries are sign-ins and the like; look for one with a change list.
        for (int i = 0; i < table->rowCount() && !changeLine(console.window.get()); ++i) {
            table->selectIndex(i);
            QTest::qWait(5);
        }
        QTRY_VERIFY(console.find("audit-detail"));
        EXPECT_ANNOUNCED(console.window.get(), "audit with an entry");
        if (auto *change = changeLine(console.window.get())) {
            auto *iface = QAccessible::queryAccessibleInterface(change);
            QCOMPARE(iface->role(), QAccessible::StaticText);
            QVERIFY(iface->text(QAccessible::Name).contains(change->objectName().mid(7)));
            QCOMPARE(iface->childCount(), 0);
        } else {
            QFAIL("no entry with a change list in the demo trail");
        }

        openSection(console, "system");
        QTRY_VERIFY(console.find("freeze"));
        EXPECT_ANNOUNCED(console.window.get(), "system");
        openSection(console, "me");
        QTRY_VERIFY(console.find("me-factor"));
        EXPECT_ANNOUNCED(console.window.get(), "me");
        console.press("me-factor");
        QTRY_VERIFY(console.find("factor-current"));
        EXPECT_ANNOUNCED(console.window.get(), "replace-factor sheet");
    }

    // Tab reaches the decisions; a checkbox toggled from the keyboard keeps the focus
    // although the list is built again around it.
    void approvalsByKeyboard()
    {
        SignedInConsole signedIn("admin");
        auto &console = signedIn.console;
        openSection(console, "approvals");
        QTRY_VERIFY(console.find("show-closed"));
        activate(console);
        console.find("show-closed")->setFocus();
        const QStringList order = tabOrder(console.window.get());
        QVERIFY2(std::ranges::any_of(order, [](const QString &n) { return n.startsWith("approve-"); }),
                 qPrintable(order.join(' ')));
        QVERIFY(std::ranges::any_of(order, [](const QString &n) { return n.startsWith("reject-"); }));
        QVERIFY(order.contains("approvals-refresh"));

        console.find("show-closed")->setFocus();
        QTest::keyClick(console.find("show-closed"), Qt::Key_Space);
        QTRY_VERIFY(closedShown(console));
        QCOMPARE(focusedName(), QStringLiteral("show-closed"));
    }

    // The filter fields, the app choice and Apply are reached in order; arrows move the
    // selection in the list and the detail follows.
    void auditByKeyboard()
    {
        SignedInConsole signedIn("auditor");
        auto &console = signedIn.console;
        openSection(console, "audit");
        QTRY_VERIFY(console.find<VeltrinTable>("audit-table") &&
                    console.find<VeltrinTable>("audit-table")->rowCount());
        activate(console);
        console.find<VeltrinTextField>("audit-person")->editor()->setFocus();
        const QStringList order = tabOrder(console.window.get());
        const QStringList filters{"audit-app", "audit-action", "audit-since", "audit-until", "audit-apply"};
        qsizetype at = 0;
        for (const auto &name : filters) {
            const qsizetype found = order.indexOf(name, at);
            QVERIFY2(found >= 0, qPrintable(name + " in " + order.join(' ')));
            at = found;
        }
        QVERIFY(order.contains("audit-table"));

        auto *table = console.find<VeltrinTable>("audit-table");
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Down);
        QTRY_VERIFY(console.find("audit-detail"));
        auto *first = console.find("audit-detail");
        QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(table->currentId(), std::optional(table->idAt(1)));
        QVERIFY(console.find("audit-detail") && console.find("audit-detail") != first);

        // Return in a field applies; a bad day is refused there and then.
        console.type("audit-since", "2026-3-5");
        console.enter("audit-since");
        QTRY_VERIFY(console.find("audit-date-error"));
    }
};

QTEST_MAIN(OversightAccessTest)
#include "test_oversight_access.moc"
