/*
 * Turns a review into the bytes to be saved, as CSV or as JSON Lines. Both formats draw on the
 * same two sources: headerOf() gives the name and value pairs at the top, and fieldsOf() gives one
 * list of strings per holding. Those strings carry no names and are matched to reportColumns() by
 * position, while keyOf() derives the JSON keys from the names the CSV shows. Nothing here changes
 * the review.
 */
#include "ui/apps/ReviewReport.h"

#include "api/Time.h"
#include "ui/apps/AccessReview.h"
#include "util/Csv.h"
#include "util/Labels.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel::ui {

namespace {

// An invalid time becomes an empty string, so the field stays in place with nothing in it. Others
// are converted to UTC first: 10:00 at +02:00 is written as 08:00:00Z. Fractions of a second are
// dropped by Qt::ISODate.
QString iso(const QDateTime &at)
{
    return at.isValid() ? at.toUTC().toString(Qt::ISODate) : QString();
}

QString iso(const google::protobuf::Timestamp &timestamp)
{
    // api::instant() may give no time, which is written as an empty field.
    const auto at = api::instant(timestamp);
    return at ? iso(*at) : QString();
}

// The decision as a stable word, for reading by programs.
QString decisionWord(Decision decision)
{
    switch (decision) {
    case Decision::keep:
        return QStringLiteral("keep");
    case Decision::revoke:
        return QStringLiteral("revoke");
    case Decision::expiry:
        return QStringLiteral("set-expiry");
    // There is no default case, so a compiler can warn when a Decision is added without a word
    // here.
    case Decision::undecided:
        break;
    }
    return QStringLiteral("undecided");
}

// One holding's fields, in the order of reportColumns().
QStringList fieldsOf(const ReviewRow &row, const QString &reviewer)
{
    const auto &person = row.holder.row->person();
    // The time of the outcome wins over that of the decision; with neither, the field is empty.
    const QDateTime time = row.outcomeAt.isValid() ? row.outcomeAt : row.decidedAt;
    // The order must match reportColumns() one for one. The JSON branch reads this list by the
    // column index, so a value missing here would shift the later ones and run past the end. An
    // undecided row names no reviewer, as nobody has decided it.
    return {text(row.holder.appId),
            text(row.holder.roleId),
            text(person.username()),
            text(person.display_name()),
            personStateLabel(person.state()),
            iso(person.last_sign_in_at()),
            decisionWord(row.decision),
            row.expiresAt ? iso(*row.expiresAt) : QString(),
            row.reason,
            reportOutcome(row),
            row.request ? text(row.request->id()) : QString(),
            row.outcomeText,
            row.decision == Decision::undecided ? QString() : reviewer,
            iso(time)};
}

// The header's names and values, in order.
QList<std::pair<QString, QString>> headerOf(const AccessReview &review, const QString &title,
                                            const QDateTime &endedAt)
{
    const auto counts = review.counts();
    auto outcomes = [&](ReviewOutcome outcome) { return QString::number(counts.outcomes.value(outcome)); };
    // Each name is both the CSV label and, through keyOf(), a JSON key, so renaming one changes
    // both formats. Two names must not give the same key, or the later value would replace the
    // earlier.
    return {
        {QStringLiteral("Access review"), title},
        {QStringLiteral("App"), review.scope().appId},
        {QStringLiteral("Role"),
         review.scope().roleId.isEmpty() ? QStringLiteral("(every role)") : review.scope().roleId},
        {QStringLiteral("Reviewer"), review.reviewer()},
        {QStringLiteral("Started"), iso(review.startedAt())},
        {QStringLiteral("Ended"), iso(endedAt)},
        {QStringLiteral("Holdings"), QString::number(counts.rows)},
        {QStringLiteral("Undecided"), QString::number(counts.undecided)},
        {QStringLiteral("Keep"), QString::number(counts.keep)},
        {QStringLiteral("Revoke"), QString::number(counts.revoke)},
        {QStringLiteral("Set expiry"), QString::number(counts.expiry)},
        {QStringLiteral("Kept"), outcomes(ReviewOutcome::kept)},
        {QStringLiteral("Revoked"), outcomes(ReviewOutcome::revoked)},
        {QStringLiteral("Expiry set"), outcomes(ReviewOutcome::expirySet)},
        {QStringLiteral("Sent for approval"), outcomes(ReviewOutcome::sentForApproval)},
        {QStringLiteral("Conflicts"), outcomes(ReviewOutcome::conflict)},
        {QStringLiteral("Refused"), outcomes(ReviewOutcome::refused)},
        {QStringLiteral("Skipped"), outcomes(ReviewOutcome::skipped)},
        {QStringLiteral("Cancelled"), outcomes(ReviewOutcome::cancelled)},
        {QStringLiteral("Not applied"), QString::number(counts.unapplied)},
    };
}

// "Sent for approval" → "sentForApproval": the header's names as JSON keys.
QString keyOf(const QString &name)
{
    // Only spaces separate words, so a hyphen stays in the key: "Last sign-in" becomes
    // "lastSign-in".
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString key;
    for (int i = 0; i < words.size(); ++i) {
        const QString word = words[i].toLower();
        key += i == 0 ? word : word.left(1).toUpper() + word.mid(1);
    }
    return key;
}

} // namespace

