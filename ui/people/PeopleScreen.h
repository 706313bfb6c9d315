#pragma once

#include "kit/VeltrinTable.h"
#include "ui/common/ScreenContext.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>
#include <vector>

#include <veltrin/identity/v1/identity.pb.h>

#include <qcoro/qcorotask.h>

class QStackedWidget;
class QTimer;

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinNavBar;
class VeltrinSearchField;
class VeltrinSelect;
class VeltrinSpinner;
class VeltrinTable;
class VeltrinTextController;
namespace state {
class PeopleStore;
}
} // namespace quorvel

namespace quorvel::ui {

class BatchProgressRow;
class BulkPane;
class ListExport;
class PersonDetail;
class ScreenTasks;

// The people section: the list with its search and state filter beside the selected
// person's detail. The list, its filters and the selection live in the people store; the
// controls start from the store's filters, so they always show what the list holds.
class PeopleScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr auto searchDelay = std::chrono::milliseconds(300);

    explicit PeopleScreen(ScreenContext context, QWidget *parent = nullptr);

    // What a row of the list shows: the table keeps copies this small, since a table
    // holding on to the store's list would make every page appended copy it whole.
    struct Row {
        QString name;
        QString username;
        veltrin::identity::v1::PersonState state;
        qint64 lastSignInSeconds;
        int lastSignInNanos;
        qint64 version;            // tells a changed person apart
        qint64 lockedUntilSeconds; // 0: never locked
        bool mustChangePassword;
        bool secondFactorEnrolled;
        bool operator==(const Row &) const = default; // the table places only rows that changed
    };
    // The small signs beside a person's state: a locked sign-in (at `now`), no second factor,
    // a password that must be changed. None for an offboarded person, who cannot sign in.
    static std::vector<VeltrinCellMark> statusMarks(const Row &row, const QDateTime &now);

    // Refreshes the list and, quietly, the selected person.
    void reload();

private:
    state::PeopleStore &people() const;
    void render();
    void renderTable();
    void chooseFilter(const QString &key);
    QCoro::Task<> searchNow();
    // The indicator beside the search field, while a search waits for the pause or the server.
    void showSearching();
    // Opens the person another screen asked for, in a list of every state.
    QCoro::Task<> openPending();

    ScreenContext m_context;
    ScreenTasks *m_tasks;
    VeltrinTextController *m_search;
    QString m_filterKey;
    QTimer *m_searchTimer;

    VeltrinNavBar *m_bar;
    VeltrinButton *m_refresh;
    ListExport *m_export; // the list as the search and state filter have it, to a CSV file
    QPointer<VeltrinButton> m_newPerson;
    VeltrinSearchField *m_searchField;
    VeltrinSpinner *m_searching;
    int m_searchesRunning = 0;
    VeltrinSelect *m_filter;
    VeltrinBanner *m_error;
    VeltrinTable *m_table;
    VeltrinButton *m_more;
    PersonDetail *m_detail;
    BulkPane *m_bulk;
    QStackedWidget *m_detailStack;
    // What the table was last given; the store notifies far more often than the list changes.
    struct ShownList {
        qsizetype size = -1;
        bool loading = false;
        std::optional<QString> selected;
        QSet<QString> chosen;
        int list = -1; // the store's list generation
        bool operator==(const ShownList &) const = default;
    };
    ShownList m_shownList;
    VeltrinRows<Row> m_rows; // what the table shows, a page at a time
};

} // namespace quorvel::ui
