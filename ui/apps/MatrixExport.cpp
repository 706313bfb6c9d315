#include "ui/apps/MatrixExport.h"

#include "state/AppsStore.h"
#include "ui/apps/MatrixCells.h"
#include "util/Csv.h"
#include "util/Labels.h"

#include <QElapsedTimer>
#include <QHash>

#include <qcoro/qcorotimer.h>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// Rows are written for this long at a time, the event loop running in between; each such
// stretch hands its records to the file at once.
constexpr std::chrono::milliseconds writingStretch(4);

struct AppColumn {
    std::string id;
    std::shared_ptr<const RoleNames> names;
};

QCoro::Task<bool> writeMatrix(std::shared_ptr<state::AppsStore> store, QString appId, bool includeInactive,
                              CsvOut &out)
{
    auto reading = store->readMatrix(appId, includeInactive);
    const api::AccessMatrix matrix = co_await std::move(reading);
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
    QHash<int, QByteArray> states;
    for (const auto &row : matrix.rows) {
        if (!states.contains(row->person().state()))
            states.insert(row->person().state(), personStateLabel(row->person().state()).toUtf8());
    }
    out.expect(matrix.rows.size());

    for (qsizetype at = 0; at < matrix.rows.size();) {
        QElapsedTimer stretch;
        stretch.start();
        CsvRecords csv;
        const qsizetype from = at;
        // A look at the clock every few rows is enough.
        while (at < matrix.rows.size() &&
               ((at - from) % 64 != 0 || stretch.elapsed() < writingStretch.count())) {
            const v1::AccessMatrixRow &row = *matrix.rows[at++];
            csv.field(QByteArrayView(row.person().username()));
            csv.field(QByteArrayView(row.person().display_name()));
            csv.field(states.value(row.person().state()));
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
