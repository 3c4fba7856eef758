/*
 * Builds the address of the store's review page from device settings, and lays out two screens in
 * code: a small rating popup and a full-screen list of editions. Addresses come through one
 * settings lookup that turns an absent key into an empty string, which the callers test for before
 * they offer or open most links. Both screens create their views in viewDidLoad and tie buttons to
 * member functions through weak pointers, so a screen must already be owned by a shared_ptr when
 * its view loads. On the editions screen the tablet and desktop buttons lead to a mail composer,
 * whose delegate callback then decides whether the screen closes too.
 */
#include "shell/rating_screens.h"

#include "ui/balloon_tip_view.h"
#include "ui/custom_alert_view.h"
#include "ui/ui_configuration.h"

#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/services/analytics.h"
#include "platform/services/web_links.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text_view.h"

#include <charconv>
#include <cstdio>

namespace ledrix {

namespace {

// "GetLedrixMailTitle" and "GetLedrixMailBody" take the device name for both of their "%@".
std::string formatWithDeviceName(const std::string& format, const std::string& device) {
    // Each search resumes behind the last placeholder in the format, not in the result, so a
    // device name is never scanned for "%@" itself. "%@ for your %@" with "Mac" gives "Mac for
    // your Mac".
    std::string text;
    std::size_t start = 0;
    for (std::size_t found = format.find("%@"); found != std::string::npos;
         found = format.find("%@", start)) {
        text += format.substr(start, found - start) + device;
        start = found + 2;
    }
    // The tail after the last placeholder; with no placeholder at all, start is still 0 and this
    // is the whole format.
    return text + format.substr(start);
}

// Returns HTML, so whoever mails the result has to pass it on as HTML, as sendEmailWithName does.
std::string editionParagraph(const std::string& device, const char* linkKey) {
    const std::string link = ShellLinks::value(linkKey);
    return "<p>" + formatWithDeviceName(localizedString("GetLedrixMailBody"), device) +
           " </p> <a href='" + link + "'>" + link + "</a>";
}

// The two numbers are the left and top caps that keep their shape while the picture stretches. A
// picture that can't be found gives null, which the callers pass on to the image view or button.
std::shared_ptr<platform::Image> stretchedImage(const std::string& name, int left, int top) {
    const auto image = platform::Image::imageNamed(name);
    return image ? image->stretchableImage(left, top) : nullptr;
}

void setTitleForBothStates(platform::Button& button, const std::string& title) {
    button.setTitle(title, platform::ControlStateNormal);
    button.setTitle(title, platform::ControlStateHighlighted);
}

} // namespace

// --- ShellLinks ----------------------------------------------------------------------------------

std::string ShellLinks::value(const char* key) {
    // A key that was never set and a key set to an empty text look the same to the callers.
    return platform::UserDefaults::standardUserDefaults()->stringForKey(key).value_or("");
}

// --- Kudova --------------------------------------------------------------------------------------

std::string Kudova::reviewLink() {
    // This program has no list of tablet orientations, so it always takes the review list.
    const std::string linkTemplate = ShellLinks::value(ShellLinks::kReviewLinkTemplate);
    const bool tablet =
        platform::Device::currentDevice().userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
    // Both editions share one template; only the identifier put into it depends on the device.
    const std::string identifierText =
        ShellLinks::value(tablet ? ShellLinks::kTabletAppId : ShellLinks::kPhoneAppId);
    // The identifier is parsed, not pasted in as text. The whole text has to be a positive number:
    // "123abc" stops early at the "a", " 123" fails on the space, a number too large for long long
    // reports an error, and 0 or a negative one is turned down. Each of these gives an empty link.
    long long identifier = 0;
    const auto [end, error] = std::from_chars(
        identifierText.data(), identifierText.data() + identifierText.size(), identifier);
    if (linkTemplate.empty() || error != std::errc() ||
        end != identifierText.data() + identifierText.size() || identifier <= 0)
        return {};
    // Written back from the parsed value, so "00123" goes into the link as "123".
    const std::string number = std::to_string(identifier);
    std::string link = linkTemplate;
    // Replaces every occurrence; 6 is the length of "APP_ID". The search goes on behind the digits
    // just inserted, so the loop moves forward with each pass and ends.
    for (std::size_t at = link.find("APP_ID"); at != std::string::npos;
         at = link.find("APP_ID", at + number.size()))
        link.replace(at, 6, number);
    // The filled-in template must still be a web link. As every failure comes back as an empty
    // string, callers have one thing to test.
    return platform::isWebLink(link) ? link : std::string();
}

// The link is worked out before anything is stored, so without a review page the rated mark stays
// as it was.
bool Kudova::clickRateApp() {
    const std::string link = reviewLink();
    if (link.empty())
        return false;
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Stored and synchronized before the link is handed over, so the mark is already saved when
    // another program may come to the front.
    defaults->setBool(true, kRatedCurrentVersionKey);
    defaults->synchronize();
    return platform::openWebLink(link);
}

// --- AskReviewViewController ---------------------------------------------------------------------

AskReviewViewController::AskReviewViewController() : UIBaseViewController() {
    setShowTitle(false);
}

// The root has the same fixed size that contentSizeForViewInPopover reports, and the frames in
// viewDidLoad are plain numbers within it. A change of kWidth or kHeight means checking those
// frames too.
void AskReviewViewController::loadView() {
    setView(makeRootView({0, 0, kWidth, kHeight}));
}

// Subviews are added from back to front: the two backgrounds, the star, the text, then the
// buttons.
void AskReviewViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(platform::Color::clearColor());
    // The base class may have no back button to hide, hence the test; the popup is left through
    // its own two buttons.
    if (backButton())
        backButton()->setHidden(true);

