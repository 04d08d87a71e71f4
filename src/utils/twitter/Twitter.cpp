/*
 * Builds one POST request at construction whose form data is the shared credentials table; each
 * send puts the message into that table and starts a transfer of the request.
 */
#include "utils/twitter/Twitter.h"

#include "platform/app/Configuration.h"
#include "platform/net/URLLoader.h"
#include "platform/net/URLRequestMethod.h"
#include "utils/twitter/RelaySettings.h"

#include <iostream>

Twitter::Twitter(std::string consumerKey, std::string consumerSecret, std::string accessToken,
                 std::string accessTokenSecret)
    : _consumer(std::move(consumerKey)),
      _consumerSecret(std::move(consumerSecret)),
      _accessToken(std::move(accessToken)),
      _tokenSecret(std::move(accessTokenSecret)),
      _cred(std::make_shared<platform::URLVariables>()) {
    RelaySettings relay = RelaySettings::fromConfiguration(platform::Configuration::current());
    // An unusable relay leaves the address empty and its reason in _noRelay; send checks the empty
    // address on every call.
    _send.url = relay.sendAddress(_noRelay).value_or("");
    _cred->set("consumerKey", _consumer);
    _cred->set("consumerSecret", _consumerSecret);
    _cred->set("accessToken", _accessToken);
    _cred->set("accessTokenSecret", _tokenSecret);
    _send.data = _cred;
    _send.method = platform::URLRequestMethod::POST;
}

void Twitter::send(const std::string& message) {
    if (_send.url.empty()) {
        if (!_noRelayTold) std::cerr << "tavolex: posts are not sent: " << _noRelay << '\n';
        _noRelayTold = true;
        return;
    }
    // Because _send.data is this same table, the request changes too; the message stays there
    // until the next send replaces it.
    _cred->set("message", message);
    // The transfer carries on after the loader is gone; its outcome is not wanted.
    platform::URLLoader loader(_send);
}
