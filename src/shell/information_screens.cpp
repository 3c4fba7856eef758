/*
 * Builds the information screens: the about menu, the language list, the news of a version, the
 * first-run cloud question and a web page screen, plus the opening of the user guide. Each screen
 * creates its controls in viewDidLoad, mostly with frames laid out for a width of 320 points, and
 * hands taps to member functions through weak pointers. Link settings decide which menu rows and
 * buttons are visible. A pick in the language list switches the language from the main queue, and
 * the screens registered through relocaliseOnLanguageChange rewrite their texts when the
 * notification arrives.
 */
#include "shell/information_screens.h"

#include "shell/rating_screens.h"
#include "shell/shell_app_delegate.h"

#include "ui/app_delegate.h"
#include "ui/base_table_view.h"
#include "ui/custom_alert_view.h"
#include "ui/ui_configuration.h"

#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/operation_queue.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/services/preview_controller.h"
#include "platform/services/web_links.h"
#include "platform/services/web_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_item.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/toolbar.h"

#include <cmath>
#include <filesystem>
#include <regex>

namespace ledrix {

namespace {

constexpr const char* kCellIdentifier = "identifier";

// "%@ %@" with the program's display name and build version.
std::string programTitle() {
    const auto& bundle = platform::Bundle::mainBundle();
    return bundle.displayName() + " " + bundle.buildVersion();
}

// Runs `update` on the screen on the main operation queue whenever the language changes.
template <class Screen> void relocaliseOnLanguageChange(const std::shared_ptr<Screen>& screen) {
    const std::weak_ptr<Screen> weakScreen = screen;
    platform::NotificationCenter::defaultCenter().addObserver(
        screen, std::string(kChangeLanguageNotification), nullptr,
        [weakScreen](const platform::Notification&) {
            // The pointer is locked only when the block runs, so a screen released between the
            // notification and its turn on the queue is skipped.
            platform::OperationQueue::mainQueue().addOperationWithBlock([weakScreen] {
                if (const auto strong = weakScreen.lock())
                    strong->setLocalizedText();
            });
        });
}

// Ties a button to a member function without arguments. Screen is deduced from both the pointer
// and the member function, so the two must name the same class; that is why callers cast
// shared_from_this() first. The action holds the screen weakly, because the screen owns the button
// and a strong pointer would close a cycle.
template <class Screen>
void onTouchUpInside(platform::Button& button, const std::shared_ptr<Screen>& screen,
                     void (Screen::*action)()) {
    const std::weak_ptr<Screen> weakScreen = screen;
    button.addAction(
        [weakScreen, action](platform::Control&) {
            if (const auto strong = weakScreen.lock())
                ((*strong).*action)();
        },
        platform::ControlEventTouchUpInside);
}

// Common look of the labels on the news and first-run screens. Callers override afterwards what
// differs, such as the colour of titlesLabel_ or the line count of iCloudText_.
std::shared_ptr<platform::Label> informationLabel(const platform::Rect& frame,
                                                  const platform::Font& font) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setFont(font);
    label->setTextColor(UIConfiguration::systemWhiteColor());
    return label;
}

// Chooses the picture by view height: 480 takes the first, 568 the second. The left 20 points keep
// their width when the picture is stretched. A picture that cannot be found gives null.
std::shared_ptr<platform::Image> informationBackground(double height) {
    const auto image = platform::Image::imageNamed(height < 500 ? "getLedrixBackground4.png"
                                                                : "getLedrixBackground5.png");
    return image ? image->stretchableImage(20, 0) : nullptr;
}

// Falls back to plain white when the gradient picture is missing, so the title still has a colour
// to be drawn in.
platform::Color gradientTextColor() {
    const auto gradient = platform::Image::imageNamed("textGradient.png");
    return gradient ? platform::Color::pattern(gradient) : UIConfiguration::systemWhiteColor();
}

bool openSetting(const char* key) {
    return platform::openWebLink(ShellLinks::value(key));
}

} // namespace

