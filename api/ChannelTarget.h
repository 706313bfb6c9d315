#pragma once

#include <QString>

namespace quorvel::api {

// Where the identity server is: "host:port" and the name on its certificate.
struct ChannelTarget {
    QString address;
    QString serverName;

    // The build settings: the identity host on port 9500.
    static ChannelTarget fromBuildSettings();
};

} // namespace quorvel::api
