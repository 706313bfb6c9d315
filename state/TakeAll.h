#pragma once

#include <QList>
#include <QTimer>

#include <memory>
#include <utility>

#include <google/protobuf/repeated_ptr_field.h>

namespace quorvel::state {

// The elements of a repeated field, moved out rather than copied: an answer
// can hold thousands of records (the access matrix), and deep copies of them
// would keep the UI thread busy.
template <typename T> QList<T> takeAll(google::protobuf::RepeatedPtrField<T> &field)
{
    QList<T> items;
    items.reserve(field.size());
    for (T &item : field)
        items.append(std::move(item));
    return items;
}

// Moves the records of `field` into `target` and frees the old records, and
// the emptied answer, after the listeners have run: freeing thousands of them
// first would delay the refresh.
template <typename T> void replaceRecords(QList<T> &target, google::protobuf::RepeatedPtrField<T> &field)
{
    auto emptied = std::make_shared<google::protobuf::RepeatedPtrField<T>>();
    QList<T> fresh = takeAll(field);
    emptied->Swap(&field);
    QTimer::singleShot(0, [old = std::exchange(target, std::move(fresh)), emptied] {});
}

} // namespace quorvel::state
