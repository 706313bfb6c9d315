#pragma once

#include <QString>

#include <vector>

namespace quorvel::ui {

enum class PaletteKind { section, command, person };

// One thing the palette can open: a section (id: its name), a menu command (id: the
// menu item's object name) or a person (id: the user name).
struct PaletteEntry {
    PaletteKind kind = PaletteKind::section;
    QString id;
    QString label;
    QString detail{}; // a person's user name
    bool operator==(const PaletteEntry &) const = default;
};

// "Section", "Command", "Person": what a screen reader says after the label.
QString paletteKindLabel(PaletteKind kind);

// Whether `entry`'s label or detail holds every word of `query`, ignoring case, the
// ellipsis and the mnemonic marks of menu titles. An empty query matches everything.
bool paletteMatches(const PaletteEntry &entry, const QString &query);

// The sections and commands that match `query`, those whose label starts with it first and
// otherwise in the order given, followed by the people that match, as the server ordered them
// (none while nothing is typed).
std::vector<PaletteEntry> paletteResults(const QString &query, const std::vector<PaletteEntry> &fixed,
                                         const std::vector<PaletteEntry> &people);

} // namespace quorvel::ui
