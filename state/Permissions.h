#pragma once

#include <QStringList>

namespace quorvel::state {

// The signed-in person's roles in the console's own application. A value:
// never changed, only replaced. Empty before sign-in and after sign-out.
class Permissions {
public:
    Permissions() = default;
    explicit Permissions(QStringList roles) : m_roles(std::move(roles)) {}

    static inline const QString adminRole = QStringLiteral("identity-admin");
    static inline const QString auditorRole = QStringLiteral("identity-auditor");

    const QStringList &roles() const { return m_roles; }
    bool isAdmin() const { return m_roles.contains(adminRole); }
    bool isAuditor() const { return m_roles.contains(auditorRole); }
    bool canRead() const { return isAdmin() || isAuditor(); }

    bool operator==(const Permissions &) const = default;

private:
    QStringList m_roles;
};

} // namespace quorvel::state
