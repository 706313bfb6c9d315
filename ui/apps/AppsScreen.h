#pragma once

#include "state/AppsStore.h"
#include "ui/apps/HoldersPage.h"
#include "ui/common/ScreenContext.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinCheckbox;
class VeltrinNavBar;
class VeltrinSegmented;
class VeltrinSelect;
class VeltrinSearchField;
class VeltrinTable;
class VeltrinTextController;
} // namespace quorvel

namespace quorvel::ui {

class FilterBar;
class ListExport;
class ReviewPage;
class ScreenTasks;

// The Apps section: the application registry with its roles, and the access matrix of
// who holds which roles. Identity-admins grant roles from here.
class AppsScreen : public QWidget {
    Q_OBJECT

public:
    explicit AppsScreen(ScreenContext context, QWidget *parent = nullptr);
    ~AppsScreen() override;

    // The holders shown in place of the tabs, or null.
    HoldersPage *holders() const { return m_holders; }
    // The open access review (shown in place of the tabs, or behind them), or null.
    ReviewPage *review() const;
    // "registry" or "matrix"; the application the matrix is narrowed to, empty for all.
    const QString &tab() const { return m_tab; }
    const QString &appFilter() const { return m_appFilter; }

private:
    // The matrix table's columns and empty text as last given; with the same rows, the
    // same shape again needs no new table.
    struct MatrixShape {
        QString filter;
        QString search;
        QStringList columns;
        QString emptyText;
        bool operator==(const MatrixShape &) const = default;
    };

    // A table of the matrix with what it was last given. Every app and one app each have
    // their own, so that going back to every app shows rows already sorted.
    struct MatrixView {
        VeltrinTable *table = nullptr;
        std::optional<MatrixShape> shape;
        state::AppsStore::Rows shownFrom; // what the table's rows point into
    };

    state::AppsStore &store() const;
    void render();
    void renderRegistry();
    void renderMatrix();
    void openGrantSheet();
    void openHolders(const HoldersScope &scope);
    void closeHolders();
    QCoro::Task<> openReview(HoldersScope scope);
    void showReview();
    void closeReview();
    void endInactiveForReview();

    ScreenContext m_context;
    ScreenTasks *m_tasks;
    QString m_tab = QStringLiteral("registry");
    QString m_appFilter;
    std::shared_ptr<void> m_matrixShown; // the store reads the matrix while it is held

    VeltrinNavBar *m_navBar;
    VeltrinButton *m_refresh;
    VeltrinButton *m_grant;
    ListExport *m_export;
    VeltrinSegmented *m_tabs;
    VeltrinSelect *m_appSelect;
    VeltrinCheckbox *m_inactive;
    VeltrinTextController *m_search;
    VeltrinSearchField *m_searchField;
    std::shared_ptr<state::HolderRecords> m_records; // kept while the screen lives
    QPointer<HoldersPage> m_holders;
    QPointer<ReviewPage> m_review;
    // The store whose disabled and offboarded people a review asked for, when they were
    // not shown before: they go again with the review, unless chosen meanwhile.
    QPointer<state::AppsStore> m_inactiveForReview;
    bool m_reviewShown = false;
    FilterBar *m_filterBar;
    QVBoxLayout *m_body;
    VeltrinBanner *m_error;
    QWidget *m_errorBox;
    QWidget *m_registryPage;
    QPointer<QWidget> m_registry;
    bool m_registryStale = true;
    QWidget *m_matrixPage;
    MatrixView m_everyApp;
    MatrixView m_oneApp;
};

} // namespace quorvel::ui
