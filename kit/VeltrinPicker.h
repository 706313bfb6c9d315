#pragma once

#include "kit/KitAccessible.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

class VeltrinLabel;
class VeltrinSearchField;
class VeltrinTextController;
class VeltrinPicker;

// One candidate of a picker: `key` is what choosing it reports; `title` and `detail`
// (a name and a user name, say) are shown and searched.
struct VeltrinPickerEntry {
    QString key;
    QString title;
    QString detail{};

    bool operator==(const VeltrinPickerEntry &) const = default;
};

struct VeltrinPickerProps {
    std::vector<VeltrinPickerEntry> entries{};
    std::optional<QString> value{}; // the chosen entry's key; none: nothing chosen
    std::function<void(const QString &)> onChanged{};
    QString placeholder{}; // in the search field
    QString emptyText{};   // in the list when nothing matches
    QString noneChosen{};  // under the list while nothing is chosen
    int width = 240;
    int rows = 6; // rows the list shows at once
};

// The matching entries under a picker's search field, drawn row by row: only the rows
// in view cost anything, however many entries match.
class PickerList : public QAbstractScrollArea, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    static constexpr int rowHeight = 24;

    explicit PickerList(VeltrinPicker *picker);
    VeltrinPicker *picker() const { return m_picker; }
    // Where the row at `index` (among the matches) is, in the list's own coordinates.
    QRect rowRect(int index) const;
    // Scrolls so that the row at `index` is in view.
    void reveal(int index);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    VeltrinPicker *m_picker;
};

// A searchable choice among many: a search field over the list of matching entries.
// Typing part of a title or detail lists the entries that contain it at once; Up, Down,
// Page Up and Page Down move through them from the field, Return or a click chooses one.
// It starts with nothing chosen unless `value` says otherwise, and never changes its own
// value: the owner passes the new one back.
class VeltrinPicker : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    using Props = VeltrinPickerProps;

    explicit VeltrinPicker(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }

    VeltrinSearchField *field() const { return m_field; }
    PickerList *list() const { return m_list; }
    // What the search field holds.
    QString query() const;
    // The entries that match the query, as indexes into `entries`, in their order.
    const std::vector<int> &matches() const { return m_matches; }
    const VeltrinPickerEntry &match(int index) const
    {
        return m_props.entries[size_t(m_matches[size_t(index)])];
    }
    // The match that the keys move from and Return chooses; -1: none.
    int current() const { return m_current; }
    // The chosen entry, if `value` is among the entries.
    const VeltrinPickerEntry *chosen() const;
    // How an entry reads: its title, then its detail in parentheses.
    static QString spoken(const VeltrinPickerEntry &entry);

    // Makes the match at `index` current and brings it into view.
    void setCurrent(int index);
    // Reports the match at `index` as chosen, as Return and a click do.
    void choose(int index);
    // The name and description screen readers give the picker and its field.
    void setAccessibleLabel(const QString &name, const QString &description);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void filter();
    void showChosen();

    Props m_props;
    std::vector<QString> m_haystack; // each entry's title and detail, lower-cased, once
    std::vector<int> m_matches;
    int m_current = -1;
    VeltrinTextController *m_query;
    VeltrinSearchField *m_field;
    PickerList *m_list;
    VeltrinLabel *m_chosen;
};

} // namespace quorvel
