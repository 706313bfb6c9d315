#pragma once

#include <QByteArray>
#include <QVariant>
#include <QWidget>

#include <typeinfo>

namespace quorvel::ui {

// Objects handed by a widget to everything below it, looked up by type. The
// provider keeps its objects alive at least as long as its children.

namespace detail {
template <typename T> QByteArray providedKey()
{
    return QByteArrayLiteral("quorvel.provided.") + typeid(T).name();
}
} // namespace detail

template <typename T> void provide(QWidget *provider, T *object)
{
    provider->setProperty(detail::providedKey<T>().constData(),
                          QVariant::fromValue(static_cast<void *>(object)));
}

// The nearest object of type T provided by `context` or a widget above it;
// null when none is.
template <typename T> T *lookup(const QWidget *context)
{
    const QByteArray key = detail::providedKey<T>();
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant value = w->property(key.constData());
        if (value.isValid())
            return static_cast<T *>(value.value<void *>());
    }
    return nullptr;
}

} // namespace quorvel::ui
