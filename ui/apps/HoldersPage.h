#pragma once

#include "state/AppsStore.h"
#include "ui/apps/ReviewFlags.h"
#include "ui/common/ScreenContext.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QVBoxLayout;

namespace quorvel {
class VeltrinButton;
class VeltrinLabel;
class VeltrinSelect;
class VeltrinTable;
} // namespace quorvel

namespace quorvel::state {
class HolderRecords;
}

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

// What is reviewed or listed: every role of one application, or one of its roles.
struct HoldersScope {
    QString appId;
    QString roleId; // empty: every role of the app
    bool operator==(const HoldersScope &) const = default;
};

// One person holding one role, as the access matrix says; the grant itself is in the
// person's record once read.
struct Holder {
    const v1::AccessMatrixRow *row = nullptr;
    std::string appId;
    std::string roleId;
    bool forOneOperator = false;
};

// Who holds the scope's roles, from the rows the store holds (the screen keeps them alive
// while holders point into them).
std::vector<Holder> holdersOf(const state::AppsStore::Rows &rows, const HoldersScope &scope);

// The person's grant of the holder's role that has not ended, once the record is read.
const v1::Grant *grantOf(const state::HolderRecords &records, const Holder &holder);

// The heading the holders and review pages share: a way back, the title and the "Show"
// filter in a row (named `prefix` + "-back", "-title", "-show"), and a status caption
// (`statusId`) under them, added to `column`.
struct PageHeading {
    VeltrinButton *back;
    VeltrinLabel *title;
    VeltrinSelect *show;
    VeltrinLabel *status;
};
PageHeading addPageHeading(QVBoxLayout *column, const QString &prefix, const QString &backLabel,
                           std::function<void()> back, const QString &statusId);

// "Who holds this": the holders of an app or a role with each grant's age, expiry, who
// granted and approved it, why, and when it was last reviewed. The grants come from each
// holder's record, read a few at a time and kept in `records` for later views.
class HoldersPage : public QWidget {
    Q_OBJECT

public:
    HoldersPage(ScreenContext context, HoldersScope scope, std::shared_ptr<state::HolderRecords> records,
                QWidget *parent = nullptr);

    const HoldersScope &scope() const { return m_scope; }
    // Shows the store's rows again (after it notified) on the next turn of the loop, and
    // reads the records not read yet.
    void render();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void queueRender();
    void renderNow();
    // Draws the holders found in the store's rows now (`found`, when the caller has them).
    void renderTable(std::optional<std::vector<Holder>> found = std::nullopt);

    ScreenContext m_context;
    HoldersScope m_scope;
    std::shared_ptr<state::HolderRecords> m_records;
    state::AppsStore::Rows m_shownFrom; // what the table's holders point into
    VeltrinLabel *m_title;
    VeltrinLabel *m_progress;
    VeltrinButton *m_back;
    VeltrinSelect *m_show;
    std::optional<ReviewFlag> m_flagFilter; // none: every holder
    VeltrinTable *m_table;
    QTimer *m_redraw;
    bool m_drawn = false;        // the page's first frame is out
    bool m_renderQueued = false; // a drawing of the store's rows is to come
};

} // namespace quorvel::ui
