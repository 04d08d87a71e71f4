#pragma once

#include "platform/app/Configuration.h"

#include <optional>
#include <string>

// The relay's settings: where the send script is and the four credentials of the account it
// posts to. All of them come from the [relay] table of the configuration file.
class RelaySettings {
public:
    static inline const std::string SEND_PATH = "/tools/twitter/send.php";

    static RelaySettings fromConfiguration(const platform::Configuration& configuration);

    // The full address of the send script, or none with the reason in `problem`. The relay
    // is an https address (the scheme may be left out); plain http only when allowed,
    // since the request carries the credentials.
    std::optional<std::string> sendAddress(std::string& problem) const;

    std::optional<std::string> url;
    bool allowPlainHttp = false;
    std::string consumerKey;
    std::string consumerSecret;
    std::string accessToken;
    std::string accessTokenSecret;
};
