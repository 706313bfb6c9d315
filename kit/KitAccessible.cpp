#include "kit/KitAccessible.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinMenu.h"
#include "kit/VeltrinOverlay.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSelectableText.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinSidebar.h"
#include "kit/VeltrinTable.h"
#include "kit/VeltrinTextField.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>

#include <functional>

namespace quorvel {

namespace {

const char *const roleProperty = "veltrinAccessibleRole";

// Words for a button that shows only an icon.
QString glyphWords(VeltrinGlyph glyph)
{
    switch (glyph) {
    case VeltrinGlyph::magnifier:
        return QStringLiteral("Search");
    case VeltrinGlyph::clear:
        return QStringLiteral("Clear");
    case VeltrinGlyph::refresh:
        return QStringLiteral("Refresh");
    case VeltrinGlyph::plus:
        return QStringLiteral("Add");
    case VeltrinGlyph::sidebar:
        return QStringLiteral("Sidebar");
    case VeltrinGlyph::exportFile:
        return QStringLiteral("Export");
    case VeltrinGlyph::copy:
        return QStringLiteral("Copy");
    case VeltrinGlyph::signOut:
        return QStringLiteral("Sign out");
    case VeltrinGlyph::trash:
        return QStringLiteral("Delete");
    case VeltrinGlyph::link:
        return QStringLiteral("Link");
    case VeltrinGlyph::key:
        return QStringLiteral("Key");
    case VeltrinGlyph::lock:
        return QStringLiteral("Lock");
    case VeltrinGlyph::info:
        return QStringLiteral("Information");
    case VeltrinGlyph::warning:
        return QStringLiteral("Warning");
    default:
        return {};
    }
}

QRect globalRect(const QWidget *widget, const QRect &local)
{
    return {widget->mapToGlobal(local.topLeft()), local.size()};
}

// A kit widget's interface: the name set on the widget wins over the one the control reads
// from its own inputs.
class KitWidgetAccessible : public QAccessibleWidget {
public:
    KitWidgetAccessible(QWidget *widget, QAccessible::Role role, std::function<QString()> name)
        : QAccessibleWidget(widget, role), m_name(std::move(name))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString given = widget()->accessibleName();
            return given.isEmpty() && m_name ? m_name() : given;
        }
        return QAccessibleWidget::text(t);
    }

private:
    std::function<QString()> m_name;
};

// Text that a screen reader reads as one piece: its inner labels are not read again.
class KitTextAccessible : public KitWidgetAccessible {
public:
    using KitWidgetAccessible::KitWidgetAccessible;
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

// A control whose main action is a press (or another action given), offered while it can act.
class KitActionAccessible : public KitWidgetAccessible {
public:
    struct Action {
        std::function<void()> run;
        std::function<bool()> available{}; // none: always
        QString name = pressAction();
    };

