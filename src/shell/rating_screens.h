// Asking for a rating and offering the other editions. Kudova opens the store's review page and
// remembers that the user went there; AskReviewViewController is the content of the rating popup
// the reports tab shows in a balloon; ProposalBuyOtherDeviceViewController is the promotion the
// shell presents once on the third counted day of use, with the phone, tablet and desktop
// editions by link or by a mail to oneself.
//
//   if (!Kudova::clickRateApp()) { /* no review page is set up: nothing was opened */ }
//   auto popup = std::make_shared<AskReviewViewController>();
//   auto balloon = std::make_shared<BalloonTipView>(popup);
//   balloon->setForKudov(true);
//   popup->setBalloon(balloon);
//
// Every address here is a device setting (ShellLinks), empty by default: an entry without its
// address is hidden or does nothing, and nothing is recorded for it.
#pragma once

#include "ui/base_view_controller.h"

#include "platform/services/mail_compose_view_controller.h"

#include <memory>
#include <string>

namespace platform {
class Button;
class ImageView;
class Label;
class TextView;
} // namespace platform

namespace ledrix {

class BalloonTipView;

// The addresses the information and promotion screens open, each a device setting (user
// defaults) that is empty until the installation sets it.
class ShellLinks {
public:
    static constexpr const char* kWebSiteLink = "LedrixWebSiteLink";
    static constexpr const char* kSocialPageLink1 = "TwitterPageLink";
    static constexpr const char* kSocialPageLink2 = "FacebookPageLink";
    static constexpr const char* kAppStoreWebHost = "AppStoreWebHost";
    static constexpr const char* kPhoneAppId = "KudovaiPhoneAppId";
    static constexpr const char* kTabletAppId = "KudovaiPadAppId";
    static constexpr const char* kReviewLinkTemplate = "KudovaReviewLinkTemplate";
    static constexpr const char* kProductLinkTemplate = "KudovaProductLinkTemplate";
    static constexpr const char* kPhoneEditionLink = "GetLedrixiPhoneLink";
    static constexpr const char* kTabletEditionLink = "GetLedrixiPadLink";
    static constexpr const char* kDesktopEditionLink = "GetLedrixMacLink";

    // The setting's text, empty when absent.
    static std::string value(const char* key);
};

class Kudova {
public:
    static constexpr const char* kRatedCurrentVersionKey = "kKudovaRatedCurrentVersion";

    // The review page's address: the review-list template with "APP_ID" replaced by the phone
    // edition's store identifier (the tablet's on a tablet); empty while either is not set.
    static std::string reviewLink();
    // Opens the review page and marks the version rated; false (nothing opened or recorded)
    // without a review page.
    static bool clickRateApp();
};

// The rating popup's content. Its balloon closes it.
class AskReviewViewController : public UIBaseViewController {
public:
    static constexpr double kWidth = 280;
    static constexpr double kHeight = 200;

    AskReviewViewController();

    void setBalloon(std::weak_ptr<BalloonTipView> balloon) { balloon_ = std::move(balloon); }
    void loadView() override;
    void viewDidLoad() override;
    platform::Size contentSizeForViewInPopover() const override { return {kWidth, kHeight}; }

    void reviewButtonClick();
    void exitButtonClick();

    const std::shared_ptr<platform::Button>& reviewButton() const { return reviewButton_; }
    const std::shared_ptr<platform::Button>& exitButton() const { return exitButton_; }
    const std::shared_ptr<platform::TextView>& reviewTextView() const { return reviewTextView_; }

private:
    void closeBalloon();

    std::weak_ptr<BalloonTipView> balloon_;
    std::shared_ptr<platform::Button> reviewButton_;
    std::shared_ptr<platform::Button> exitButton_;
    std::shared_ptr<platform::TextView> reviewTextView_;
    std::shared_ptr<platform::ImageView> reviewBackground1_;
    std::shared_ptr<platform::ImageView> reviewBackground2_;
};

// The promotion of the other editions, presented full screen over the tab bar.
class ProposalBuyOtherDeviceViewController : public platform::ViewController,
                                             public platform::MailComposeViewControllerDelegate {
public:
    ProposalBuyOtherDeviceViewController();

    void loadView() override;
    void viewDidLoad() override;
    void reloadView();

    void getiPhoneButtonTap();
    void getiPadButtonTap();
    void getMacButtonTap();
    void skipButtonTap();

    // One edition's mail paragraph; its link is also its visible text.
    static std::string bodyiPhone();
    static std::string bodyiPad();
    static std::string bodyMac();
    void sendEmailWithName(const std::string& subject, const std::string& body);
    void mailComposeControllerDidFinishWithResult(
        platform::MailComposeViewController& controller, platform::MailComposeResult result,
        const std::optional<platform::ServiceError>& error) override;

    const std::shared_ptr<platform::Label>& getLedrixLabel() const { return getLedrixLabel_; }
    const std::shared_ptr<platform::Label>& forAllLabel() const { return forAllLabel_; }
    const std::shared_ptr<platform::ImageView>& background() const { return background_; }
    const std::shared_ptr<platform::Button>& getiPhoneButton() const { return getiPhoneButton_; }
    const std::shared_ptr<platform::Button>& getiPadButton() const { return getiPadButton_; }
    const std::shared_ptr<platform::Button>& getMacButton() const { return getMacButton_; }
    const std::shared_ptr<platform::Button>& ownButton() const { return ownButton_; }
    const std::shared_ptr<platform::Button>& skipButton() const { return skipButton_; }

private:
    std::shared_ptr<platform::Button>
    editionButton(double y, void (ProposalBuyOtherDeviceViewController::*action)());

    std::shared_ptr<platform::Label> getLedrixLabel_;
    std::shared_ptr<platform::Label> forAllLabel_;
    std::shared_ptr<platform::ImageView> background_;
    std::shared_ptr<platform::Button> getiPhoneButton_;
    std::shared_ptr<platform::Button> getiPadButton_;
    std::shared_ptr<platform::Button> getMacButton_;
    std::shared_ptr<platform::Button> ownButton_;
    std::shared_ptr<platform::Button> skipButton_;
    std::shared_ptr<platform::ImageView> iPhoneTitle_;
    std::shared_ptr<platform::ImageView> iPadTitle_;
    std::shared_ptr<platform::ImageView> macbookTitle_;
};

} // namespace ledrix
