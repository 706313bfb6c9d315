/*
 * Builds the pane that shows one audit entry, in two passes. The EntryDetail constructor collects
 * the heading, the facts, an optional button and the first change lines and hands them over with
 * setItems; a zero timer then adds the remaining change lines and both records with appendItems.
 * The changes come from fieldChanges, and each becomes a ChangeLine, which holds its sentence as
 * label text but paints the badge, path and values itself from its own copy of the change.
 */
#include "ui/audit/EntryDetail.h"

#include "ui/audit/RecordText.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelectableText.h"
#include "kit/VeltrinTheme.h"
#include "ui/common/Details.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QPainter>
#include <QTimer>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// Long values are cut in the list; Before and After below hold them whole.
QString shortened(const QString &value)
{
    constexpr qsizetype most = 200;
    // A value of exactly 200 characters stays whole; one of 201 becomes its first 200 and the
    // ellipsis.
    return value.size() <= most ? value : value.left(most) + QStringLiteral("…");
}

QWidget *record(const std::string &json, const QString &id, const QString &name)
{
    auto *shown = new RecordText(json.empty() ? QStringLiteral("(none)") : text(json));
    shown->setObjectName(id);
    shown->setAccessibleDescription(name);
    return shown;
}

} // namespace

// The values are compact JSON, so the quotes around a string are part of the value and are not
// added here, while a number shows bare: "level changed from 1 to 2."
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

constexpr int gapWidth = 8;
// More lines of the change list than a pane shows at once.
constexpr std::size_t firstLines = 30;

} // namespace

// The base class is initialised before m_change, so the sentence is made while `change` still
// holds its strings; only then is it moved into the member. sentence is static and needs no
// finished object.
ChangeLine::ChangeLine(FieldChange change, QWidget *parent)
    : VeltrinLabel({.text = sentence(change)}, parent), m_change(std::move(change))
{
    setObjectName(QStringLiteral("change-") + m_change.path);
    // The painted path and values may be elided to fit, so the tooltip carries the sentence, with
    // up to 200 characters of each value.
    setToolTip(text());
}

QSize ChangeLine::sizeHint() const
{
    return {300, minimumSizeHint().height()};
}

QSize ChangeLine::minimumSizeHint() const
{
    // The badge and the path on the first line, the values under them.
    const int first = std::max(VeltrinLabel::lineHeight(VeltrinText::body()),
                               VeltrinBadge::sizeFor(QStringLiteral("Added")).height());
    // The 6 pixels are the gap of 2 that paintEvent leaves between the two lines and 4 below them:
    // with a first line of 20 and a caption of 14 the height is 40, and the values are painted
    // from 22 to 36. Keep this in step with paintEvent.
    return {120, first + VeltrinLabel::lineHeight(VeltrinText::caption()) + 6};
}

void ChangeLine::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [word, tone] = kindBadge(m_change.kind);
    // Measured for one fixed word whatever the kind, so that x below, and with it the path, starts
    // at the same place in each line of the list.
    const QSize badge = VeltrinBadge::sizeFor(QStringLiteral("Removed"));
    const qreal first = std::max(VeltrinLabel::lineHeight(VeltrinText::body()), badge.height());
    VeltrinBadge::paint(p, QPointF(0, (first - badge.height()) / 2.0), word, tone);
    const qreal x = badge.width() + gapWidth;
    VeltrinLabel::paintElided(p, QRectF(x, 0, width() - x, first), m_change.path,
                              VeltrinText::body({}, QFont::DemiBold), Qt::AlignLeft | Qt::AlignVCenter);

    const auto caption = VeltrinText::caption();
    const QRectF values(x, first + 2, width() - x, VeltrinLabel::lineHeight(caption));
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    if (m_change.kind == FieldChange::Kind::changed) {
        constexpr qreal arrow = 16;
        // The two values share equally what the arrow leaves. With a width of 216, half is 100:
        // the old value gets 0 to 100, the arrow 100 to 116 and the new value 116 to 216, counted
        // from x.
        const qreal half = (values.width() - arrow) / 2;
        VeltrinLabel::paintElided(p, values.adjusted(0, 0, -(half + arrow), 0), m_change.before,
                                  caption.withColor(pal.danger), left);
        VeltrinLabel::paintElided(p, values.adjusted(half, 0, -half, 0), QStringLiteral("→"), caption,
                                  Qt::AlignCenter);
        VeltrinLabel::paintElided(p, values.adjusted(half + arrow, 0, 0, 0), m_change.after,
                                  caption.withColor(pal.success), left);
    } else {
        const bool added = m_change.kind == FieldChange::Kind::added;
        VeltrinLabel::paintElided(p, values, added ? m_change.after : m_change.before,
                                  caption.withColor(added ? pal.success : pal.danger), left);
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
    // Trimming drops the joining space when the type or the id is missing, and leaves an empty
    // string when both are.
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

    // The first frame shows the facts and what changed as far as the pane reaches; the rest
    // of a long change list and the records, which take longer to lay out than a frame when
    // they run to many kilobytes, follow on the next turn of the loop.
    std::vector<FieldChange> later;
    // No result means there was nothing to compare, or a side that is not a JSON object, and then
    // the heading is left out too. An empty list means that both sides were compared and are
    // equal, which gets its own hint.
    if (auto changes = fieldChanges(text(entry.before_json()), text(entry.after_json()))) {
        items.push_back(new FormHeading(QStringLiteral("What changed")));
        if (changes->empty())
            items.push_back(new Hint(QStringLiteral("No field changed.")));
        // With 45 changes, 30 are built now and 15 go to `later`; with 12, all are built now and
        // `later` stays empty. The minimum also keeps the iterator below within the vector.
        const auto firstFrame = std::min(changes->size(), firstLines);
        for (std::size_t i = 0; i < firstFrame; ++i)
            items.push_back(new ChangeLine(std::move((*changes)[i])));
        later.assign(std::make_move_iterator(changes->begin() + qsizetype(firstFrame)),
                     std::make_move_iterator(changes->end()));
    }
    setItems(std::move(items));
    // The pane is the timer's context object, so the call is dropped if the pane is destroyed
    // first. The two records are copied into the lambda because `entry` is a reference that need
    // not outlive the constructor.
    QTimer::singleShot(
        0, this, [this, later = std::move(later), before = entry.before_json(), after = entry.after_json()] {
            std::vector<QWidget *> rest;
            // The remaining changes go in first, so that they follow the lines already in the
            // pane. They are copied, since captures are const in a lambda that is not mutable.
            for (const auto &change : later)
                rest.push_back(new ChangeLine(change));
            rest.push_back(new FormHeading(QStringLiteral("Before")));
            rest.push_back(record(before, QStringLiteral("audit-before"), QStringLiteral("Before")));
            rest.push_back(new FormHeading(QStringLiteral("After")));
            rest.push_back(record(after, QStringLiteral("audit-after"), QStringLiteral("After")));
            appendItems(std::move(rest));
        });
}

} // namespace quorvel::ui
