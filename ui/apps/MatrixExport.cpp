#include "ui/apps/MatrixExport.h"

#include "state/AppsStore.h"
#include "ui/apps/MatrixCells.h"
#include "util/Csv.h"
#include "util/Labels.h"

#include <qcoro/qcorotimer.h>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// Rows written between two turns of the event loop.
constexpr qsizetype rowsAtATime = 500;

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
    out.expect(matrix.rows.size());

    for (qsizetype at = 0; at < matrix.rows.size(); at += rowsAtATime) {
        CsvRecords csv;
        const qsizetype end = std::min(matrix.rows.size(), at + rowsAtATime);
        for (qsizetype i = at; i < end; ++i) {
            const v1::AccessMatrixRow &row = *matrix.rows[i];
            csv.field(QByteArrayView(row.person().username()));
            csv.field(QByteArrayView(row.person().display_name()));
            csv.field(personStateLabel(row.person().state()));
            for (const auto &column : columns)
                csv.field(rolesIn(row, column.id, *column.names).text);
            csv.field(QByteArrayView(row.has_next_expiry() ? csvTime(row.next_expiry()) : QByteArray()));
            csv.endRecord();
        }
        out.records(csv.take(), end - at);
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
