// The applications whose roles can be granted, with their roles.
#pragma once

#include "veltrin/identity/v1/identity.pb.h"

#include <string_view>
#include <vector>

namespace quorvel::devserver {

namespace v1 = veltrin::identity::v1;

class AppRegistry {
public:
    // Holds the console's own application and its two roles.
    AppRegistry();

    const std::vector<v1::App> &apps() const { return apps_; }
    void add(v1::App app);
    const v1::App *app(std::string_view appId) const;
    const v1::AppRole *role(std::string_view appId, std::string_view roleId) const;
    bool isPrivileged(std::string_view appId, std::string_view roleId) const;

private:
    std::vector<v1::App> apps_;
};

} // namespace quorvel::devserver
