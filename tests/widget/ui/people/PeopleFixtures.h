// Records and lookups shared by the people screen tests on the scripted console.
#pragma once

#include "kit/VeltrinButton.h"
#include "kit/VeltrinTextField.h"
#include "tests/widget/app/FakeConsole.h"

#include <QLineEdit>
#include <QtTest>

namespace quorvel::test {

inline v1::Person personNamed(const QString &username, v1::PersonState state = v1::PERSON_STATE_ACTIVE)
{
    v1::Person person;
    person.set_username(username.toStdString());
    person.set_display_name(("Name of " + username).toStdString());
    person.set_state(state);
    person.set_second_factor_enrolled(true);
    person.set_version(7);
    return person;
}

inline v1::ListPeopleResponse pageOf(const QStringList &usernames, const QString &nextToken = {})
{
    v1::ListPeopleResponse page;
    for (const auto &username : usernames)
        *page.add_people() = personNamed(username);
    page.set_next_page_token(nextToken.toStdString());
    return page;
}

// The shown widget of that name: old screens and closed sheets may linger hidden a moment.
template <typename T = QWidget> T *shown(const QWidget &window, const QString &name)
{
    for (auto *found : window.findChildren<T *>(name))
        if (found->isVisible())
            return found;
    return nullptr;
}

inline void typeInto(const QWidget &window, const QString &field, const QString &text)
{
    auto *f = shown<VeltrinTextField>(window, field);
    QVERIFY2(f, qPrintable(field));
    f->controller()->setText(text);
}

inline void pressButton(const QWidget &window, const QString &name)
{
    auto *button = shown<VeltrinButton>(window, name);
    QVERIFY2(button, qPrintable(name));
    QVERIFY2(button->isActive(), qPrintable(name));
    button->click();
}

} // namespace quorvel::test
