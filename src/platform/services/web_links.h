// Links out of the program: the store, help and web addresses open in the desktop's browser
// (and mail addresses in its mail program) through Application::openURL, which the window host
// hands to the desktop's opener and the headless host records. Only http, https and mailto
// addresses leave the program; anything else (javascript:, file:, data:, a custom scheme) is
// refused, so text from outside can never run or open something on this machine.
//
//   if (!platform::openWebLink(settings.otherEditionLink())) showLinkError();
//
// The feedback client opens the configured forum or contact page the same way; its site, key and
// secret are settings, empty by default, and a caller hides its entry while isConfigured() is
// false. The key and secret are kept for the service and never put into an address.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace platform {

class ViewController;

// Whether `url` is an http, https or mailto address with something after the scheme.
bool isWebLink(const std::string& url);
// Opens `url` when it is a web link; false when refused or when no opener took it.
bool openWebLink(const std::string& url);

class FeedbackClient {
public:
    static FeedbackClient& shared();

    void configure(std::string site, std::string key, std::string secret);
    // A site (an http or https address) is set.
    bool isConfigured() const;
    const std::string& site() const { return site_; }

    void setCustomFields(std::map<std::string, std::string> fields) { fields_ = std::move(fields); }
    void setTopic(int topic) { topic_ = topic; }

    // The service's main page (the forum), over `screen` as the caller asks; false when not
    // configured or not opened.
    bool showFromViewController(ViewController* screen);
    // The contact form, with the custom fields and the topic as its query.
    bool showContactFormFromViewController(ViewController* screen);
    // The address the contact form opens.
    std::string contactFormAddress() const;

private:
    std::string site_, key_, secret_;
    std::map<std::string, std::string> fields_;
    int topic_ = 0;
};

} // namespace platform