    reviewBackground1_ =
        std::make_shared<platform::ImageView>(stretchedImage("backgroundReview.png", 0, 30));
    reviewBackground1_->setFrame({0, 0, kWidth, kHeight});
    root->addSubview(reviewBackground1_);
    // The same picture again at half opacity, 8 points in from the edges: it spans 8 to 272 across
    // and 8 to 124 down, behind the star and the text.
    reviewBackground2_ =
        std::make_shared<platform::ImageView>(stretchedImage("backgroundReview.png", 0, 30));
    reviewBackground2_->setFrame({8, 8, kWidth - 16, 116});
    reviewBackground2_->setAlpha(0.5);
    root->addSubview(reviewBackground2_);

    const auto star =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("star_c.png"));
    // Centred by hand: 280 / 2 - 14 = 126, so the 28-point star spans 126 to 154.
    star->setFrame({kWidth / 2 - 14, 14, 28, 28});
    root->addSubview(star);

    reviewTextView_ = std::make_shared<platform::TextView>(platform::Rect{16, 46, kWidth - 32, 72});
    reviewTextView_->setEditable(false);
    reviewTextView_->setBackgroundColor(platform::Color::clearColor());
    reviewTextView_->setFont(UIConfiguration::systemFontWithoutBold());
    reviewTextView_->setTextColor(UIConfiguration::modalDarkBraunColor());
    reviewTextView_->setTextAlignment(platform::TextAlignment::Center);
    root->addSubview(reviewTextView_);

    // The screen owns the buttons and the buttons own their actions; a strong pointer captured
    // here would close that ring and the screen would never be freed.
    const std::weak_ptr<AskReviewViewController> weakSelf =
        std::static_pointer_cast<AskReviewViewController>(shared_from_this());
    reviewButton_ = UIConfiguration::buttonWithFrame({20, 136, 150, 40}, "");
    reviewButton_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->reviewButtonClick();
        },
        platform::ControlEventTouchUpInside);
    root->addSubview(reviewButton_);
    exitButton_ = UIConfiguration::buttonWithFrame({180, 136, 80, 40}, "");
    exitButton_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->exitButtonClick();
        },
        platform::ControlEventTouchUpInside);
    root->addSubview(exitButton_);

    reviewButton_->setTitle(localizedString("KudovaRateButtonTitle"), platform::ControlStateNormal);
    exitButton_->setTitle(localizedString("KudovaLaterButtonTitle"), platform::ControlStateNormal);
    reviewTextView_->setText(localizedString("KudovText"));
    // Forces the layout now, so that the content height read next belongs to the text just set.
    reviewTextView_->layoutIfNeeded();

    // A text longer than its view grows upwards; the rate button moves down a third of that.
    const double content = reviewTextView_->contentSize().height;
    const platform::Rect frame = reviewTextView_->frame();
    if (content > frame.size.height) {
        // With a content height of 102 in the 72-point view, growth is 30: the text moves from y
        // 46 to 16 and its bottom edge stays at 118, while the rate button goes from y 136 to 146.
        const double growth = content - frame.size.height;
        reviewTextView_->setFrame(
            {frame.origin.x, frame.origin.y - growth, frame.size.width, content});
        platform::Rect button = reviewButton_->frame();
        button.origin.y += growth / 3;
        reviewButton_->setFrame(button);
    }
}

