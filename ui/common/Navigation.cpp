/*
 * Keeps which section of the window is showing, and holds a person or a request until a screen
 * takes it. go() and showRequest() switch at once when the target is already showing or no guard
 * is set; otherwise goWhenAllowed() awaits mayLeave() and switches on a yes. Section changes end
 * in switchTo(), whose changed() tells listeners to read the state again. The free functions
 * answer from one table of sections.
 */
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

// The rows must stay in the order of the Section enum, because infoOf() uses the enum value as the
// index without a check: Section::approvals is 2 and so reads the third row.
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
    // Choosing the section already showing leaves nothing, so the guard is not asked, yet a new
    // person is still stored and announced.
    if (section == m_section || !leavingGuarded()) {
        switchTo(section, std::move(person));
        return;
    }
    // The task is not awaited: a QCoro task starts at once and runs on without its handle, so go()
    // may return while the question is still open.
    goWhenAllowed(section, std::move(person), std::nullopt);
}

void Navigation::switchTo(Section section, std::optional<QString> person)
{
    m_section = section;
    if (person)
        m_person = std::move(person);
    emit changed();
}

QCoro::Task<> Navigation::goWhenAllowed(Section section, std::optional<QString> person,
                                        std::optional<QString> request)
{
    QPointer<Navigation> self(this);
    auto asked = mayLeave();
    const bool leave = co_await std::move(asked);
    if (!self)
        co_return;
    // The request is stored before switchTo() emits changed(), so that listeners find it there; on
    // a no, an earlier request stays as it was.
    if (leave && request)
        m_request = std::move(request);
    if (leave)
        switchTo(section, std::move(person));
    else
        emit changed(); // the sidebar shows the section that stays
}

void Navigation::guardLeaving(const QObject *owner, LeaveQuestion ask)
{
    m_guardOwner = owner;
    m_ask = std::move(ask);
}

void Navigation::unguardLeaving(const QObject *owner)
{
    // A page that goes late must not remove the guard a newer page has set since.
    if (m_guardOwner != owner)
        return;
    m_guardOwner.clear();
    m_ask = {};
}

QCoro::Task<bool> Navigation::mayLeave()
{
    if (!leavingGuarded())
        co_return true;
    // A second go() during an open question gets a no here: its target is dropped, and the first
    // question still decides.
    if (m_asking)
        co_return false;
    QPointer<Navigation> self(this);
    m_asking = true;
    // The question may outlive its owner's guard (the owner goes while it is open).
    const LeaveQuestion ask = m_ask;
    auto answer = ask();
    const bool leave = co_await std::move(answer);
    if (self)
        m_asking = false;
    co_return leave;
}

void Navigation::showRequest(QString requestId)
{
    if (m_section == Section::approvals || !leavingGuarded()) {
        m_request = std::move(requestId);
        switchTo(Section::approvals, std::nullopt);
        return;
    }
    goWhenAllowed(Section::approvals, std::nullopt, std::move(requestId));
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