// Finds the address of the guide for the current language. The localized text is either a web
// link, returned unchanged, or the name of a page in the localized bundle, returned as a file URL.
// No value means that there is no guide to open, and AboutViewController::rows() then leaves out
// the help row.
std::optional<std::string> userGuideAddress() {
    const std::string link = localizedString("HelpiPhoneLink");
    if (platform::isWebLink(link))
        return link;
    // A page of the program's own: a plain file name, never a path.
    static const std::regex kPageName(R"([A-Za-z0-9_-]+\.html?)");
    // regex_match has to cover the whole text: "guide.html" and "guide.htm" pass, while
    // "docs/guide.html" fails on the slash and "guide.v2.html" on its extra dot.
    if (!std::regex_match(link, kPageName))
        return std::nullopt;
    // The pattern allows exactly one dot, so rfind cannot miss. For "guide.html" dot is 5, which
    // splits the name into "guide" and "html".
    const std::size_t dot = link.rfind('.');
    const auto path = localizedBundle().pathForResource(link.substr(0, dot), link.substr(dot + 1));
    // With an error_code the file test answers false on a file system error instead of throwing,
    // and the guide then counts as absent.
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error))
        return std::nullopt;
    // The URL needs a full path. lexically_normal() then removes "." and ".." parts by text alone,
    // so "/app/./en/guide.html" becomes "/app/en/guide.html".
    return ShellAppDelegate::fileURLForPath(
        std::filesystem::absolute(*path, error).lexically_normal().string());
}

namespace {

// The user guide in the program's own document preview: one page, the guide itself.
class UserGuidePreview : public platform::PreviewController,
                         public platform::PreviewControllerDataSource {
public:
    explicit UserGuidePreview(std::string path) : path_(std::move(path)) {}
    int numberOfPreviewItemsInPreviewController(platform::PreviewController&) override { return 1; }
    std::optional<std::string> previewControllerPreviewItemAtIndex(platform::PreviewController&,
                                                                   int index) override {
        // Must agree with the count of one above: index 0 is the guide, and another index has no
        // item.
        return index == 0 ? std::optional<std::string>(path_) : std::nullopt;
    }

private:
    std::string path_;
};

} // namespace

// Tries the system opener first, then the built-in preview, then a message. The result is true
// when one of the first two took the guide and false when only the message was shown. Without an
// address both attempts are skipped.
bool openUserGuide(platform::ViewController& presenter) {
    const std::optional<std::string> address = userGuideAddress();
    if (address && platform::Application::sharedApplication().openURL(*address))
        return true;
    // No system opener took it: the guide that ships with the program is shown here.
    if (const auto path =
            address ? platform::PreviewController::pathOfPreviewItem(*address) : std::nullopt) {
        // The preview is its own data source, so the path lives exactly as long as the screen that
        // shows it.
        auto preview = std::make_shared<UserGuidePreview>(*path);
        preview->setDataSource(preview);
        presenter.presentModalViewController(preview, true);
        return true;
    }
    // No browser took it (a desktop without an opener): say so rather than do nothing.
    UICustomAlertView::showAlertWithMessage(localizedString("WebPageNotOpenedMessage"));
    return false;
}

// --- AboutViewController -------------------------------------------------------------------------

AboutViewController::AboutViewController() : UIBaseTableViewController(1, 0) {
    setTitleText(programTitle());
    setHidesBottomBarWhenPushed(true);
}

AboutViewController::~AboutViewController() = default;

// The single source for what a row number means. The row count, the cells and the selection each
// call it again, so a row must be translated through this list and not compared with a fixed
// number. With neither a guide nor a feedback address but with a web site, the list is OtherApps,
// Language, and row 0 is OtherApps. Language is added without a condition, so the list is not
// empty.
std::vector<AboutViewController::Row> AboutViewController::rows() const {
    std::vector<Row> shown;
    if (userGuideAddress())
        shown.push_back(Row::Help);
    if (!BaseSettingsHandler::feedoraURL().empty())
        shown.push_back(Row::Feedback);
    if (platform::isWebLink(ShellLinks::value(ShellLinks::kWebSiteLink)))
        shown.push_back(Row::OtherApps);
    shown.push_back(Row::Language);
    return shown;
}