// The balloon is held weakly, since it holds this screen as its content. If it was never set or is
// already gone, nothing happens.
void AskReviewViewController::closeBalloon() {
    if (const auto balloon = balloon_.lock()) {
        balloon->setAnimatedWhenAppering(true);
        balloon->dismissModal();
    }
}

// The settings are changed before the page is opened, and are skipped when there is no settings
// handler. The popup closes whatever clickRateApp returns.
void AskReviewViewController::reviewButtonClick() {
    platform::Analytics::shared().logEvent("AskReviewRateClickiPhone");
    if (const auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
        settings->setNeedReviewAppear(false);
        settings->setRated();
    }
    Kudova::clickRateApp();
    closeBalloon();
}

// Leaves the settings alone, so closing the popup this way does not mark the program as rated.
void AskReviewViewController::exitButtonClick() {
    platform::Analytics::shared().logEvent("AskReviewExitClickDidn'tRateiPhone");
    closeBalloon();
}

// --- ProposalBuyOtherDeviceViewController --------------------------------------------------------

ProposalBuyOtherDeviceViewController::ProposalBuyOtherDeviceViewController() = default;

void ProposalBuyOtherDeviceViewController::loadView() {
    platform::ViewController::loadView();
}

// Makes a button in the screen's common style and adds it to the root view itself, so the view
// must be loaded and the order of calls is the stacking order. Only y varies; a null action gives
// a button that does nothing when tapped.
std::shared_ptr<platform::Button> ProposalBuyOtherDeviceViewController::editionButton(
    double y, void (ProposalBuyOtherDeviceViewController::*action)()) {
    auto button = std::make_shared<platform::Button>(platform::Rect{120, y, 170, 34});
    button->setBackgroundImage(stretchedImage("button.png", 15, 0), platform::ControlStateNormal);
    button->setBackgroundImage(stretchedImage("buttonHighlighted.png", 15, 0),
                               platform::ControlStateHighlighted);
    button->titleLabel()->setFont(platform::Font::boldSystemFontOfSize(14));
    button->setTitleColor(UIConfiguration::modalDarkBraunColor(), platform::ControlStateNormal);
    // The faded colour shows on ownButton_, which viewDidLoad disables.
    button->setTitleColor(UIConfiguration::modalDarkBraunColor().withAlphaComponent(0.45),
                          platform::ControlStateDisabled);
    if (action) {
        const std::weak_ptr<ProposalBuyOtherDeviceViewController> weakSelf =
            std::static_pointer_cast<ProposalBuyOtherDeviceViewController>(shared_from_this());
        button->addAction(
            [weakSelf, action](platform::Control&) {
                if (const auto screen = weakSelf.lock())
                    ((*screen).*action)();
            },
            platform::ControlEventTouchUpInside);
    }
    view()->addSubview(button);
    return button;
}

void ProposalBuyOtherDeviceViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    auto root = view();
    const double height = root->bounds().size.height;
    // Splits the screen heights into two layouts; reloadView uses the same limit of 500 for the
    // background picture, so the two must change together.
    const bool tall = height >= 500;
    // Added first so that it lies behind everything else; its picture is set later by reloadView.
    background_ = std::make_shared<platform::ImageView>(root->bounds());
    root->addSubview(background_);

    const auto gradient = platform::Image::imageNamed("textGradient.png");
    // The gradient picture serves as the text colour; without it the titles are plain white.
    const platform::Color titleColor =
        gradient ? platform::Color::pattern(gradient) : UIConfiguration::systemWhiteColor();
    getLedrixLabel_ =
        std::make_shared<platform::Label>(platform::Rect{20, tall ? 40.0 : 24.0, 280, 34});
    getLedrixLabel_->setFont(platform::Font::boldSystemFontOfSize(26));
    forAllLabel_ =
        std::make_shared<platform::Label>(platform::Rect{20, tall ? 78.0 : 58.0, 280, 40});
    forAllLabel_->setFont(platform::Font::boldSystemFontOfSize(15));
    forAllLabel_->setNumberOfLines(2);
    for (const auto& label : {getLedrixLabel_, forAllLabel_}) {
        label->setBackgroundColor(platform::Color::clearColor());
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setTextColor(titleColor);
        root->addSubview(label);
    }
    getLedrixLabel_->setText(localizedString("GetLedrixTitle"));
    forAllLabel_->setText(localizedString("GetLedrixSubTitle"));

    // One row per edition: its picture and its button; this program is the phone edition.
    const double top = tall ? 140 : 116;
    // Rows start at 140, 244 and 348 on a tall screen and at 116, 204 and 292 on a low one.
    const double step = tall ? 104 : 88;
    const char* pictures[] = {"proposalPhone.png", "proposalTablet.png", "proposalDesktop.png"};
    // Pointers to the members themselves, in the same order as the pictures, so that the loop
    // fills the fields and not copies of them.
    std::shared_ptr<platform::ImageView>* views[] = {&iPhoneTitle_, &iPadTitle_, &macbookTitle_};
    for (int row = 0; row < 3; ++row) {
        *views[row] =
            std::make_shared<platform::ImageView>(platform::Image::imageNamed(pictures[row]));
        (*views[row])->setFrame({30, top + row * step, 72, 72});
        root->addSubview(*views[row]);
    }
    // The offset of 19 centres a 34-point button beside its 72-point picture: (72 - 34) / 2 = 19.
    getiPhoneButton_ =
        editionButton(top + 19, &ProposalBuyOtherDeviceViewController::getiPhoneButtonTap);
    // Shares its place with ownButton_, which is shown instead, so only one of the two may be
    // visible.
    getiPhoneButton_->setHidden(true);
    ownButton_ = editionButton(top + 19, nullptr);
    getiPadButton_ =
        editionButton(top + step + 19, &ProposalBuyOtherDeviceViewController::getiPadButtonTap);
    getMacButton_ =
        editionButton(top + 2 * step + 19, &ProposalBuyOtherDeviceViewController::getMacButtonTap);
    skipButton_ = editionButton(height - (tall ? 70 : 56),
                                &ProposalBuyOtherDeviceViewController::skipButtonTap);
    // Replaces the frame given by editionButton with a narrower one, centred on a width of 320:
    // 110 + 100 + 110.
    skipButton_->setFrame({110, height - (tall ? 70 : 56), 100, 34});

    for (const auto& button : {getiPhoneButton_, getiPadButton_, getMacButton_})
        setTitleForBothStates(*button, localizedString("GetLedrixGetLinkTitle"));
    setTitleForBothStates(*skipButton_, localizedString("OfxSkipButtonTitle"));
    ownButton_->setEnabled(false);
    setTitleForBothStates(*ownButton_, localizedString("GetLedrixDownloadedTitle"));
    // An edition whose link is not set up is not offered.
    getiPadButton_->setHidden(ShellLinks::value(ShellLinks::kTabletEditionLink).empty());
    getMacButton_->setHidden(ShellLinks::value(ShellLinks::kDesktopEditionLink).empty());
    // The pictures copy the state of their buttons, so these lines must come after the buttons are
    // hidden or shown.
    iPadTitle_->setHidden(getiPadButton_->isHidden());
    macbookTitle_->setHidden(getMacButton_->isHidden());

    const std::weak_ptr<ProposalBuyOtherDeviceViewController> weakSelf =
        std::static_pointer_cast<ProposalBuyOtherDeviceViewController>(shared_from_this());
    // The background is set up now, by the direct call below, and again on the next turn of the
    // main queue, which catches bounds that change after viewDidLoad. The screen may be gone by
    // then, hence the weak pointer.
    platform::Queue::main().async([weakSelf] {
        if (const auto screen = weakSelf.lock())
            screen->reloadView();
    });
    reloadView();
}

