#include "ui/common/Navigation.h"

#include "state/Permissions.h"

#include <array>
#include <utility>

namespace quorvel::ui {

namespace {

struct SectionInfo {
    Section section;
    const char *name;
    const char *label;
    VeltrinGlyph glyph;
};

constexpr std::array<SectionInfo, 6> sections{{
    {Section::people, "people", "People", VeltrinGlyph::people},
    {Section::apps, "apps", "Apps", VeltrinGlyph::apps},
    {Section::approvals, "approvals", "Approvals", VeltrinGlyph::approvals},
    {Section::audit, "audit", "Audit", VeltrinGlyph::audit},
    {Section::system, "system", "System", VeltrinGlyph::system},
    {Section::me, "me", "Me", VeltrinGlyph::me},
}};

const SectionInfo &infoOf(Section section)
{
    return sections[static_cast<std::size_t>(section)];
}

} // namespace

QString sectionName(Section section)
{
    return QString::fromLatin1(infoOf(section).name);
}

std::optional<Section> sectionNamed(const QString &name)
{
    for (const auto &info : sections)
        if (name == QLatin1String(info.name))
            return info.section;
    return std::nullopt;
}

QString sectionLabel(Section section)
{
    return QString::fromLatin1(infoOf(section).label);
}

VeltrinGlyph sectionGlyph(Section section)
{
    return infoOf(section).glyph;
}

std::vector<Section> sectionsFor(const state::Permissions &permissions)
{
    if (!permissions.canRead())
        return {Section::me};
    std::vector<Section> all;
    for (const auto &info : sections)
        all.push_back(info.section);
    return all;
}

Navigation::Navigation(QObject *parent) : QObject(parent)
{
}

void Navigation::go(Section section, std::optional<QString> person)
{
    m_section = section;
    if (person)
        m_person = std::move(person);
    emit changed();
}

void Navigation::showRequest(QString requestId)
{
    m_section = Section::approvals;
    m_request = std::move(requestId);
    emit changed();
}

std::optional<QString> Navigation::takeRequest()
{
    return std::exchange(m_request, std::nullopt);
}

void Navigation::toggleSidebar()
{
    m_sidebarVisible = !m_sidebarVisible;
    emit changed();
}

std::optional<QString> Navigation::takePerson()
{
    return std::exchange(m_person, std::nullopt);
}

} // namespace quorvel::ui