    KitActionAccessible(QWidget *widget, QAccessible::Role role, std::function<QString()> name, Action action)
        : KitWidgetAccessible(widget, role, std::move(name)), m_action(std::move(action))
    {
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (available())
            names.prepend(m_action.name);
        return names;
    }
    void doAction(const QString &name) override
    {
        if (name == m_action.name) {
            if (available())
                m_action.run();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

private:
    bool available() const { return !m_action.available || m_action.available(); }

    Action m_action;
};

class ButtonAccessible : public KitActionAccessible {
public:
    explicit ButtonAccessible(VeltrinButton *button)
        : KitActionAccessible(
              button, QAccessible::Button,
              [button] {
                  const auto &props = button->props();
                  if (!props.label.isEmpty() || !props.icon)
                      return props.label;
                  return glyphWords(*props.icon);
              },
              {.run = [button] { button->click(); }, .available = [button] { return button->isActive(); }}),
          m_button(button)
    {
    }

    QAccessible::State state() const override
    {
        auto s = QAccessibleWidget::state();
        s.busy = m_button->props().busy;
        s.disabled = !m_button->isActive();
        return s;
    }

private:
    VeltrinButton *m_button;
};

class CheckboxAccessible : public KitActionAccessible {
public:
    explicit CheckboxAccessible(VeltrinCheckbox *box)
        : KitActionAccessible(box, QAccessible::CheckBox, [box] { return box->props().label; },
                              {.run = [box] { box->toggle(); }, .name = toggleAction()}),
          m_box(box)
    {
    }

    QAccessible::State state() const override
    {
        auto s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = m_box->props().value;
        return s;
    }

private:
    VeltrinCheckbox *m_box;
};

// A part of a control that is no widget of its own: a segment, an option, a menu item
// or a table cell. Its owner answers for it and deletes it.
class KitPartOwner {
public:
    virtual ~KitPartOwner() = default;
    virtual QAccessibleInterface *ownerInterface() const = 0;
    virtual bool partValid(int key) const = 0;
    virtual int partIndex(int key) const = 0;
    virtual QAccessible::Role partRole(int key) const = 0;
    virtual QString partText(int key, QAccessible::Text t) const = 0;
    virtual QAccessible::State partState(int key) const = 0;
    virtual QRect partRect(int key) const = 0;
    // False: the part has no action.
    virtual bool canPress(int) const { return false; }
    virtual void press(int) {}
};

class KitPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    KitPartAccessible(KitPartOwner *owner, int key) : m_owner(owner), m_key(key) {}

    bool isValid() const override { return m_owner->partValid(m_key); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_owner->ownerInterface()->window(); }
    QAccessibleInterface *parent() const override { return m_owner->ownerInterface(); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return m_owner->partText(m_key, t); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return m_owner->partRect(m_key); }
    QAccessible::Role role() const override { return m_owner->partRole(m_key); }
    QAccessible::State state() const override { return m_owner->partState(m_key); }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        return m_owner->canPress(m_key) ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && m_owner->canPress(m_key))
            m_owner->press(m_key);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    int key() const { return m_key; }

protected:
    KitPartOwner *m_owner;
    int m_key;
};

// Keeps the interfaces of an owner's parts, registered with Qt, and deletes them with the owner.
class KitParts {
public:
    ~KitParts()
    {
        for (auto id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    template <typename Part = KitPartAccessible> QAccessibleInterface *get(KitPartOwner *owner, int key) const
    {
        if (auto it = m_ids.constFind(key); it != m_ids.cend()) {
            if (auto *found = QAccessible::accessibleInterface(*it))
                return found;
        }
        auto *part = new Part(owner, key);
        m_ids.insert(key, QAccessible::registerAccessibleInterface(part));
        return part;
    }

private:
    mutable QHash<int, QAccessible::Id> m_ids;
};

// A control whose options are its parts: the segmented control (page tabs) and the
// select (a combo box whose options are list items).
class ChoiceAccessible : public KitWidgetAccessible, public KitPartOwner {
public:
    struct Choice {
        std::function<QStringList()> labels;
        std::function<int()> current;
        std::function<void(int)> choose;
        std::function<QRect(int)> rect; // in the widget's coordinates; empty: none of its own
    };

    ChoiceAccessible(QWidget *widget, QAccessible::Role role, QAccessible::Role partRole,
                     std::function<QString()> name, Choice choice)
        : KitWidgetAccessible(widget, role, std::move(name)), m_partRole(partRole),
          m_choice(std::move(choice))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const int current = m_choice.current();
            const auto labels = m_choice.labels();
            return current >= 0 && current < labels.size() ? labels.at(current) : QString();
        }
        return KitWidgetAccessible::text(t);
    }
    int childCount() const override { return int(m_choice.labels().size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return m_parts.get(const_cast<ChoiceAccessible *>(this), index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        auto *part = dynamic_cast<const KitPartAccessible *>(child);
        return part && child->parent() == this ? part->key() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (partRect(i).contains(x, y))
                return child(i);
        }
        return nullptr;
    }

    QAccessibleInterface *ownerInterface() const override { return const_cast<ChoiceAccessible *>(this); }
    bool partValid(int key) const override { return key >= 0 && key < childCount(); }
    int partIndex(int key) const override { return key; }
    QAccessible::Role partRole(int) const override { return m_partRole; }
    QString partText(int key, QAccessible::Text t) const override
    {
        const auto labels = m_choice.labels();
        return t == QAccessible::Name && key >= 0 && key < labels.size() ? labels.at(key) : QString();
    }
    QAccessible::State partState(int key) const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = key == m_choice.current();
        s.checkable = m_partRole == QAccessible::RadioButton;
        s.checked = s.checkable && s.selected;
        return s;
    }
    QRect partRect(int key) const override
    {
        const QRect local = m_choice.rect ? m_choice.rect(key) : QRect();
        return local.isEmpty() ? QRect() : globalRect(widget(), local);
    }
    bool canPress(int key) const override { return partValid(key); }
    void press(int key) override { m_choice.choose(key); }

private:
    QAccessible::Role m_partRole;
    Choice m_choice;
    KitParts m_parts;
};

class SelectAccessible : public ChoiceAccessible {
public:
    explicit SelectAccessible(VeltrinSelect *select)
        : ChoiceAccessible(select, QAccessible::ComboBox, QAccessible::ListItem,
                           [select] { return select->placeholder(); },
                           {.labels = [select] { return select->labels(); },
                            .current = [select] { return select->currentIndex(); },
                            .choose = [select](int i) { select->choose(i); },
                            .rect = {}}),
          m_select(select)
    {
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name == showMenuAction() || name == pressAction())
            m_select->open();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    VeltrinSelect *m_select;
};

class SegmentedAccessible : public ChoiceAccessible {
public:
    explicit SegmentedAccessible(VeltrinSegmented *segmented)
        : ChoiceAccessible(segmented, QAccessible::PageTabList, QAccessible::PageTab,
                           [segmented] { return segmented->labels().join(QStringLiteral(", ")); },
                           {.labels = [segmented] { return segmented->labels(); },
                            .current = [segmented] { return segmented->selectedIndex(); },
                            .choose = [segmented](int i) { segmented->choose(i); },
                            .rect = [segmented](int i) { return segmented->segmentRect(i); }})
    {
    }
};

class SidebarRowAccessible : public KitActionAccessible {
public:
    explicit SidebarRowAccessible(SidebarRow *row)
        : KitActionAccessible(row, QAccessible::ListItem, [row] { return row->item().label; },
                              {.run = [row] { row->activate(); }}),
          m_row(row)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return m_row->item().badge;
        return KitWidgetAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        auto s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = m_row->isSelected();
        return s;
    }

private:
    SidebarRow *m_row;
};