// The button is added to the view at once; the caller keeps the returned pointer only to show or
// hide it later.
std::shared_ptr<platform::Button>
AboutViewController::addButtonWithImageName(const std::string& imageName,
                                            void (AboutViewController::*action)(),
                                            const platform::Rect& frame) {
    auto button = std::make_shared<platform::Button>(frame);
    button->setBackgroundImage(platform::Image::imageNamed(imageName),
                               platform::ControlStateNormal);
    onTouchUpInside(*button, std::static_pointer_cast<AboutViewController>(shared_from_this()),
                    action);
    view()->addSubview(button);
    return button;
}

void AboutViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto self = std::static_pointer_cast<AboutViewController>(shared_from_this());
    relocaliseOnLanguageChange(self);
    auto root = view();
    const platform::Rect bounds = root->bounds();

    // Created without a title; setLocalizedText fills it in, at the end of loading and again after
    // a language change.
    whatsNewButton_ = UIConfiguration::buttonIPadWithFrame({230, 12, 80, 24}, "");
    onTouchUpInside(*whatsNewButton_, self, &AboutViewController::whatsNewTap);
    root->addSubview(whatsNewButton_);

    appIcon_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("about_logo.png"));
    root->addSubview(appIcon_);
    tableView()->setScrollEnabled(false);

    // The picture buttons: each shows only while its address is set.
    const double y = bounds.size.height - 107;
    pictureButtons_ = {
        addButtonWithImageName("twitter_c.png", &AboutViewController::twitterClick,
                               {17, y, 56, 56}),
        addButtonWithImageName("star_c.png", &AboutViewController::rateClick, {132, y, 56, 56}),
        addButtonWithImageName("facebook_c.png", &AboutViewController::facebookClick,
                               {247, y, 56, 56})};
    // A button without an address is hidden rather than left out, so the others keep their places.
    // This is decided once, on loading, whereas the table rows are worked out again at each
    // reload.
    pictureButtons_[0]->setHidden(
        !platform::isWebLink(ShellLinks::value(ShellLinks::kSocialPageLink1)));
    pictureButtons_[1]->setHidden(Kudova::reviewLink().empty());
    pictureButtons_[2]->setHidden(
        !platform::isWebLink(ShellLinks::value(ShellLinks::kSocialPageLink2)));

    copyright_ =
        std::make_shared<platform::Label>(platform::Rect{10, bounds.size.height - 26, 300, 15});
    copyright_->setBackgroundColor(platform::Color::clearColor());
    copyright_->setFont(UIConfiguration::systemCopyrightFont());
    copyright_->setTextAlignment(platform::TextAlignment::Center);
    copyright_->setTextColor(UIConfiguration::systemWhiteColor());
    root->addSubview(copyright_);

    // These two come last: each returns early until the controls it checks for exist.
    setLocalizedText();
    refreshGui();
}

// Lays out again on each appearance, as the bounds may differ from those at loading. refreshGui
// also reloads the table, which picks up links that were set or removed meanwhile.
void AboutViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    refreshGui();
}

void AboutViewController::setLocalizedText() {
    if (!isViewLoaded() || !copyright_)
        return;
    setTitleText(programTitle());
    copyright_->setText(localizedString("CopyrightText"));
    whatsNewButton_->setTitle(localizedString("WhatsNewButtonTitle"), platform::ControlStateNormal);
    tableView()->reloadData();
    showBackButton(true);
}

// Places the icon and puts the table right below it. At 320 by 480 the icon has side 120 at x 100,
// y 52, and the table starts at 176. At 320 by 568 the side is 140 at x 90, y 60, and the table
// starts at 210. A height of exactly 480 counts as the small layout.
void AboutViewController::refreshGui() {
    if (!isViewLoaded() || !appIcon_)
        return;
    const platform::Rect bounds = view()->bounds();
    const bool taller = bounds.size.height > 480;
    const double side = taller ? 140 : 120;
    const double gap = taller ? 10 : 4;
    // Rounded before halving, so x falls on a whole or a half point: a width of 321 with side 120
    // gives 100.5.
    const double x = std::round(bounds.size.width - side) * 0.5;
    const double y = taller ? 40 + 2 * gap : 40 + 3 * gap;
    appIcon_->setFrame({x, y, side, side});
    tableView()->setFrame({10, y + side + gap, 300, 300});
    tableView()->reloadData();
}

