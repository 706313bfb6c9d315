#pragma once

// The building blocks of the kit's accessible interfaces. Each control builds its own
// interface from these in its createAccessible(), beside the control's code.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

#include <functional>

namespace quorvel {

// The rectangle `local` of `widget` in screen coordinates, as interfaces report them.
inline QRect globalRect(const QWidget *widget, const QRect &local)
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

} // namespace quorvel
