/*
 * Exports the people list as CSV. peopleCsvList describes the export and carries the callback that
 * does the writing; that callback sends the column header first, then turns each page the store
 * reads into a block of records, so no full list is gathered here.
 */
#include "ui/people/PeopleExport.h"

#include "state/PeopleStore.h"
#include "util/Csv.h"
#include "util/Labels.h"

#include <QCryptographicHash>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

QByteArrayView yesNo(bool value)
{
    return value ? QByteArrayView("yes") : QByteArrayView("no");
}

QByteArray header()
{
    return csvRecord({QStringLiteral("User name"), QStringLiteral("Name"), QStringLiteral("State"),
                      QStringLiteral("Last sign-in"), QStringLiteral("Created"), QStringLiteral("Created by"),
                      QStringLiteral("Second factor"), QStringLiteral("Must change password"),
                      QStringLiteral("Locked until")});
}

// The fields follow the nine columns of header() in the same order; a column added, moved or
// removed there needs the same change here.
QByteArray records(const google::protobuf::RepeatedPtrField<v1::Person> &people)
{
    CsvRecords csv;
    csv.reserve(people.size() * 160);
    for (const auto &person : people) {
        csv.field(QByteArrayView(person.username()));
        csv.field(QByteArrayView(person.display_name()));
        csv.field(personStateLabel(person.state()));
        csv.field(QByteArrayView(csvTime(person.last_sign_in_at())));
        csv.field(QByteArrayView(csvTime(person.created_at())));
        csv.field(QByteArrayView(person.created_by()));
        csv.field(yesNo(person.second_factor_enrolled()));
        csv.field(yesNo(person.must_change_password()));
        csv.field(QByteArrayView(csvTime(person.locked_until())));
        csv.endRecord();
    }
    return csv.take();
}

// The page callback refers to out, so out must live until the returned task completes. The result
// is the one readEveryPage gives.
QCoro::Task<bool> writePeople(std::shared_ptr<state::PeopleStore> store, CsvOut &out)
{
    out.header(header());
    auto reading = store->readEveryPage(out.progress(), [&out](const v1::ListPeopleResponse &page) {
        out.records(records(page.people()), page.people_size());
    });
    co_return co_await std::move(reading);
}

} // namespace

// The write callback shares ownership of the store, which keeps it alive as long as this
// description is held.
CsvList peopleCsvList(std::shared_ptr<state::PeopleStore> store)
{
    return {.suggestedName = QStringLiteral("people.csv"),
            .one = QStringLiteral("person"),
            .many = QStringLiteral("people"),
            .write = [store](CsvOut &out) { return writePeople(store, out); }};
}

} // namespace quorvel::ui
