/*
 * Builds the standard notes, hints and headings from the kit's label and banner. Each piece hands
 * its text and style to the base class and then sets the same text as its accessible name.
 */
#include "ui/common/Notes.h"

namespace quorvel::ui {

namespace {

VeltrinLabelProps wrapped(const QString &text, VeltrinTextRole role)
{
    return {.text = text, .style = {.role = role}, .wrap = true, .align = Qt::AlignLeft | Qt::AlignTop};
}

} // namespace

ShownOnce::ShownOnce(const QString &text, QWidget *parent)
    : VeltrinBanner({.text = text, .tone = VeltrinTone::warning}, parent)
{
    setAccessibleName(text);
}

ReadOnlyNote::ReadOnlyNote(QWidget *parent)
    : VeltrinLabel(
          wrapped(QStringLiteral("Your role can read this but not change it."), VeltrinTextRole::caption),
          parent)
{
    setObjectName(QStringLiteral("read-only-note"));
    // Reads the text back from the label, so the sentence is written only once.
    setAccessibleName(text());
}

// The name goes between two fixed parts, as in "Recorded, not enforced: Wiki still decides with
// its own store, so change it there too."
RecordedNote::RecordedNote(const QString &appName, QWidget *parent)
    : VeltrinLabel(wrapped(QStringLiteral("Recorded, not enforced: ") + appName +
                               QStringLiteral(" still decides with its own store, so change it there too."),
                           VeltrinTextRole::caption),
                   parent)
{
    setObjectName(QStringLiteral("recorded-note"));
    setAccessibleName(text());
}

Hint::Hint(const QString &text, QWidget *parent)
    : VeltrinLabel(wrapped(text, VeltrinTextRole::secondary), parent)
{
    setAccessibleName(text);
}

// Does not go through wrapped, so unlike the other labels here it does not ask for wrapping.
FormHeading::FormHeading(const QString &text, QWidget *parent)
    : VeltrinLabel({.text = text, .style = {.role = VeltrinTextRole::headline}}, parent)
{
    setAccessibleName(text);
}

VeltrinLabel *caption(const QString &text, const QString &id)
{
    auto *label = new VeltrinLabel(wrapped(text, VeltrinTextRole::caption));
    label->setObjectName(id);
    label->setAccessibleName(text);
    return label;
}

} // namespace quorvel::ui
