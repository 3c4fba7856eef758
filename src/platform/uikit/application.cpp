#include "platform/uikit/application.h"

#include "platform/uikit/window.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace platform {

Application& Application::sharedApplication() {
    static Application* application = new Application();
    return *application;
}

void Application::setStatusBarStyle(StatusBarStyle style, bool) {
    statusBarStyle_ = style;
}

void Application::beginIgnoringInteractionEvents() {
    ++ignoringCount_;
}

void Application::endIgnoringInteractionEvents() {
    if (ignoringCount_ > 0)
        --ignoringCount_;
}

bool Application::canOpenURL(const std::string& url) const {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == url.size())
        return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    return std::all_of(url.begin(), url.begin() + long(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url))
        return false;
    opened_.push_back(url);
    return opener_ ? opener_(url) : false;
}

std::shared_ptr<Window> Application::keyWindow() const {
    return Window::keyWindow();
}

std::vector<Window*> Application::windows() const {
    return Window::allWindows();
}

std::string Application::deviceName() const {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "Ledrix";
    return name;
}

std::string Application::systemVersion() const {
    utsname info{};
    if (uname(&info) != 0)
        return "";
    return info.release;
}

void Application::launch() {
    if (launched_)
        return;
    launched_ = true;
    if (delegate_)
        delegate_->applicationDidFinishLaunching(*this);
    becomeActive();
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active)
        return;
    state_ = ApplicationState::Inactive;
    if (delegate_)
        delegate_->applicationWillResignActive(*this);
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active)
        return;
    state_ = ApplicationState::Active;
    if (delegate_)
        delegate_->applicationDidBecomeActive(*this);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background)
        return;
    resignActive();
    state_ = ApplicationState::Background;
    if (delegate_)
        delegate_->applicationDidEnterBackground(*this);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background)
        return;
    state_ = ApplicationState::Inactive;
    if (delegate_)
        delegate_->applicationWillEnterForeground(*this);
    becomeActive();
}

bool Application::handOverURL(const std::string& url, const std::string& sourceApplication) {
    return delegate_ && delegate_->applicationOpenURL(*this, url, sourceApplication);
}

void Application::terminate() {
    if (terminated_)
        return;
    terminated_ = true;
    if (delegate_)
        delegate_->applicationWillTerminate(*this);
}

void Application::resetForTesting() {
    delegate_.reset();
    badgeNumber_ = 0;
    statusBarStyle_ = StatusBarStyle::Default;
    networkActivity_ = false;
    idleTimerDisabled_ = false;
    ignoringCount_ = 0;
    opener_ = {};
    opened_.clear();
    state_ = ApplicationState::Inactive;
    launched_ = false;
    terminated_ = false;
}

} // namespace platform
