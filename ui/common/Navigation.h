#pragma once

#include "kit/VeltrinIcon.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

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

    // Without a person, one set earlier stays until the people screen takes it.
    void go(Section section, std::optional<QString> person = std::nullopt);
    void toggleSidebar();
    // Read and clear the person to open; no notification.
    std::optional<QString> takePerson();

    // Opens Approvals on one request's card; the screen takes it once the card is there.
    void showRequest(QString requestId);
    const std::optional<QString> &request() const { return m_request; }
    std::optional<QString> takeRequest();

signals:
    void changed();

private:
    Section m_section = Section::me;
    bool m_sidebarVisible = true;
    std::optional<QString> m_person;
    std::optional<QString> m_request;
};

} // namespace quorvel::ui
