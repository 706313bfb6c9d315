#pragma once

#include "ui/common/ScreenContext.h"
#include "ui/common/SheetHandle.h"
#include "ui/palette/PaletteEntries.h"

#include <QPointer>

#include <vector>

#include <qcoro/qcorotask.h>

class QListWidget;
class QTimer;

namespace quorvel {
class VeltrinLabel;
class VeltrinSearchField;
class VeltrinTextController;
} // namespace quorvel

namespace quorvel::ui {

// The "Go to…" sheet: one search field over the sections and commands given, and the people
// the server finds for what is typed ("palette-search", "palette-results"). Sections and
// commands follow every keystroke; people are asked for once typing pauses, the first
// `peopleShown` of them. Return yields the current result, Escape nothing.
class CommandPalette : public VeltrinSheet {
    Q_OBJECT

public:
    static constexpr int peopleShown = 20;

    CommandPalette(ScreenContext context, std::vector<PaletteEntry> fixed, SheetHandle<PaletteEntry> sheet);

    QListWidget *results() const { return m_results; }
    const std::vector<PaletteEntry> &shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CommandPalette(ScreenContext context, std::vector<PaletteEntry> fixed, SheetHandle<PaletteEntry> sheet,
                   QWidget *content);
    void refresh();
    void choose();
    QCoro::Task<> searchPeople();

    ScreenContext m_context;
    std::vector<PaletteEntry> m_fixed;
    SheetHandle<PaletteEntry> m_sheet;
    VeltrinTextController *m_text;
    VeltrinSearchField *m_field;
    QListWidget *m_results;
    VeltrinLabel *m_status;
    QTimer *m_peopleTimer;
    // The people of the newest answer; an older answer arriving late is dropped.
    std::vector<PaletteEntry> m_people;
    int m_generation = 0;
    bool m_searching = false;
    QString m_peopleFailure;
    std::vector<PaletteEntry> m_shown;
};

// Opens the palette over `over` (it closes with that screen) and yields the chosen result.
QCoro::Task<std::optional<PaletteEntry>> showCommandPalette(QWidget *over, ScreenContext context,
                                                            std::vector<PaletteEntry> fixed);

} // namespace quorvel::ui