class MenuRowAccessible : public KitActionAccessible {
public:
    explicit MenuRowAccessible(MenuRow *row)
        : KitActionAccessible(row, QAccessible::MenuItem, [row] { return row->item().label; },
                              {.run = [row] { row->activate(); }}),
          m_row(row)
    {
    }

    QAccessible::State state() const override
    {
        auto s = QAccessibleWidget::state();
        // The select marks its current option with a check mark.
        s.checkable = s.checked = m_row->item().icon == VeltrinGlyph::check;
        s.hotTracked = m_row->hasFocus() || m_row->isHovered();
        return s;
    }

private:
    MenuRow *m_row;
};

// The barrier: named by its label (or, without one, by its panel); a press closes a dismissible layer.
KitActionAccessible *overlayAccessible(VeltrinOverlay *layer)
{
    return new KitActionAccessible(
        layer, QAccessible::Pane,
        [layer] {
            if (!layer->barrierLabel().isEmpty())
                return layer->barrierLabel();
            auto *panel = QAccessible::queryAccessibleInterface(layer->panel());
            return panel ? panel->text(QAccessible::Name) : QString();
        },
        {.run = [layer] { layer->close(); }, .available = [layer] { return layer->isDismissible(); }});
}

// The table: its rows and columns, the header of each column, and the cells of the rows
// in view as children (every row's cells through cellAt).
class TableAccessible : public KitWidgetAccessible, public QAccessibleTableInterface, public KitPartOwner {
public:
    explicit TableAccessible(VeltrinTable *table)
        : KitWidgetAccessible(table, QAccessible::Table,
                              [table] {
                                  QStringList labels;
                                  for (int c = 0; c < table->columnCount(); ++c)
                                      labels << table->columnLabel(c);
                                  return labels.join(QStringLiteral(", "));
                              }),
          m_table(table)
    {
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return KitWidgetAccessible::interface_cast(t);
    }

