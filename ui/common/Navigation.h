#pragma once

#include "kit/VeltrinIcon.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quorvel::state {
class Permissions;
}

namespace quorvel::ui {

// The areas of the signed-in window, in sidebar order.
enum class Section { people, apps, approvals, audit, system, me };

// "people", "apps", …: the id of the section's sidebar item.
QString sectionName(Section section);
std::optional<Section> sectionNamed(const QString &name);
// "People", "Apps", …
QString sectionLabel(Section section);
VeltrinGlyph sectionGlyph(Section section);

// All six for a person who may read the identity data, otherwise only `me`.
std::vector<Section> sectionsFor(const state::Permissions &permissions);

// The chosen section, the sidebar's visibility, and a person for the people
// screen to open next. Lives as long as the window.
class Navigation : public QObject {
    Q_OBJECT

public:
    explicit Navigation(QObject *parent = nullptr);

    Section section() const { return m_section; }
    bool sidebarVisible() const { return m_sidebarVisible; }
    const std::optional<QString> &person() const { return m_person; }

    // Without a person, one set earlier stays until the people screen takes it. Under a
    // leave guard the switch waits for its answer, and does not happen on a no.
    void go(Section section, std::optional<QString> person = std::nullopt);
    void toggleSidebar();
    // Read and clear the person to open; no notification.
    std::optional<QString> takePerson();

    // Opens Approvals on one request's card; the screen takes it once the card is there.
    void showRequest(QString requestId);
    const std::optional<QString> &request() const { return m_request; }
    std::optional<QString> takeRequest();

    // A page holding work that leaving would lose (a review not yet applied) asks first:
    // `ask` yields whether to leave anyway. One guard at a time; it goes with its owner.
    using LeaveQuestion = std::function<QCoro::Task<bool>()>;
    void guardLeaving(const QObject *owner, LeaveQuestion ask);
    void unguardLeaving(const QObject *owner);
    bool leavingGuarded() const { return m_guardOwner && bool(m_ask); }
    // Whether the section may change or the session end: true at once without a guard, else
    // the guard's answer; false while its question is already open.
    QCoro::Task<bool> mayLeave();

signals:
    void changed();

private:
    void switchTo(Section section, std::optional<QString> person);
    QCoro::Task<> goWhenAllowed(Section section, std::optional<QString> person,
                                std::optional<QString> request);

    Section m_section = Section::me;
    bool m_sidebarVisible = true;
    std::optional<QString> m_person;
    std::optional<QString> m_request;
    QPointer<const QObject> m_guardOwner;
    LeaveQuestion m_ask;
    bool m_asking = false;
};

} // namespace quorvel::ui