// Can be called before the view is loaded: without a background there is nothing to update yet.
void ProposalBuyOtherDeviceViewController::reloadView() {
    if (!background_)
        return;
    const bool low = view()->bounds().size.height < 500;
    background_->setImage(
        stretchedImage(low ? "getLedrixBackground4.png" : "getLedrixBackground5.png", 20, 0));
    background_->setFrame(view()->bounds());
}

// Opens its link directly and closes the promotion at once, where the other two editions go
// through a mail.
void ProposalBuyOtherDeviceViewController::getiPhoneButtonTap() {
    platform::Analytics::shared().logEvent("Proposal buy version for Other Device - iPhone Tap");
    platform::openWebLink(ShellLinks::value(ShellLinks::kPhoneEditionLink));
    dismissModalViewControllerAnimated(true);
}

void ProposalBuyOtherDeviceViewController::getiPadButtonTap() {
    platform::Analytics::shared().logEvent("Proposal buy version for Other Device - iPad Tap");
    // The mail carries both editions, the tapped one first; only the subject is limited to the
    // tapped one. The promotion stays up here, until the composer reports its result.
    sendEmailWithName(formatWithDeviceName(localizedString("GetLedrixMailTitle"), "iPad"),
                      bodyiPad() + "<p>" + bodyMac());
}

void ProposalBuyOtherDeviceViewController::getMacButtonTap() {
    const std::string subject = formatWithDeviceName(localizedString("GetLedrixMailTitle"), "Mac");
    const std::string body = bodyMac() + "<p>" + bodyiPad();
    platform::Analytics::shared().logEvent("Proposal buy version for Other Device - Mac Tap");
    sendEmailWithName(subject, body);
}

void ProposalBuyOtherDeviceViewController::skipButtonTap() {
    platform::Analytics::shared().logEvent("Proposal buy version for Other Device - Skip Tap");
    dismissModalViewControllerAnimated(true);
}

std::string ProposalBuyOtherDeviceViewController::bodyiPhone() {
    return editionParagraph("iPhone", ShellLinks::kPhoneEditionLink);
}

std::string ProposalBuyOtherDeviceViewController::bodyiPad() {
    return editionParagraph("iPad", ShellLinks::kTabletEditionLink);
}

std::string ProposalBuyOtherDeviceViewController::bodyMac() {
    return editionParagraph("Mac", ShellLinks::kDesktopEditionLink);
}

void ProposalBuyOtherDeviceViewController::sendEmailWithName(const std::string& subject,
                                                             const std::string& body) {
    // Asked before a composer is made. Without a mail account the user gets an alert and the
    // promotion stays open, so the other choices remain.
    if (!platform::MailComposeViewController::canSendMail()) {
        Messager::showErrorAlertWihMessage(localizedString("EmailNotConfiguredMessage"));
        return;
    }
    auto composer = std::make_shared<platform::MailComposeViewController>();
    composer->setMailComposeDelegate(
        std::static_pointer_cast<ProposalBuyOtherDeviceViewController>(shared_from_this()));
    composer->setSubject(subject);
    // The second argument marks the body as HTML; without it the tags from editionParagraph would
    // show as text.
    composer->setMessageBody(body, true);
    presentModalViewController(composer, true);
}

void ProposalBuyOtherDeviceViewController::mailComposeControllerDidFinishWithResult(
    platform::MailComposeViewController& controller, platform::MailComposeResult result,
    const std::optional<platform::ServiceError>& error) {
    // After a failure only the composer closes, so the user is back on the promotion and can try
    // again. Any other result closes both. The error is optional, so a general message stands in
    // when there is none.
    if (result == platform::MailComposeResult::Failed) {
        Messager::showErrorAlertWihMessage(error ? error->localizedDescription
                                                 : localizedString("EmailNotConfiguredMessage"));
        controller.dismissModalViewControllerAnimated(true);
        return;
    }
    if (result == platform::MailComposeResult::Cancelled)
        platform::Analytics::shared().logEvent(
            "Proposal buy version for Other Device - cancel email");
    else if (result == platform::MailComposeResult::Sent)
        platform::Analytics::shared().logEvent(
            "Proposal buy version for Other Device - send email");
    // This screen presented the composer, so the composer goes first and without animation; the
    // promotion's own animated dismissal follows.
    controller.dismissModalViewControllerAnimated(false);
    dismissModalViewControllerAnimated(true);
}

} // namespace ledrix
