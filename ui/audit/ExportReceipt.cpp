/*
 * Tells the user how a saved export turned out. receiptWords chooses the title, verdict and tone
 * from the server's digest and receipt.matches(). showExportReceipt puts them in a sheet, adds a
 * digestRow for the server's SHA-256 and, when matches() is false, another for the file's own, and
 * then waits on the sheet.
 */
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
    // 120 entries numbered 5 to 124 and saved to out.csv read "120 entries, #5 to #124, saved as
    // out.csv."
    const QString summary = QString::number(info.entry_count()) + QStringLiteral(" entries, #") +
                            QString::number(info.first_seq()) + QStringLiteral(" to #") +
                            QString::number(info.last_seq()) + QStringLiteral(", saved as ") +
                            receipt.path.value_or(QString()) + QLatin1Char('.');
    // Asked before matches(), so that an export for which the server sent no digest reads as not
    // checked, whatever matches() says of it.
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

// A SHA-256 to select, with a button that copies it, under its caption: a digest does not
// wrap, so it has the sheet's width to itself.
QWidget *digestRow(const QString &label, const QString &digest, const QString &id)
{
    auto *caption = new VeltrinLabel({.text = label, .style = {.role = VeltrinTextRole::secondary}});
    auto *value = new VeltrinSelectableText({.textValue = digest, .style = {.size = 12}});
    value->setObjectName(id);
    value->setAccessibleName(label);
    // The digest is captured by value, because the parameter is a reference and the button is
    // pressed after this function has returned. The whole digest is copied, whatever part of it is
    // selected.
    auto *copy = new VeltrinButton({.label = QStringLiteral("Copy"),
                                    .onPressed = [digest] { QGuiApplication::clipboard()->setText(digest); },
                                    .kind = VeltrinButtonKind::secondary,
                                    .compact = true});
    copy->setObjectName(id + QStringLiteral("-copy"));
    // Two of these rows can stand in one sheet, so the label in the name is what tells their
    // buttons apart for a screen reader.
    copy->setAccessibleName(QStringLiteral("Copy ") + label);
    auto *box = new QWidget;
    auto *column = columnLayout(box, 4);
    column->addWidget(caption);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(value, 1);
    row->addWidget(copy, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // The box has no parent yet; the caller must put it in a layout, which takes it over.
    return box;
}

// Both parameters are taken by value: a coroutine keeps them in its frame, where a reference could
// dangle once the caller goes on. The builder below holds its own copy of the receipt, so it does
// not depend on that frame.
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
            return new VeltrinSheet({.title = words.title, .content = body, .actions = {done}, .width = 620});
        },
        true);
    // The task finishes only when the sheet's awaitable does, so code that awaits this function
    // goes on after that.
    co_await std::move(shown);
}

} // namespace quorvel::ui
