#include "services/PeopleListing.h"

#include "model/Rules.h"
#include "rpc/Checks.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <set>
#include <tuple>

namespace quorvel::devserver {

namespace {

// Where a person sorts: display name without letter case, then user name.
struct SortKey {
    QString name;
    std::string username;
};

// A person that matches, with the name it sorts by; cheap to move while sorting.
// Most comparisons are settled by the names' first letters, without reaching
// for the names themselves.
struct Match {
    std::uint64_t prefix;
    const QString *name;
    const PersonRecord *record;

    bool operator<(const Match &other) const
    {
        if (prefix != other.prefix)
            return prefix < other.prefix;
        return std::tie(*name, record->username()) < std::tie(*other.name, other.record->username());
    }
};

// The token names the last person of the page; the next page starts after it.
std::string tokenAfter(const SortKey &key)
{
    return (key.name.toUtf8() + '\n' + QByteArray::fromStdString(key.username))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

bool keyFromToken(const std::string &token, SortKey &key)
{
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(token),
                                                        QByteArray::Base64UrlEncoding |
                                                            QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype cut = decoded.decoded.lastIndexOf('\n');
    if (!decoded || cut < 0)
        return false;
    key = {QString::fromUtf8(decoded.decoded.left(cut)), decoded.decoded.mid(cut + 1).toStdString()};
    return true;
}

} // namespace

grpc::Status listPeople(Directory &directory, const v1::ListPeopleRequest &request,
                        v1::ListPeopleResponse &response)
{
    SortKey after;
    const bool hasToken = !request.page_token().empty();
    if (hasToken && !keyFromToken(request.page_token(), after))
        return failure(grpc::StatusCode::INVALID_ARGUMENT,
                       "The page token is not valid. Start again from the first page.");
    const int pageSize =
        request.page_size() <= 0 ? rules::maxPeoplePage : std::min(request.page_size(), rules::maxPeoplePage);
    const std::set<int> states(request.states().begin(), request.states().end());
    const QString query = QString::fromStdString(trim(request.query())).toCaseFolded();

    std::vector<Match> matches;
    matches.reserve(directory.people().size());
    for (const PersonRecord *record : directory.people()) {
        if (!states.empty() && !states.count(record->person.state()))
            continue;
        const auto &folded = record->foldedDisplayName();
        const QString &name = folded.folded;
        if (!query.isEmpty() && !QString::fromStdString(record->username()).toCaseFolded().contains(query) &&
            !name.contains(query))
            continue;
        if (hasToken && !(std::tie(after.name, after.username) < std::tie(name, record->username())))
            continue;
        matches.push_back({folded.prefix, &name, record});
    }
    // Only the page and the one after it need their order: a large directory is
    // not sorted whole for every page.
    const auto count = std::min<std::size_t>(matches.size(), static_cast<std::size_t>(pageSize));
    const auto sorted = std::min(matches.size(), count + 1);
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(sorted), matches.end());

    for (std::size_t i = 0; i < count; ++i)
        *response.add_people() = matches[i].record->person;
    if (matches.size() > count)
        response.set_next_page_token(
            tokenAfter({*matches[count - 1].name, matches[count - 1].record->username()}));
    return grpc::Status::OK;
}

} // namespace quorvel::devserver
