#include "ui/audit/EntryDetail.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelectableText.h"
#include "kit/VeltrinTheme.h"
#include "ui/common/Details.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "util/Dates.h"

#include <QPainter>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

// Long values are cut in the list; Before and After below hold them whole.
QString shortened(const QString &value)
{
    constexpr qsizetype most = 200;
    return value.size() <= most ? value : value.left(most) + QStringLiteral("…");
}

QWidget *record(const std::string &json, const QString &id)
{
    auto *shown =
        new VeltrinSelectableText({.textValue = json.empty() ? QStringLiteral("(none)") : text(json)});
    shown->setObjectName(id);
    VeltrinTheme::follow(shown, [shown] { shown->setFont(VeltrinText::monospaced(11)); });
    return shown;
}

} // namespace

QString ChangeLine::sentence(const FieldChange &change)
{
    switch (change.kind) {
    case FieldChange::Kind::added:
        return change.path + QStringLiteral(" added: ") + shortened(change.after) + u'.';
    case FieldChange::Kind::removed:
        return change.path + QStringLiteral(" removed, was ") + shortened(change.before) + u'.';
    case FieldChange::Kind::changed:
        break;
    }
    return change.path + QStringLiteral(" changed from ") + shortened(change.before) +
           QStringLiteral(" to ") + shortened(change.after) + u'.';
}

namespace {

std::pair<QString, VeltrinTone> kindBadge(FieldChange::Kind kind)
{
    switch (kind) {
    case FieldChange::Kind::added:
        return {QStringLiteral("Added"), VeltrinTone::success};
    case FieldChange::Kind::removed:
        return {QStringLiteral("Removed"), VeltrinTone::danger};
    case FieldChange::Kind::changed:
        break;
    }
    return {QStringLiteral("Changed"), VeltrinTone::warning};
}

constexpr int pathWidth = 140;
constexpr int gapWidth = 8;

} // namespace

ChangeLine::ChangeLine(FieldChange change, QWidget *parent)
    : VeltrinLabel({.text = sentence(change)}, parent), m_change(std::move(change))
{
    setObjectName(QStringLiteral("change-") + m_change.path);
    setToolTip(text());
}

QSize ChangeLine::sizeHint() const
{
    const int line = VeltrinLabel::lineHeight(VeltrinText::body());
    return {VeltrinBadge::sizeFor(QStringLiteral("Removed")).width() + pathWidth + 3 * gapWidth + 120,
            std::max(line, VeltrinBadge::sizeFor(QStringLiteral("Added")).height()) + 4};
}

QSize ChangeLine::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void ChangeLine::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [word, tone] = kindBadge(m_change.kind);
    const QSize badge = VeltrinBadge::sizeFor(QStringLiteral("Removed"));
    VeltrinBadge::paint(p, QPointF(0, (height() - badge.height()) / 2.0), word, tone);
    qreal x = badge.width() + gapWidth;
    const QRectF line(0, 0, width(), height());
    VeltrinLabel::paintElided(p, line.adjusted(x, 0, -(width() - x - pathWidth), 0), m_change.path,
                              VeltrinText::body({}, QFont::DemiBold), Qt::AlignLeft | Qt::AlignVCenter);
    x += pathWidth + gapWidth;
    const auto caption = VeltrinText::caption();
    const qreal rest = width() - x;
    if (m_change.kind == FieldChange::Kind::changed) {
        const qreal half = (rest - 2 * gapWidth - 10) / 2;
        VeltrinLabel::paintElided(p, QRectF(x, 0, half, height()), m_change.before,
                                  caption.withColor(pal.danger), Qt::AlignLeft | Qt::AlignVCenter);
        VeltrinLabel::paintElided(p, QRectF(x + half + gapWidth, 0, 10, height()), QStringLiteral("→"),
                                  caption, Qt::AlignCenter);
        VeltrinLabel::paintElided(p, QRectF(x + half + 2 * gapWidth + 10, 0, half, height()), m_change.after,
                                  caption.withColor(pal.success), Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        const bool added = m_change.kind == FieldChange::Kind::added;
        VeltrinLabel::paintElided(p, QRectF(x, 0, rest, height()), added ? m_change.after : m_change.before,
                                  caption.withColor(added ? pal.success : pal.danger),
                                  Qt::AlignLeft | Qt::AlignVCenter);
    }
}

EntryDetail::EntryDetail(const v1::AuditEntry &entry, std::function<void()> onOpen, QWidget *parent)
    : ScrollingList(12, 8, parent)
{
    setObjectName(QStringLiteral("audit-detail"));
    std::vector<QWidget *> items;
    auto *heading = new VeltrinLabel(
        {.text = text(entry.action()), .style = {.role = VeltrinTextRole::headline}, .wrap = true});
    heading->setAccessibleName(heading->text());
    items.push_back(heading);
    const QString object = (text(entry.object_type()) + u' ' + text(entry.object_id())).trimmed();
    for (const auto &[label, value] :
         std::initializer_list<std::pair<const char *, QString>>{{"Time", fmtTs(entry.time(), QString())},
                                                                 {"By", text(entry.actor())},
                                                                 {"Address", text(entry.remote_address())},
                                                                 {"About", text(entry.target_username())},
                                                                 {"App", text(entry.app_id())},
                                                                 {"Object", object},
                                                                 {"Request", text(entry.request_id())},
                                                                 {"Reason", text(entry.reason())}})
        items.push_back(new FactRow(QString::fromLatin1(label), value, 90));
    if (!entry.target_username().empty()) {
        auto *open = new VeltrinButton({.label = QStringLiteral("Open ") + text(entry.target_username()),
                                        .onPressed = std::move(onOpen),
                                        .kind = VeltrinButtonKind::plain,
                                        .compact = true});
        open->setObjectName(QStringLiteral("audit-open"));
        items.push_back(buttonRow({open}, Qt::AlignLeft));
    }

    if (const auto changes = fieldChanges(text(entry.before_json()), text(entry.after_json()))) {
        items.push_back(new FormHeading(QStringLiteral("What changed")));
        if (changes->empty())
            items.push_back(new Hint(QStringLiteral("No field changed.")));
        for (const auto &change : *changes)
            items.push_back(new ChangeLine(change));
    }
    items.push_back(new FormHeading(QStringLiteral("Before")));
    items.push_back(record(entry.before_json(), QStringLiteral("audit-before")));
    items.push_back(new FormHeading(QStringLiteral("After")));
    items.push_back(record(entry.after_json(), QStringLiteral("audit-after")));
    setItems(std::move(items));
}

} // namespace quorvel::ui
