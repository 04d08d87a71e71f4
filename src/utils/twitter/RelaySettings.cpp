/*
 * Reads the relay's address and credentials from the configuration and turns the address, through
 * libcurl's URL parser, into the send script's full address or a reason why none can be used.
 */
#include "utils/twitter/RelaySettings.h"

#include <curl/curl.h>

#include <memory>
#include <new>

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// One part of a parsed address; none when it is absent.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    // A failed lookup and a null result both mean the part is absent; a returned string is copied,
    // then freed with curl_free.
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out = text;
    curl_free(text);
    return out;
}

}  // namespace

RelaySettings RelaySettings::fromConfiguration(const platform::Configuration& configuration) {
    RelaySettings s;
    s.url = configuration.text("relay.url");
    // Plain http stays refused unless the flag is set; missing credentials become empty strings.
    s.allowPlainHttp = configuration.flag("relay.allow_plain_http").value_or(false);
    s.consumerKey = configuration.text("relay.consumer_key").value_or("");
    s.consumerSecret = configuration.text("relay.consumer_secret").value_or("");
    s.accessToken = configuration.text("relay.access_token").value_or("");
    s.accessTokenSecret = configuration.text("relay.access_token_secret").value_or("");
    return s;
}

std::optional<std::string> RelaySettings::sendAddress(std::string& problem) const {
    if (!url || url->empty()) {
        problem = "no relay is configured (relay.url)";
        return std::nullopt;
    }
    UrlHandle handle(curl_url(), &curl_url_cleanup);
    if (!handle) throw std::bad_alloc();
    // Without a scheme the address is taken as https.
    if (curl_url_set(handle.get(), CURLUPART_URL, url->c_str(), CURLU_DEFAULT_SCHEME) != CURLUE_OK) {
        problem = "relay.url is not a valid address";
        return std::nullopt;
    }
    std::string scheme = part(handle.get(), CURLUPART_SCHEME).value_or("");
    if (scheme == "http" && !allowPlainHttp) {
        problem = "relay.url is a plain http address, which would send the credentials unencrypted; "
                  "set relay.allow_plain_http = true to use it on a trusted network";
        return std::nullopt;
    }
    if (scheme != "https" && scheme != "http") {
        problem = "relay.url must be an https address";
        return std::nullopt;
    }
    std::string path = part(handle.get(), CURLUPART_PATH).value_or("/");
    if (part(handle.get(), CURLUPART_USER) || part(handle.get(), CURLUPART_QUERY) ||
        part(handle.get(), CURLUPART_FRAGMENT) || (path != "/" && !path.empty())) {
        problem = "relay.url must name only the relay's scheme, host and port";
        return std::nullopt;
    }
    // The result keeps the given scheme, host and port, with SEND_PATH as the path.
    curl_url_set(handle.get(), CURLUPART_PATH, SEND_PATH.c_str(), 0);
    return part(handle.get(), CURLUPART_URL);
}