    // A part's key: (row + 1) × stride + column, with row −1 for the header.
    static constexpr int stride = 1024;
    static int keyOf(int row, int column) { return (row + 1) * stride + column; }
    static int rowOf(int key) { return key / stride - 1; }
    static int columnOf(int key) { return key % stride; }

    // Children: the column headers, then the cells of the rows in view.
    int childCount() const override
    {
        const auto [first, last] = m_table->visibleRange();
        return columnCount() * (1 + std::max(0, last - first + 1));
    }
    QAccessibleInterface *child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        if (index < columns)
            return part(keyOf(-1, index));
        const int first = m_table->visibleRange().first;
        return part(keyOf(first + (index - columns) / columns, (index - columns) % columns));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        auto *p = dynamic_cast<const KitPartAccessible *>(child);
        if (!p || child->parent() != this)
            return -1;
        return partIndex(p->key());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            auto *c = child(i);
            if (c && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return part(keyOf(row, column));
    }
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (int row : selectedRows())
            for (int c = 0; c < columnCount(); ++c)
                cells.append(cellAt(row, c));
        return cells;
    }
    QString columnDescription(int column) const override { return m_table->columnLabel(column); }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return m_table->columnCount(); }
    int rowCount() const override { return m_table->rowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (int i = 0; i < rowCount(); ++i)
            if (m_table->isSelectedAt(i))
                rows.append(i);
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return m_table->isSelectedAt(row); }
    bool selectRow(int row) override
    {
        if (row < 0 || row >= rowCount())
            return false;
        m_table->selectIndex(row);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

    // Parts: header and body cells.
    QAccessibleInterface *ownerInterface() const override { return const_cast<TableAccessible *>(this); }
    bool partValid(int key) const override
    {
        return columnOf(key) < columnCount() && rowOf(key) < rowCount() && rowOf(key) >= -1;
    }
    int partIndex(int key) const override
    {
        const int row = rowOf(key);
        const int columns = columnCount();
        if (row < 0)
            return columnOf(key);
        const auto [first, last] = m_table->visibleRange();
        if (row < first || row > last)
            return -1;
        return columns + (row - first) * columns + columnOf(key);
    }
    QAccessible::Role partRole(int key) const override
    {
        return rowOf(key) < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QString partText(int key, QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !partValid(key))
            return {};
        const int row = rowOf(key);
        return row < 0 ? m_table->columnLabel(columnOf(key)) : m_table->cellText(row, columnOf(key));
    }
    QAccessible::State partState(int key) const override
    {
        QAccessible::State s;
        const int row = rowOf(key);
        if (row >= 0) {
            s.selectable = true;
            s.selected = m_table->isSelectedAt(row);
            const auto [first, last] = m_table->visibleRange();
            s.invisible = s.offscreen = row < first || row > last;
        }
        return s;
    }
    QRect partRect(int key) const override
    {
        const int row = rowOf(key);
        const QRect local =
            row < 0 ? m_table->headerCellRect(columnOf(key)) : m_table->cellRect(row, columnOf(key));
        return local.isEmpty() ? QRect() : globalRect(m_table, local);
    }
    // A header sorts by its column; a cell selects its row.
    bool canPress(int key) const override { return partValid(key); }
    void press(int key) override
    {
        if (rowOf(key) < 0)
            m_table->sortByColumn(columnOf(key));
        else
            m_table->selectIndex(rowOf(key));
    }

    QAccessibleInterface *part(int key) const;

private:
    VeltrinTable *m_table;
    KitParts m_parts;
};

class TableCellAccessible : public KitPartAccessible, public QAccessibleTableCellInterface {
public:
    using KitPartAccessible::KitPartAccessible;

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return KitPartAccessible::interface_cast(t);
    }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        if (TableAccessible::rowOf(m_key) < 0)
            return {};
        return {table()->child(columnIndex())};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return TableAccessible::columnOf(m_key); }
    int rowIndex() const override { return std::max(0, TableAccessible::rowOf(m_key)); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return m_owner->ownerInterface(); }
};

