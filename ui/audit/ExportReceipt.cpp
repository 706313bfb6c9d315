#include "ui/audit/ExportReceipt.h"

#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSelectableText.h"
#include "state/AuditStore.h"
#include "ui/common/Layout.h"
#include "util/Labels.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>

namespace quorvel::ui {

ReceiptWords receiptWords(const state::ExportReceipt &receipt)
{
    const auto &info = receipt.info;
    const QString summary = QString::number(info.entry_count()) + QStringLiteral(" entries, #") +
                            QString::number(info.first_seq()) + QStringLiteral(" to #") +
                            QString::number(info.last_seq()) + QStringLiteral(", saved as ") +
                            receipt.path.value_or(QString()) + QLatin1Char('.');
    if (info.sha256().empty())
        return {QStringLiteral("Export saved, not checked"), summary,
                QStringLiteral("The server sent no SHA-256, so the file could not be checked against it."),
                VeltrinTone::warning};
    if (!receipt.matches())
        return {
            QStringLiteral("Export does not match"), summary,
            QStringLiteral("The file's SHA-256 is not the one the server sent: the file is not the export "
                           "the server made. It is kept for inspection; do not sign it."),
            VeltrinTone::danger};
    return {QStringLiteral("Export saved"), summary,
            QStringLiteral("The file's SHA-256 matches the one the server sent."), VeltrinTone::success};
}

QWidget *digestRow(const QString &label, const QString &digest, const QString &id)
{
    auto *value = new VeltrinSelectableText({.textValue = digest});
    value->setObjectName(id);
    value->setAccessibleName(label);
    auto *copy = new VeltrinButton({.label = QStringLiteral("Copy"),
                                    .onPressed = [digest] { QGuiApplication::clipboard()->setText(digest); },
                                    .kind = VeltrinButtonKind::secondary,
                                    .compact = true});
    copy->setObjectName(id + QStringLiteral("-copy"));
    copy->setAccessibleName(QStringLiteral("Copy ") + label);
    auto *field = new QWidget;
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(value, 1);
    row->addWidget(copy, 0, Qt::AlignTop);
    return new VeltrinFormRow({.label = label, .field = field, .labelWidth = 110});
}

QCoro::Task<> showExportReceipt(VeltrinKeptSpot spot, state::ExportReceipt receipt)
{
    auto shown = spot.sheet(
        VeltrinKept::record,
        [receipt](VeltrinOverlayHandle sheet) -> QWidget * {
            const ReceiptWords words = receiptWords(receipt);
            auto *body = new QWidget;
            auto *column = columnLayout(body, 10);
            auto *summary = new VeltrinLabel({.text = words.summary, .wrap = true});
            summary->setObjectName(QStringLiteral("receipt-summary"));
            summary->setAccessibleName(summary->text());
            column->addWidget(summary);
            auto *verdict = new VeltrinBanner({.text = words.verdict, .tone = words.tone});
            verdict->setObjectName(QStringLiteral("receipt-verdict"));
            verdict->setAccessibleName(verdict->text());
            column->addWidget(verdict);
            column->addWidget(digestRow(QStringLiteral("SHA-256"), text(receipt.info.sha256()),
                                        QStringLiteral("receipt-sha256")));
            if (!receipt.matches())
                column->addWidget(digestRow(QStringLiteral("File's SHA-256"), receipt.writtenSha256,
                                            QStringLiteral("receipt-file-sha256")));
            auto *done = new VeltrinButton({.label = QStringLiteral("Done"),
                                            .onPressed = [sheet] { sheet.close(); },
                                            .kind = VeltrinButtonKind::primary});
            done->setObjectName(QStringLiteral("receipt-done"));
            return new VeltrinSheet({.title = words.title, .content = body, .actions = {done}, .width = 560});
        },
        true);
    co_await std::move(shown);
}

} // namespace quorvel::ui
