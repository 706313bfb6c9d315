#pragma once

#include <QList>

#include <utility>

#include <google/protobuf/repeated_ptr_field.h>

namespace quorvel::state {

// The elements of a repeated field, moved out rather than copied: an answer
// can hold hundreds of records (a page of people), and deep copies of them
// would keep the UI thread busy.
template <typename T> QList<T> takeAll(google::protobuf::RepeatedPtrField<T> &field)
{
    QList<T> items;
    items.reserve(field.size());
    for (T &item : field)
        items.append(std::move(item));
    return items;
}

} // namespace quorvel::state
