/*
 * Filters the palette's entries by a typed query and puts them in the order shown. Labels, details
 * and the query pass through the same folding before they are compared, and the result is built
 * afresh from the lists given, so nothing is kept between calls.
 */
#include "ui/palette/PaletteEntries.h"

#include <QStringList>

#include <algorithm>

namespace quorvel::ui {

namespace {

// Folds both sides of a comparison alike: "&Find…" and "find" both become "find".
QString plain(QString text)
{
    text.remove(QChar(u'…'));
    text.remove(QLatin1Char('&'));
    return text.toCaseFolded();
}

QStringList words(const QString &query)
{
    return plain(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

QString paletteKindLabel(PaletteKind kind)
{
    switch (kind) {
    case PaletteKind::section:
        return QStringLiteral("Section");
    case PaletteKind::command:
        return QStringLiteral("Command");
    case PaletteKind::person:
        return QStringLiteral("Person");
    }
    return {};
}

bool paletteMatches(const PaletteEntry &entry, const QString &query)
{
    const QString label = plain(entry.label);
    const QString detail = plain(entry.detail);
    // An empty query has no words, and all_of over none is true.
    return std::ranges::all_of(
        words(query), [&](const QString &word) { return label.contains(word) || detail.contains(word); });
}

std::vector<PaletteEntry> paletteResults(const QString &query, const std::vector<PaletteEntry> &fixed,
                                         const std::vector<PaletteEntry> &people)
{
    std::vector<PaletteEntry> results;
    for (const auto &entry : fixed)
        if (paletteMatches(entry, query))
            results.push_back(entry);
    // Spaces at the ends are dropped, or "re " would not move "Reports" to the front.
    const QString start = plain(query).trimmed();
    if (!start.isEmpty())
        std::ranges::stable_partition(
            results, [&](const PaletteEntry &entry) { return plain(entry.label).startsWith(start); });
    // Nothing typed lists no people: the answer shown was for an earlier query.
    if (start.isEmpty())
        return results;
    for (const auto &entry : people)
        if (paletteMatches(entry, query))
            results.push_back(entry);
    return results;
}

} // namespace quorvel::ui
