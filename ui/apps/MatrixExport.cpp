#include "ui/apps/MatrixExport.h"

#include "state/AppsStore.h"
#include "ui/apps/MatrixCells.h"
#include "util/Csv.h"
#include "util/Labels.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThreadPool>

#include <qcoro/qcorotimer.h>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// Rows are written for this long at a time, or until they make this many bytes (whose
// SHA-256 and write come on top), the event loop running in between.
constexpr std::chrono::milliseconds writingStretch(4);
constexpr qsizetype stretchBytes = 512 * 1024;

struct AppColumn {
    std::string id;
    std::shared_ptr<const RoleNames> names;
};

// The rows of an answer, let go of on a worker thread when done with, as the store does:
// freeing thousands of records would hold up the UI thread.
struct RowsReleasedAside {
    decltype(api::AccessMatrix::rows) rows;
    ~RowsReleasedAside()
    {
        QThreadPool::globalInstance()->start([old = std::move(rows)] {});
    }
};

QCoro::Task<bool> writeMatrix(std::shared_ptr<state::AppsStore> store, QString appId, bool includeInactive,
                              CsvOut &out)
{
    auto reading = store->readMatrix(appId, includeInactive);
    api::AccessMatrix matrix = co_await std::move(reading);
    const RowsReleasedAside answer{std::exchange(matrix.rows, {})};
    const auto &rows = answer.rows;
    if (out.cancelled())
        co_return false;
    // The answer names the applications it covers; the store's are the same otherwise.
    const QList<v1::App> &apps = matrix.apps.isEmpty() ? store->apps() : matrix.apps;
    QStringList header{QStringLiteral("User name"), QStringLiteral("Name"), QStringLiteral("State")};
    std::vector<AppColumn> columns;
    for (const auto &app : apps) {
        if (!appId.isEmpty() && text(app.id()) != appId)
            continue;
        header << appName(app);
        columns.push_back({app.id(), roleNamesOf(app)});
    }
    header << QStringLiteral("Next expiry");
    out.header(csvRecord(header));
    out.expect(rows.size());
    QHash<int, QByteArray> states; // the labels of the few states, in UTF-8
    const auto stateLabel = [&states](v1::PersonState state) -> const QByteArray & {
        auto found = states.find(state);
        if (found == states.end())
            found = states.insert(state, personStateLabel(state).toUtf8());
        return *found;
    };

    for (qsizetype at = 0; at < rows.size();) {
        QElapsedTimer stretch;
        stretch.start();
        CsvRecords csv;
        const qsizetype from = at;
        // A look at the clock every few rows is enough.
        while (at < rows.size() && ((at - from) % 64 != 0 || (stretch.elapsed() < writingStretch.count() &&
                                                              csv.bytes() < stretchBytes))) {
            const v1::AccessMatrixRow &row = *rows[at++];
            csv.field(QByteArrayView(row.person().username()));
            csv.field(QByteArrayView(row.person().display_name()));
            csv.field(stateLabel(row.person().state()));
            for (const auto &column : columns)
                csv.field(rolesIn(row, column.id, *column.names).text);
            csv.field(QByteArrayView(row.has_next_expiry() ? csvTime(row.next_expiry()) : QByteArray()));
            csv.endRecord();
        }
        out.records(csv.take(), at - from);
        auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
        if (out.cancelled())
            co_return false;
    }
    co_return true;
}

} // namespace

CsvList matrixCsvList(std::shared_ptr<state::AppsStore> store, QString appId, bool includeInactive)
{
    return {.suggestedName = QStringLiteral("access-matrix.csv"),
            .one = QStringLiteral("person"),
            .many = QStringLiteral("people"),
            .write = [store, appId, includeInactive](CsvOut &out) {
                return writeMatrix(store, appId, includeInactive, out);
            }};
}

} // namespace quorvel::ui