const QStringList &reportColumns()
{
    // Built once, on the first call, so the returned reference stays valid and both formats use
    // the same list.
    static const QStringList columns{
        QStringLiteral("App"),      QStringLiteral("Role"),       QStringLiteral("User name"),
        QStringLiteral("Name"),     QStringLiteral("State"),      QStringLiteral("Last sign-in"),
        QStringLiteral("Decision"), QStringLiteral("Expires at"), QStringLiteral("Reason"),
        QStringLiteral("Outcome"),  QStringLiteral("Request"),    QStringLiteral("Server text"),
        QStringLiteral("Reviewer"), QStringLiteral("Time")};
    return columns;
}

QString reportOutcome(const ReviewRow &row)
{
    switch (row.outcome) {
    case ReviewOutcome::expirySet:
        return QStringLiteral("expiry set to ") + (row.expiresAt ? iso(*row.expiresAt) : QString());
    case ReviewOutcome::sentForApproval:
        return QStringLiteral("sent for approval (request ") +
               (row.request ? text(row.request->id()) : QString()) + QLatin1Char(')');
    case ReviewOutcome::conflict:
    case ReviewOutcome::refused:
    case ReviewOutcome::skipped:
        return outcomeLabel(row.outcome) + QStringLiteral(": ") + row.outcomeText;
    // No outcome yet: the decision tells a row nobody has judged from one decided but not sent.
    case ReviewOutcome::none:
        return row.decision == Decision::undecided ? QStringLiteral("undecided")
                                                   : QStringLiteral("not applied");
    default:
        return outcomeLabel(row.outcome);
    }
}

QByteArray reviewReport(const AccessReview &review, ReportFormat format, const QString &title,
                        const QDateTime &endedAt)
{
    const auto header = headerOf(review, title, endedAt);
    QByteArray out;
    // A rough guess to save reallocations: 50 rows reserve 50 * 200 + 1024 = 11024 bytes. Longer
    // output still grows as needed.
    out.reserve(int(review.rows().size()) * 200 + 1024);
    if (format == ReportFormat::csv) {
        for (const auto &[name, value] : header)
            out += csvRecord({name, value});
        // The blank line that ends the header block, so a reader can tell where the table starts.
        out += "\r\n";
        out += csvRecord(reportColumns());
        for (const auto &row : review.rows())
            out += csvRecord(fieldsOf(row, review.reviewer()));
        return out;
    }
    // "record" tells the kinds of line apart: "review" here, "holding" below. No header or column
    // name may turn into this key, or it would be overwritten.
    QJsonObject first{{QStringLiteral("record"), QStringLiteral("review")}};
    for (const auto &[name, value] : header) {
        bool number = false;
        // The header's values arrive as strings; one that reads as a whole number is inserted as a
        // JSON number, so Holdings "12" becomes 12. The title is exempt and stays a string even
        // when it is "2024".
        const int count = value.toInt(&number);
        first.insert(keyOf(name), number && name != QLatin1String("Access review") ? QJsonValue(count)
                                                                                   : QJsonValue(value));
    }
    // Compact output keeps the object on one line, and line breaks inside a value are escaped, so
    // each record stays a single line.
    out += QJsonDocument(first).toJson(QJsonDocument::Compact) + '\n';
    const QStringList &columns = reportColumns();
    for (const auto &row : review.rows()) {
        // A holding's values stay strings, unlike the header's counts.
        const QStringList fields = fieldsOf(row, review.reviewer());
        QJsonObject line{{QStringLiteral("record"), QStringLiteral("holding")}};
        for (int i = 0; i < columns.size(); ++i)
            line.insert(keyOf(columns[i]), fields[i]);
        out += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    }
    return out;
}

} // namespace quorvel::ui