QAccessibleInterface *TableAccessible::part(int key) const
{
    return m_parts.get<TableCellAccessible>(const_cast<TableAccessible *>(this), key);
}

QAccessibleInterface *kitFactory(const QString &key, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    // Asked for the most derived class first: a role given by hand wins.
    if (const QVariant role = widget->property(roleProperty); role.isValid())
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));

    if (key == QLatin1String("quorvel::VeltrinButton"))
        return new ButtonAccessible(static_cast<VeltrinButton *>(widget));
    if (key == QLatin1String("quorvel::VeltrinCheckbox"))
        return new CheckboxAccessible(static_cast<VeltrinCheckbox *>(widget));
    if (key == QLatin1String("quorvel::VeltrinSelect"))
        return new SelectAccessible(static_cast<VeltrinSelect *>(widget));
    if (key == QLatin1String("quorvel::VeltrinSegmented"))
        return new SegmentedAccessible(static_cast<VeltrinSegmented *>(widget));
    if (key == QLatin1String("quorvel::SidebarRow"))
        return new SidebarRowAccessible(static_cast<SidebarRow *>(widget));
    if (key == QLatin1String("quorvel::MenuRow"))
        return new MenuRowAccessible(static_cast<MenuRow *>(widget));
    if (key == QLatin1String("quorvel::MenuPanel"))
        return new KitWidgetAccessible(widget, QAccessible::PopupMenu, {});
    if (key == QLatin1String("quorvel::VeltrinTable"))
        return new TableAccessible(static_cast<VeltrinTable *>(widget));
    if (key == QLatin1String("quorvel::VeltrinOverlay"))
        return overlayAccessible(static_cast<VeltrinOverlay *>(widget));
    if (key == QLatin1String("quorvel::VeltrinSheet")) {
        auto *sheet = static_cast<VeltrinSheet *>(widget);
        auto *iface = new KitWidgetAccessible(sheet, QAccessible::Dialog, [sheet] { return sheet->title(); });
        return iface;
    }
    if (key == QLatin1String("quorvel::VeltrinAlert")) {
        auto *alert = static_cast<VeltrinAlert *>(widget);
        return new KitWidgetAccessible(alert, QAccessible::AlertMessage, [alert] { return alert->title(); });
    }
    if (key == QLatin1String("quorvel::VeltrinLabel")) {
        auto *label = static_cast<VeltrinLabel *>(widget);
        return new KitTextAccessible(label, QAccessible::StaticText, [label] { return label->text(); });
    }
    if (key == QLatin1String("quorvel::VeltrinSelectableText"))
        return VeltrinSelectableText::accessible(static_cast<VeltrinSelectableText *>(widget));
    if (key == QLatin1String("quorvel::VeltrinBadge")) {
        auto *badge = static_cast<VeltrinBadge *>(widget);
        return new KitTextAccessible(badge, QAccessible::StaticText, [badge] { return badge->props().text; });
    }
    if (key == QLatin1String("quorvel::VeltrinBanner")) {
        auto *banner = static_cast<VeltrinBanner *>(widget);
        return new KitTextAccessible(banner, QAccessible::StaticText, [banner] { return banner->text(); });
    }
    if (key == QLatin1String("quorvel::VeltrinIcon"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    return nullptr;
}

} // namespace

void installVeltrinAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(kitFactory);
}

// Also without a VeltrinApp (a control shown on its own), once the application exists.
Q_COREAPP_STARTUP_FUNCTION(installVeltrinAccessibility)

void nameVeltrinControl(QWidget *control, const QString &name, const QString &description)
{
    if (!control)
        return;
    if (auto *field = qobject_cast<VeltrinTextField *>(control))
        field->setAccessibleLabel(name, description);
    else if (auto *search = qobject_cast<VeltrinSearchField *>(control))
        search->setAccessibleLabel(name, description);
    else {
        control->setAccessibleName(name);
        control->setAccessibleDescription(description);
    }
}

void setVeltrinAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    widget->setProperty(roleProperty, int(role));
}

void announceVeltrinAlert(QWidget *control)
{
    QAccessibleEvent event(control, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace quorvel
