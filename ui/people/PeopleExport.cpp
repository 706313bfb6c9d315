#include "ui/people/PeopleExport.h"

#include "api/Time.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSheet.h"
#include "ui/audit/ExportReceipt.h"
#include "ui/common/Failure.h"
#include "ui/common/Layout.h"
#include "util/Csv.h"
#include "util/Labels.h"

#include <QCryptographicHash>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

QString isoTime(const google::protobuf::Timestamp &timestamp)
{
    const auto at = api::instant(timestamp);
    return at ? at->toUTC().toString(Qt::ISODate) : QString();
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

QByteArray peopleCsv(const QList<v1::Person> &people)
{
    QByteArray csv = csvRecord({QStringLiteral("User name"), QStringLiteral("Name"), QStringLiteral("State"),
                                QStringLiteral("Last sign-in"), QStringLiteral("Created"),
                                QStringLiteral("Created by"), QStringLiteral("Second factor"),
                                QStringLiteral("Must change password"), QStringLiteral("Locked until")});
    csv.reserve(csv.size() + people.size() * 128);
    for (const auto &person : people)
        csv +=
            csvRecord({text(person.username()), text(person.display_name()), personStateLabel(person.state()),
                       isoTime(person.last_sign_in_at()), isoTime(person.created_at()),
                       text(person.created_by()), yesNo(person.second_factor_enrolled()),
                       yesNo(person.must_change_password()), isoTime(person.locked_until())});
    return csv;
}

ListReceipt receiptOf(const QString &path, qint64 rows, const QByteArray &bytes)
{
    return {path, rows,
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())};
}

QCoro::Task<> showListReceipt(VeltrinKeptSpot spot, ListReceipt receipt)
{
    auto shown = spot.sheet(
        VeltrinKept::record,
        [receipt](VeltrinOverlayHandle sheet) -> QWidget * {
            auto *body = new QWidget;
            auto *column = columnLayout(body, 10);
            auto *summary = new VeltrinLabel(
                {.text = (receipt.rows == 1 ? QStringLiteral("1 person")
                                            : QString::number(receipt.rows) + QStringLiteral(" people")) +
                         QStringLiteral(" written to ") + receipt.path + QLatin1Char('.'),
                 .wrap = true});
            summary->setObjectName(QStringLiteral("receipt-summary"));
            summary->setAccessibleName(summary->text());
            column->addWidget(summary);
            column->addWidget(
                digestRow(QStringLiteral("SHA-256"), receipt.sha256, QStringLiteral("receipt-sha256")));
            auto *done = new VeltrinButton({.label = QStringLiteral("Done"),
                                            .onPressed = [sheet] { sheet.close(); },
                                            .kind = VeltrinButtonKind::primary});
            done->setObjectName(QStringLiteral("receipt-done"));
            return new VeltrinSheet(
                {.title = QStringLiteral("Export saved"), .content = body, .actions = {done}, .width = 560});
        },
        true);
    co_await std::move(shown);
}

QCoro::Task<> showSaved(QWidget *over, VeltrinKeptSpot spot, std::exception_ptr failure,
                        std::optional<ListReceipt> receipt)
{
    if (failure) {
        auto shown = showError(over, failure);
        co_await std::move(shown);
    } else if (receipt) {
        auto shown = showListReceipt(spot, *receipt);
        co_await std::move(shown);
    }
}

} // namespace quorvel::ui
