#pragma once

#include "platform/net/URLRequest.h"
#include "platform/net/URLVariables.h"

#include <memory>
#include <string>

// Posts short texts to the party's account through a relay script on a web host, which gets
// the text together with the account's four credentials. Fire and forget: nothing that
// comes back is looked at. The relay's address is read from the configuration.
class Twitter {
public:
    Twitter(std::string consumerKey, std::string consumerSecret, std::string accessToken,
            std::string accessTokenSecret);

    // Starts one post of `message` and returns at once. Without a usable relay nothing is
    // sent, and the first call says why on standard error.
    void send(const std::string& message);
    // Whether a relay is configured and usable, so that a post can go out at all.
    bool hasRelay() const { return _noRelay.empty(); }

private:
    std::string _consumer;
    std::string _consumerSecret;
    std::string _accessToken;
    std::string _tokenSecret;
    std::shared_ptr<platform::URLVariables> _cred;
    platform::URLRequest _send;
    // Why there is no relay; empty when there is one.
    std::string _noRelay;
    bool _noRelayTold = false;
};
