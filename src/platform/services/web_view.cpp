/*
 * Stands in for a page with two centred labels, one for the outcome and one for the address.
 * loadRequest hands the address to openWebLink and writes the result into both labels.
 */
#include "platform/services/web_view.h"

#include "platform/services/web_links.h"
#include "platform/uikit/label.h"

namespace platform {

WebView::WebView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
    const double width = frame.size.width - 40;
    status_ = std::make_shared<Label>(Rect{20, frame.size.height / 2 - 40, width, 24});
    status_->setFont(Font::boldSystemFontOfSize(17));
    status_->setTextAlignment(TextAlignment::Center);
    // Flexible margins above and below let both labels keep their place around the middle when the
    // view changes height.
    status_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin |
                                 ViewAutoresizingFlexibleBottomMargin);
    addSubview(status_);
    address_ = std::make_shared<Label>(Rect{20, frame.size.height / 2 - 10, width, 40});
    address_->setFont(Font::systemFontOfSize(14));
    address_->setTextColor(Color::darkGrayColor());
    address_->setTextAlignment(TextAlignment::Center);
    address_->setNumberOfLines(2);
    address_->setAutoresizingMask(ViewAutoresizingFlexibleWidth |
                                  ViewAutoresizingFlexibleTopMargin |
                                  ViewAutoresizingFlexibleBottomMargin);
    addSubview(address_);
}

bool WebView::loadRequest(const std::string& url) {
    // Checked here first so that a refused address gets its own message and leaves opened_ at its
    // earlier value.
    if (!isWebLink(url)) {
        status_->setText("This page cannot be shown.");
        address_->setText("");
        return false;
    }
    bool opened = openWebLink(url);
    // Recorded even when no opener took the page, so a failed attempt also replaces the last
    // address.
    opened_ = url;
    status_->setText(opened ? "Opened in your browser" : "No browser took the page.");
    address_->setText(url);
    return opened;
}

} // namespace platform
