// The web view: where a screen of the program would show a web page, the page opens in the
// desktop's browser (openWebLink: http, https and mailto only) and the view says so, with the
// address, so the screen around it still reads as it was laid out.
//
//   auto web = std::make_shared<platform::WebView>(Rect{0, 0, 320, 416});
//   web->loadRequest("https://example.org/help");
//   // web->lastOpenedAddress() == "https://example.org/help"; the view shows
//   // "Opened in your browser" and the address
//
// A refused address is not opened; the view then says it cannot be shown.
#pragma once

#include "platform/uikit/view.h"

#include <memory>
#include <string>

namespace platform {

class Label;

class WebView : public View {
public:
    explicit WebView(const Rect& frame = {});

    // Opens `url` in the desktop's browser; false when it was refused or no opener took it.
    bool loadRequest(const std::string& url);
    // The address last handed to the browser; empty when none was.
    const std::string& lastOpenedAddress() const { return opened_; }

    std::string className() const override { return "WebView"; }

private:
    std::shared_ptr<Label> status_;
    std::shared_ptr<Label> address_;
    std::string opened_;
};

} // namespace platform