int AboutViewController::tableViewNumberOfRowsInSection(platform::TableView&, int) {
    return static_cast<int>(rows().size());
}

std::shared_ptr<platform::TableViewCell>
AboutViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                    const platform::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>(platform::TableViewCellStyle::Default,
                                                     kCellIdentifier);
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    // Indexed by the value of Row, not by the table row, so the order here has to follow the
    // enumeration. When the help row is missing, table row 0 still gets the title of the entry
    // that really stands there.
    static const char* const kTitles[] = {"HelpGuideButtonTitle", "FeedoraButtonTitle",
                                          "OtherAppsTitleiPhone", "LanguageChangeTitle"};
    const auto shown = rows();
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < shown.size())
        cell->textLabel()->setText(
            localizedString(kTitles[static_cast<int>(shown[static_cast<std::size_t>(path.row)])]));
    // The text colour is set after customizeCell so that this value is the one that stays.
    customizeCell(*cell, path);
    cell->textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
    return cell;
}

void AboutViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                           const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // The list is worked out again and may be shorter than when the table was drawn, hence the
    // range check before indexing.
    const auto shown = rows();
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= shown.size())
        return;
    switch (shown[static_cast<std::size_t>(path.row)]) {
    case Row::Help:
        helpClick();
        break;
    case Row::Feedback:
        feedoraClick();
        break;
    case Row::OtherApps:
        appsClick();
        break;
    case Row::Language:
        languageClick();
        break;
    }
}

void AboutViewController::helpClick() {
    // The result can be dropped, because openUserGuide shows its own message when nothing opened
    // the guide.
    openUserGuide(*this);
}

void AboutViewController::feedoraClick() {
    BaseSettingsHandler::feedoraShowFromAbout(this);
}

void AboutViewController::appsClick() {
    openSetting(ShellLinks::kWebSiteLink);
}

void AboutViewController::languageClick() {
    if (const auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<LanguageViewController>(), true);
}

void AboutViewController::twitterClick() {
    openSetting(ShellLinks::kSocialPageLink1);
}

void AboutViewController::rateClick() {
    Kudova::clickRateApp();
}

void AboutViewController::facebookClick() {
    openSetting(ShellLinks::kSocialPageLink2);
}

void AboutViewController::whatsNewTap() {
    if (const auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<WhatsNewViewController>(), true);
}

// --- LanguageViewController ----------------------------------------------------------------------

LanguageViewController::LanguageViewController()
    : UIBaseTableViewController(1, 0), languageArray_(allLocalizedArray()),
      currentLanguageKey_(currentLanguage()) {
    setTitleText(localizedString("LanguageTitle"));
    setHidesBottomBarWhenPushed(true);
}

LanguageViewController::~LanguageViewController() = default;

void LanguageViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    relocaliseOnLanguageChange(
        std::static_pointer_cast<LanguageViewController>(shared_from_this()));
}

// Can run twice for one pick, once from the block queued by the selection and once from the
// notification, so it only rewrites what is there. The language names come from languageArray_,
// filled in the constructor; what changes here is the title, the section header and the contact
// row.
void LanguageViewController::setLocalizedText() {
    if (!isViewLoaded())
        return;
    tableView()->reloadData();
    setTitleText(localizedString("LanguageTitle"));
    showBackButton(true);
}

// Section 0 is the offer to help with the translation, present only with a feedback address.
// Section 1 holds the languages. The section itself remains when it is empty, so the languages
// keep the number 1 that the header and the row reload rely on.
int LanguageViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    if (section == 0)
        return BaseSettingsHandler::feedoraURL().empty() ? 0 : 1;
    return static_cast<int>(languageArray_.size());
}

std::shared_ptr<platform::View>
LanguageViewController::tableViewViewForHeaderInSection(platform::TableView& table, int section) {
    if (section != 1)
        return nullptr;
    return UIConfiguration::tableViewSectionViewWithText(
        localizedString("LanguageChangeTitle"), tableViewStyle(), table.bounds().size.width);
}

