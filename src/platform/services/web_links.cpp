/*
 * Decides which addresses may leave the program and builds the ones the feedback client opens.
 * Both show methods of the client check isConfigured() and then go through openWebLink, which
 * tests the address again with isWebLink before handing it to the application. The contact form's
 * address is put together afresh from the site, topic and fields at each call.
 */
#include "platform/services/web_links.h"

#include "platform/uikit/application.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

std::string lowercaseScheme(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos)
        return "";
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

std::string percentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned because std::isalnum is undefined for negative values and
    // the shift must give 0 to 15. A space becomes %20, and a two-byte UTF-8 letter becomes two
    // escapes.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

bool isWebLink(const std::string& url) {
    if (std::any_of(url.begin(), url.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7F || c == ' '; }))
        return false;
    const std::string scheme = lowercaseScheme(url);
    const std::size_t rest = scheme.size() + 1;
    if (scheme == "http" || scheme == "https")
        return url.compare(rest, 2, "//") == 0 && url.size() > rest + 2;
    if (scheme == "mailto")
        return url.size() > rest;
    return false;
}

bool openWebLink(const std::string& url) {
    if (!isWebLink(url))
        return false;
    return Application::sharedApplication().openURL(url);
}

FeedbackClient& FeedbackClient::shared() {
    static FeedbackClient client;
    return client;
}

void FeedbackClient::configure(std::string site, std::string key, std::string secret) {
    site_ = std::move(site);
    key_ = std::move(key);
    secret_ = std::move(secret);
}

bool FeedbackClient::isConfigured() const {
    const std::string scheme = lowercaseScheme(site_);
    // isWebLink alone would also accept a mailto site, to which no path can be added.
    return (scheme == "http" || scheme == "https") && isWebLink(site_);
}

bool FeedbackClient::showFromViewController(ViewController* /*screen*/) {
    return isConfigured() && openWebLink(site_);
}

std::string FeedbackClient::contactFormAddress() const {
    std::string address = site_;
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    address += "/contact";
    char separator = '?';
    if (topic_ != 0) {
        address += separator + std::string("topic=") + std::to_string(topic_);
        separator = '&';
    }
    for (const auto& [name, value] : fields_) {
        address += separator + percentEncoded(name) + "=" + percentEncoded(value);
        separator = '&';
    }
    return address;
}

bool FeedbackClient::showContactFormFromViewController(ViewController* /*screen*/) {
    return isConfigured() && openWebLink(contactFormAddress());
}

} // namespace platform
