/*
 * Builds filled protocol messages, so that a test states only the values it cares about. Replies
 * that carry a person take it from person(), so one user name gives the same id and display name
 * wherever it appears, and only the version tells two states of a person apart. usernames() goes
 * the other way and reduces people to their names for comparing.
 */
#pragma once

// Protocol records for the state tests, with only the fields the tests read.

#include "veltrin/identity/v1/identity.pb.h"

#include <QString>
#include <QStringList>

namespace quorvel::test {

namespace v1 = veltrin::identity::v1;

// "ann" gives the id "id-ann" and the display name "ANN".
inline v1::Person person(const QString &username, qint64 version = 1)
{
    v1::Person p;
    p.set_id(("id-" + username).toStdString());
    p.set_username(username.toStdString());
    p.set_display_name(username.toUpper().toStdString());
    p.set_version(version);
    return p;
}

// A who-am-I answer whose roles in the console's application come from `apps`.
inline v1::WhoAmIResponse whoAmI(const QString &username, const QStringList &roles = {},
                                 bool restricted = false)
{
    v1::WhoAmIResponse reply;
    *reply.mutable_person() = person(username);
    reply.set_restricted(restricted);
    // Without roles the reply has no application entry at all, rather than an entry with an empty
    // role list.
    if (!roles.isEmpty()) {
        auto *app = reply.add_apps();
        app->set_app_id("quorvel");
        for (const auto &role : roles)
            app->add_roles(role.toStdString());
    }
    return reply;
}

inline v1::LoginResponse loginReply(const QString &username, const QString &token,
                                    bool mustChangePassword = false, bool needsEnrolment = false)
{
    v1::LoginResponse reply;
    reply.set_token(token.toStdString());
    reply.set_must_change_password(mustChangePassword);
    reply.set_needs_enrolment(needsEnrolment);
    *reply.mutable_person() = person(username);
    return reply;
}

inline v1::IdentityEvent identityEvent(v1::IdentityEventKind kind, qint64 seq = 0,
                                       const QString &username = QString())
{
    v1::IdentityEvent e;
    e.set_kind(kind);
    e.set_seq(seq);
    e.set_username(username.toStdString());
    return e;
}

inline v1::ListPeopleResponse peoplePage(const QStringList &usernames,
                                         const QString &nextPageToken = QString())
{
    v1::ListPeopleResponse page;
    for (const auto &name : usernames)
        *page.add_people() = person(name);
    page.set_next_page_token(nextPageToken.toStdString());
    return page;
}

inline v1::GetPersonResponse detailOf(const QString &username, qint64 version = 1)
{
    v1::GetPersonResponse detail;
    *detail.mutable_person() = person(username, version);
    return detail;
}

// Takes any range whose elements have username(), and keeps order and duplicates, so a test can
// compare the whole list.
inline QStringList usernames(const auto &people)
{
    QStringList names;
    for (const auto &p : people)
        names.append(QString::fromStdString(p.username()));
    return names;
}

} // namespace quorvel::test