std::shared_ptr<platform::TableViewCell>
LanguageViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                       const platform::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>(platform::TableViewCellStyle::Default,
                                                     kCellIdentifier);
    // A reused cell may still carry the checkmark of the row it showed before, so the mark is
    // cleared first and set again only for the current language.
    cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
    if (path.section == 0) {
        cell->textLabel()->setText(localizedString("ContactImproveLocalizationTitle"));
    } else if (path.row >= 0 && static_cast<std::size_t>(path.row) < languageArray_.size()) {
        const auto& language = languageArray_[static_cast<std::size_t>(path.row)];
        cell->textLabel()->setText(language.name);
        if (language.key == currentLanguageKey_)
            cell->setAccessoryType(platform::TableViewCellAccessoryType::Checkmark);
    }
    customizeCell(*cell, path);
    return cell;
}

// Handles a tap in two stages: the checkmark moves at once, and the language itself is switched
// afterwards from the main queue.
void LanguageViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.section == 0) {
        BaseSettingsHandler::contactImproveLocalization(this);
        return;
    }
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= languageArray_.size())
        return;
    const std::string now = currentLanguage();
    // Starts as the tapped row, which stands for "no other row to redraw" if the current language
    // is not in the list. With the language at row 2, a tap on row 5 redraws rows 5 and 2; a tap
    // on row 2 redraws nothing, though the language is still set again.
    int previousRow = path.row;
    for (std::size_t row = 0; row < languageArray_.size(); ++row)
        if (languageArray_[row].key == now)
            previousRow = static_cast<int>(row);
    const std::string code = languageArray_[static_cast<std::size_t>(path.row)].key;
    // Has to change before the reload below, because the cells compare their key with this field
    // and not with currentLanguage(), which still gives the old language at this point.
    currentLanguageKey_ = code;
    if (previousRow != path.row)
        table.reloadRowsAtIndexPaths({path, platform::IndexPath{previousRow, 1}},
                                     platform::TableViewRowAnimation::Fade);
    const std::weak_ptr<LanguageViewController> weakSelf =
        std::static_pointer_cast<LanguageViewController>(shared_from_this());
    // The key is captured by value, as the block runs after this method has ended. The language is
    // switched even if the screen has been closed by then; only the redraw needs the screen.
    platform::Queue::main().async([weakSelf, code] {
        setLanguage(code);
        if (const auto screen = weakSelf.lock())
            screen->setLocalizedText();
    });
}

// --- WhatsNewViewController ----------------------------------------------------------------------

WhatsNewViewController::WhatsNewViewController() : UIBaseViewController() {
    setShowTitle(false);
    setHidesBottomBarWhenPushed(true);
    setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
}

std::string WhatsNewViewController::whatsNewText() {
    // The text has a table of its own ("WhatsNew.strings"), not the program's texts.
    static const std::string kWhatsNewKeyAndTable = "WhatsNew";
    // One constant serves as both the key and the table name. The text comes from the localized
    // bundle, so it follows the chosen language.
    return localizedBundle().localizedString(kWhatsNewKeyAndTable, kWhatsNewKeyAndTable);
}

void WhatsNewViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    // The screen brings its own close button, so the back button of the base class is hidden.
    if (backButton())
        backButton()->setHidden(true);
    const auto self = std::static_pointer_cast<WhatsNewViewController>(shared_from_this());
    auto root = view();
    const platform::Rect bounds = root->bounds();
    const double height = bounds.size.height;
    // Read once, on loading: it decides the place, title and font of the close button. The screen
    // must therefore be in its navigation stack before its view is first asked for, or it gets the
    // look of a modal screen.
    const bool inStack = navigationController() != nullptr;
    const auto& bundle = platform::Bundle::mainBundle();

    // Added first so that it lies beneath the labels and buttons that follow.
    background_ = std::make_shared<platform::ImageView>(informationBackground(height));
    background_->setFrame(bounds);
    root->addSubview(background_);

    const std::string title = programTitle();
    titleLabels_ = {informationLabel({60, 10, 200, 26}, platform::Font::boldSystemFontOfSize(18))};
    appNameLabel_ = informationLabel({20, 50, 280, 24}, platform::Font::boldSystemFontOfSize(18));
    appVersionLabel_ = informationLabel({20, 74, 280, 20}, UIConfiguration::systemFont());
    whatsNewLabel_ = informationLabel({20, 102, 280, 24}, platform::Font::boldSystemFontOfSize(18));
    // The text takes what the fixed parts leave. With a height of 480 it is 230 high and ends at
    // 360, the line about liking the update runs from 368 to 390, and the rate button from 416 to
    // 452. A change to one of these offsets has to be weighed against the others.
    textView_ =
        std::make_shared<platform::TextView>(platform::Rect{20, 130, 280, height - 130 - 120});
    textView_->setEditable(false);
    textView_->setBackgroundColor(platform::Color::clearColor());
    textView_->setFont(UIConfiguration::systemFont());
    textView_->setTextColor(UIConfiguration::systemWhiteColor());
    // Taken from the text view rather than named again, so a new font for the news text carries
    // over to the version line.
    appVersionLabel_->setFont(textView_->font());
    likeUsLabel_ =
        informationLabel({20, height - 112, 280, 22}, platform::Font::boldSystemFontOfSize(16));
    for (const auto& label : titleLabels_)
        root->addSubview(label);
    for (const auto& view : std::vector<std::shared_ptr<platform::View>>{
             appNameLabel_, appVersionLabel_, whatsNewLabel_, textView_, likeUsLabel_})
        root->addSubview(view);

    rateButton_ = UIConfiguration::buttonWithFrame({70, height - 64, 180, 36}, "");
    onTouchUpInside(*rateButton_, self, &WhatsNewViewController::rateButtonClick);
    root->addSubview(rateButton_);
    // On the left, as a back button, when pushed; on the right, as a close button, when modal.
    // There it ends at 310, which leaves the same 10 points at the edge.
    closeButotn_ = inStack ? UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24}, "")
                           : UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24}, "");
    onTouchUpInside(*closeButotn_, self, &WhatsNewViewController::closeButtonClick);
    root->addSubview(closeButotn_);

    // The texts are filled in once: this screen does not register with relocaliseOnLanguageChange,
    // so they stay in the language it was loaded with.
    appNameLabel_->setText(bundle.displayName());
    appVersionLabel_->setText(localizedString("VersionTitle") + ": " + bundle.buildVersion());
    for (const auto& label : titleLabels_)
        label->setText(title);
    whatsNewLabel_->setText(localizedString("WhatsNewVersionTitle") + " " + bundle.buildVersion() +
                            ":");
    textView_->setText(whatsNewText());
    likeUsLabel_->setText(localizedString("LikeUpdateTitle"));
    closeButotn_->setTitle(localizedString(inStack ? "BackButtonTitle" : "CloseButtonTitle"),
                           platform::ControlStateNormal);
    if (inStack)
        closeButotn_->titleLabel()->setFont(platform::Font::boldSystemFontOfSize(12));
    rateButton_->setTitle(localizedString("KudovaRateButtonTitle"), platform::ControlStateNormal);
    // Without a review page there is nothing to rate.
    const bool canRate = !Kudova::reviewLink().empty();
    rateButton_->setHidden(!canRate);
    likeUsLabel_->setHidden(!canRate);
}

void WhatsNewViewController::rateButtonClick() {
    Kudova::clickRateApp();
}

// Asks for the navigation controller at the moment of the tap: a pushed screen is popped, another
// one is dismissed.
void WhatsNewViewController::closeButtonClick() {
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    else
        dismissModalViewControllerAnimated(true);
}

// --- FirstRunViewController ----------------------------------------------------------------------

FirstRunViewController::FirstRunViewController() : UIBaseViewController() {
    setShowTitle(false);
}

void FirstRunViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    if (backButton())
        backButton()->setHidden(true);
    const auto self = std::static_pointer_cast<FirstRunViewController>(shared_from_this());
    auto root = view();
    const double height = root->bounds().size.height;
    const auto background = std::make_shared<platform::ImageView>(informationBackground(height));
    background->setFrame(root->bounds());
    root->addSubview(background);

    // The title, logo and text hang from top, the buttons from the bottom edge. With a height of
    // 480 top is 40: title 40 to 100, logo 116 to 200, text 216 to 336, buttons 416 to 456. With
    // 568 top is 70 and the buttons start at 504.
    const double top = height > 480 ? 70 : 40;
    titlesLabel_ = informationLabel({20, top, 280, 60}, platform::Font::boldSystemFontOfSize(24));
    titlesLabel_->setNumberOfLines(2);
    logoiCloud_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("logoiCloud.png"));
    logoiCloud_->setFrame({100, top + 76, 120, 84});
    iCloudText_ =
        informationLabel({20, top + 176, 280, 120}, UIConfiguration::systemFontWithoutBold());
    // Zero lifts the limit on lines, so the text wraps as far as its frame allows.
    iCloudText_->setNumberOfLines(0);
    laterButton_ = UIConfiguration::buttonWithFrame({20, height - 64, 130, 40}, "");
    useCloudButton_ = UIConfiguration::buttonWithFrame({170, height - 64, 130, 40}, "");
    onTouchUpInside(*laterButton_, self, &FirstRunViewController::laterTap);
    onTouchUpInside(*useCloudButton_, self, &FirstRunViewController::cloudTap);
    for (const auto& view : std::vector<std::shared_ptr<platform::View>>{
             titlesLabel_, logoiCloud_, iCloudText_, laterButton_, useCloudButton_})
        root->addSubview(view);

    titlesLabel_->setTextColor(gradientTextColor());
    titlesLabel_->setText(localizedString("iCloudForLedrixTitle"));
    iCloudText_->setText(localizedString("iCloudFirstRunText"));
    for (const unsigned state : {platform::ControlStateNormal, platform::ControlStateHighlighted}) {
        laterButton_->setTitle(localizedString("KudovaLaterButtonTitle"), state);
        useCloudButton_->setTitle(localizedString("UseiCloudTitle"), state);
    }
    const std::weak_ptr<FirstRunViewController> weakSelf = self;
    // Queued so that the width is read after viewDidLoad has returned, when the view may have been
    // given its final size.
    platform::Queue::main().async([weakSelf] {
        if (const auto screen = weakSelf.lock())
            screen->setiCloudLogoImage();
    });
}

// Moves the two buttons only, whatever the name suggests: they are spread with equal gaps to the
// left, between and to the right. Width 320 with 130-point buttons gives a gap of 20 and positions
// 20 and 170, the same as the first frames. Width 375 gives 38, 206 and a remainder of 39 on the
// right, as the gap is rounded down. The width of laterButton_ is used for both, so the two must
// stay equally wide.
void FirstRunViewController::setiCloudLogoImage() {
    if (!laterButton_)
        return;
    const double width = std::floor(view()->bounds().size.width);
    platform::Rect later = laterButton_->frame();
    const double gap = std::floor((width - 2 * later.size.width) / 3);
    later.origin.x = gap;
    laterButton_->setFrame(later);
    platform::Rect cloud = useCloudButton_->frame();
    cloud.origin.x = later.origin.x + later.size.width + gap;
    useCloudButton_->setFrame(cloud);
}

// The choice is saved before the store is started, so it is already on when startiCloud() runs,
// and it is kept even if there is no delegate or store to start yet.
void FirstRunViewController::cloudTap() {
    BaseSettingsHandler::setUseiCloudFromUserDefaults(true);
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        if (const auto& store = app->dataProvider())
            store->startiCloud();
    laterTap();
}

// Closes the screen without writing the setting. cloudTap ends here too, so what is added here
// happens for both answers.
void FirstRunViewController::laterTap() {
    dismissModalViewControllerAnimated(true);
}

// --- WebBrowserViewController --------------------------------------------------------------------

WebBrowserViewController::WebBrowserViewController() : UIBaseViewController() {
    setTitleText(localizedString("HelpButtonTitle"));
    setTabBarItem(std::make_shared<platform::TabBarItem>(localizedString("HelpButtonTitle"),
                                                         platform::Image::imageNamed("11.png"), 0));
    setHidesBottomBarWhenPushed(true);
}

void WebBrowserViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    const std::weak_ptr<WebBrowserViewController> weakSelf =
        std::static_pointer_cast<WebBrowserViewController>(shared_from_this());
    // Turns a member function into a toolbar callback. The returned lambda holds its own copies of
    // the weak pointer and the action, because item itself is gone once viewDidLoad ends.
    const auto item = [weakSelf](void (WebBrowserViewController::*action)()) {
        return [weakSelf, action](platform::BarButtonItem&) {
            if (const auto screen = weakSelf.lock())
                ((*screen).*action)();
        };
    };
    toolBar_ = std::make_shared<platform::Toolbar>(platform::Rect{0, 0, 320, 44});
    closeButton_ = std::make_shared<platform::BarButtonItem>(
        localizedString("CloseButtonTitle"), platform::BarButtonItemStyle::Bordered,
        item(&WebBrowserViewController::closeButtonClick));
    // Has no action: it serves as the title inside the toolbar.
    textButton_ =
        std::make_shared<platform::BarButtonItem>(titleText(), platform::BarButtonItemStyle::Plain);
    actionButton_ = std::make_shared<platform::BarButtonItem>(
        platform::BarButtonSystemItem::Action, item(&WebBrowserViewController::actionButtonClick));
    theBackButton_ = std::make_shared<platform::BarButtonItem>(
        platform::Image::imageNamed("arrowLeft.png"), platform::BarButtonItemStyle::Bordered,
        item(&WebBrowserViewController::backButtonClick));
    forwardButton_ = std::make_shared<platform::BarButtonItem>(
        platform::Image::imageNamed("arrowRight.png"), platform::BarButtonItemStyle::Bordered,
        item(&WebBrowserViewController::forwardButtonClick));
    theBackButton_->setEnabled(false);
    forwardButton_->setEnabled(false);
    // Makes a new spacer on each call, since the toolbar needs two separate ones. They share the
    // free width and so keep the title between the close button and the group on the right.
    const auto flexible = [] {
        return std::make_shared<platform::BarButtonItem>(
            platform::BarButtonSystemItem::FlexibleSpace);
    };
    toolBar_->setItems({closeButton_, flexible(), textButton_, flexible(), actionButton_,
                        theBackButton_, forwardButton_});
    auto root = view();
    root->addSubview(toolBar_);
    const double barHeight = toolBar_->frame().size.height;
    // Fills the height under the toolbar: a 480-point view with a 44-point bar leaves 436.
    webView_ = std::make_shared<platform::WebView>(
        platform::Rect{0, barHeight, 320, root->bounds().size.height - barHeight});
    root->addSubview(webView_);
    // Comes last because loadPage uses the web view and both arrow buttons without testing them.
    loadPage(url_);
}

// The activity indicator is on only while loadRequest runs. Needs the controls from viewDidLoad.
void WebBrowserViewController::loadPage(const std::string& address) {
    auto& application = platform::Application::sharedApplication();
    application.setNetworkActivityIndicatorVisible(true);
    const bool opened = webView_->loadRequest(address);
    application.setNetworkActivityIndicatorVisible(false);
    // The page lives in the desktop's browser, which keeps its own history.
    theBackButton_->setEnabled(false);
    forwardButton_->setEnabled(false);
    // An empty address brings no message, as no page was asked for.
    if (!opened && !address.empty())
        UICustomAlertView::showAlertWithMessage(localizedString("WebPageNotOpenedMessage"));
}

void WebBrowserViewController::closeButtonClick() {
    platform::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    // The modal_ flag decides how to close, not the presence of a navigation controller. A screen
    // that is neither modal nor in a stack stays where it is.
    if (modal_) {
        dismissModalViewControllerAnimated(true);
    } else if (const auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// This and the next method only give the arrow buttons an action to name; the buttons are disabled
// in viewDidLoad and again after each load, so a tap does not get here.
void WebBrowserViewController::backButtonClick() {}

void WebBrowserViewController::forwardButtonClick() {}

// Passes on the address opened last, and falls back to url_ before the web view exists or while it
// has opened nothing.
void WebBrowserViewController::actionButtonClick() {
    const std::string& current = webView_ ? webView_->lastOpenedAddress() : url_;
    platform::openWebLink(current.empty() ? url_ : current);
}

} // namespace ledrix
