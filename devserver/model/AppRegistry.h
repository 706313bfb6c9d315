// The applications whose roles can be granted, with their roles.
#pragma once

#include "veltrin/identity/v1/identity.pb.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::devserver {

namespace v1 = veltrin::identity::v1;

class AppRegistry {
public:
    // Holds the console's own application and the applications whose
    // access the identity server records or enforces.
    AppRegistry();

    const std::vector<v1::App> &apps() const { return apps_; }
    void add(v1::App app);
    const v1::App *app(std::string_view appId) const;
    const v1::AppRole *role(std::string_view appId, std::string_view roleId) const;
    bool isPrivileged(std::string_view appId, std::string_view roleId) const;
    // Either role names the other as one it cannot be held together with.
    bool incompatible(std::string_view appId, std::string_view roleA, std::string_view roleB) const;
    // SHA-256 (hex) of the registry as canonical JSON: keys sorted, no spaces.
    const std::string &hash() const { return hash_; }

private:
    std::vector<v1::App> apps_;
    std::string hash_;
};

} // namespace quorvel::devserver
