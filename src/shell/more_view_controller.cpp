/*
 * Builds a column of five picture buttons that each log an analytics event and then push a screen
 * or open the user guide. viewDidLoad creates buttons and labels, and setLocalizedText fills in
 * their texts, both at load and after a "changeLanguage" notification. Two further entry points,
 * for a synchronisation and for an imported file, bring a screen up first and call it after a
 * delay through a weak pointer. The table cell at the end works apart from the controller and
 * places its icon, title and detail text by hand.
 */
#include "shell/more_view_controller.h"

#include "shell/information_screens.h"
#include "shell/shell_screens.h"

#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "store/text_lookup.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/operation_queue.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/services/analytics.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_item.h"

#include <algorithm>

namespace ledrix {
namespace {

// With these values the entries start at 62, 128, 194, 260 and 326, and the last one ends at 382.
constexpr double kEntryX = 17;
constexpr double kEntryTop = 62;
constexpr double kEntryWidth = 286;
constexpr double kEntryHeight = 56;
constexpr double kEntryGap = 10;
constexpr double kRunSyncDelay = 0.1;
constexpr double kShowFileDelay = 1.0;

// Pairs a picture with the member function its button calls, so one loop can build all the
// entries.
struct MoreEntry {
    const char* icon;
    void (UIMoreViewController::*action)();
};

const platform::Color& moreEntryTextColor() {
    static const platform::Color color = platform::Color::rgba(0.408, 0.396, 0.196, 1);
    return color;
}

} // namespace

// The title and tab item get their texts here because setLocalizedText returns early until the
// view is loaded, and a tab needs its text before that.
UIMoreViewController::UIMoreViewController() : UIBaseViewController(WithBackground{}) {
    setTitleText(localizedString("AdditionalPageTitle"));
    setTabBarItem(std::make_shared<platform::TabBarItem>(
        localizedString("AdditionalPageTitle"), platform::Image::imageNamed("tools.png"), 0));
}

UIMoreViewController::~UIMoreViewController() {
    // Takes the raw pointer, since shared_from_this throws once the last owner has let go.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void UIMoreViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    // The callbacks below hold the screen weakly. The view owns the buttons and the screen owns
    // the view, so a strong capture in a button's action would form a cycle and keep the screen
    // alive. shared_from_this also needs an owning shared_ptr, which is why this is not done in
    // the constructor.
    const std::weak_ptr<UIMoreViewController> weakSelf =
        std::static_pointer_cast<UIMoreViewController>(shared_from_this());
    platform::NotificationCenter::defaultCenter().addObserver(
        std::static_pointer_cast<UIMoreViewController>(shared_from_this()), "changeLanguage",
        nullptr, [weakSelf](const platform::Notification&) {
            // Moves the update to the main queue, where views may be touched. The block may run
            // after the screen has gone, so the pointer is locked inside it.
            platform::OperationQueue::mainQueue().addOperationWithBlock([weakSelf] {
                if (const auto screen = weakSelf.lock())
                    screen->setLocalizedText();
            });
        });

    // The order here is the order on screen, and the label assignments after the loop rely on it:
    // moving an entry means changing those indexes too.
    const MoreEntry entries[] = {
        {"morePin.png", &UIMoreViewController::PINButtonClick},
        {"moreExport.png", &UIMoreViewController::exportButtonClick},
        {"moreImport.png", &UIMoreViewController::importButtonClick},
        {"moreHelp.png", &UIMoreViewController::helpButtonClick},
        {"moreAbout.png", &UIMoreViewController::aboutButtonClick},
    };
    std::vector<std::shared_ptr<platform::Label>> labels;
    // Drops buttons from an earlier load, so a second load of the view does not leave them in the
    // list.
    buttons_.clear();
    double y = kEntryTop;
    for (const auto& entry : entries) {
        auto button = std::make_shared<platform::Button>(
            platform::Rect{kEntryX, y, kEntryWidth, kEntryHeight});
        auto back = platform::Image::imageNamed("cellBackOne.png");
        auto pressed = platform::Image::imageNamed("cellBackOneHighlighted.png");
        if (back)
            button->setBackgroundImage(back->stretchableImage(12, 12),
                                       platform::ControlStateNormal);
        if (pressed)
            button->setBackgroundImage(pressed->stretchableImage(12, 12),
                                       platform::ControlStateHighlighted);
        auto icon = std::make_shared<platform::ImageView>(platform::Image::imageNamed(entry.icon));
        icon->setFrame({12, (kEntryHeight - 36) / 2, 36, 36});
        // Touches pass through the icon, and likewise the label, to the button beneath; otherwise
        // a tap on them might not fire its action.
        icon->setUserInteractionEnabled(false);
        button->addSubview(icon);
        // The text starts at 60, which is the icon's 12 + 36 plus a gap of 12. Its width is 286 -
        // 72 = 214, so it ends at 274 and leaves 12 free on the right.
        auto label = std::make_shared<platform::Label>(
            platform::Rect{60, 0, kEntryWidth - 72, kEntryHeight});
        label->setBackgroundColor(platform::Color::clearColor());
        label->setFont(platform::Font::boldSystemFontOfSize(17));
        label->setTextColor(moreEntryTextColor());
        label->setUserInteractionEnabled(false);
        button->addSubview(label);
        // Copied out so the lambda holds the member pointer by value; the entries array is gone
        // when viewDidLoad returns, long before a tap.
        const auto action = entry.action;
        button->addAction(
            [weakSelf, action](platform::Control&) {
                if (const auto screen = weakSelf.lock())
                    ((*screen).*action)();
            },
            platform::ControlEventTouchUpInside);
        view()->addSubview(button);
        buttons_.push_back(button);
        labels.push_back(label);
        y += kEntryHeight + kEntryGap;
    }
    // Indexes follow the entries array: profile, export, import, help, about.
    pinTitleLabel_ = labels[0];
    exportTitleLabel_ = labels[1];
    importTitleLabel_ = labels[2];
    helpTitleLabel_ = labels[3];
    aboutTitleLabel_ = labels[4];
    setLocalizedText();
}

void UIMoreViewController::setLocalizedText() {
    // The five labels are assigned together just before the first call, so testing one of them
    // covers all.
    if (!isViewLoaded() || !pinTitleLabel_)
        return;
    pinTitleLabel_->setText(localizedString("AccountTitle"));
    exportTitleLabel_->setText(localizedString("ExportPageTitle"));
    importTitleLabel_->setText(localizedString("OfxTitle"));
    helpTitleLabel_->setText(localizedString("HelpButtonTitle"));
    aboutTitleLabel_->setText(localizedString("AboutButtonTitle"));
    const std::string title = localizedString("AdditionalPageTitle");
    tabBarItem()->setTitle(title);
    // Inside a navigation controller, the tab bar shows that controller's item rather than this
    // screen's, so both get the new title.
    if (const auto navigation = navigationController())
        navigation->tabBarItem()->setTitle(title);
    setTitleText(title);
}

// Without a navigation controller the screen is dropped and nothing happens; the button handlers
// rely on this and do no check of their own.
void UIMoreViewController::pushScreen(const std::shared_ptr<platform::ViewController>& screen) {
    if (const auto navigation = navigationController())
        navigation->pushViewController(screen, true);
}

void UIMoreViewController::PINButtonClick() {
    platform::Analytics::shared().logEvent("ToolsProfileTap");
    pushScreen(shellScreens().profile());
}

void UIMoreViewController::exportButtonClick() {
    platform::Analytics::shared().logEvent("ToolsExportTap");
    pushScreen(shellScreens().exportList());
}

void UIMoreViewController::importButtonClick() {
    platform::Analytics::shared().logEvent("ToolsImportTap");
    pushScreen(shellScreens().ofxMain());
}

void UIMoreViewController::helpButtonClick() {
    platform::Analytics::shared().logEvent("ToolsHelpTap");
    // The result is ignored because openUserGuide shows its own alert when it fails.
    openUserGuide(*this);
}

void UIMoreViewController::aboutButtonClick() {
    platform::Analytics::shared().logEvent("ToolsAboutTap");
    pushScreen(shellScreens().about());
}

// Opens the same screen as PINButtonClick but logs no event, then starts the synchronisation after
// kRunSyncDelay, once the push has had time to begin.
void UIMoreViewController::PINButtonClickAndRunSync() {
    const auto screen = shellScreens().profile();
    pushScreen(screen);
    const std::weak_ptr<platform::ViewController> weakScreen = screen;
    platform::Queue::main().after(kRunSyncDelay, [weakScreen] {
        // The cast gives null both when the screen was closed during the delay and when it is not
        // a ProfileScreen, so one test covers both.
        const auto profile = std::dynamic_pointer_cast<ProfileScreen>(weakScreen.lock());
        if (profile)
            profile->runBluetootchSync();
    });
}

// Brings the import screen up, or reuses it when it is already on top, and passes it the file
// after kShowFileDelay. Without a navigation controller the request is ignored.
void UIMoreViewController::showImportedOfxFile(const std::string& fileName) {
    const auto navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    std::shared_ptr<platform::ViewController> importScreen;
    // Index 0 is the root screen. A stack of root and import screen reuses the import screen; root
    // and another screen, or something pushed above the import screen, returns and leaves the user
    // where they are. With only the root, a new import screen is pushed.
    if (stack.size() > 1) {
        if (!std::dynamic_pointer_cast<StatementImportScreen>(stack[1]) || stack.back() != stack[1])
            return;
        importScreen = stack[1];
    } else {
        importScreen = shellScreens().ofxMain();
        navigation->pushViewController(importScreen, true);
    }
    const std::weak_ptr<platform::ViewController> weakImport = importScreen;
    // The file name is captured by value, because the caller's string may no longer exist when the
    // block runs.
    platform::Queue::main().after(kShowFileDelay, [weakImport, fileName] {
        if (const auto screen = std::dynamic_pointer_cast<StatementImportScreen>(weakImport.lock()))
            screen->showThisFile(fileName);
    });
}

// --- MoreViewControllerTableViewCell -------------------------------------------------------------

MoreViewControllerTableViewCell::MoreViewControllerTableViewCell(std::string reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    auto background = std::make_shared<platform::View>(bounds());
    background->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                                    platform::ViewAutoresizingFlexibleHeight);
    setBackgroundView(background);
    auto line = platform::Image::imageNamed("linia.png");
    lineImageView_ = std::make_shared<platform::ImageView>(line);
    lineImageView_->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth);
    background->addSubview(lineImageView_);
    // Created with an empty frame; layoutSubviews gives it its place, as it does for the title and
    // the line.
    imageButton_ = std::make_shared<UIImageButton>(platform::Rect{});
    imageButton_->setShowBackground(false);
    imageButton_->setUserInteractionEnabled(false);
    contentView()->addSubview(imageButton_);
    titleLabel_ = std::make_shared<platform::Label>();
    titleLabel_->setBackgroundColor(platform::Color::clearColor());
    titleLabel_->setFont(platform::Font::boldSystemFontOfSize(16));
    titleLabel_->setTextColor(platform::Color::rgba(0.969, 0.922, 0.804, 1));
    contentView()->addSubview(titleLabel_);
}

void MoreViewControllerTableViewCell::setImage(std::shared_ptr<const platform::Image> image) {
    image_ = std::move(image);
    imageButton_->setImage(image_);
    // The title's left edge depends on whether there is an image, so a change of image needs a new
    // layout.
    setNeedsLayout();
}

void MoreViewControllerTableViewCell::setTitle(std::string title) {
    title_ = std::move(title);
    titleLabel_->setText(title_);
}

void MoreViewControllerTableViewCell::layoutSubviews() {
    // The base layout goes first: the code below reads the content view's size and then overrides
    // the detail label's frame.
    platform::TableViewCell::layoutSubviews();
    const platform::Rect cell = bounds();
    lineImageView_->setFrame({0, cell.size.height - 1, cell.size.width, 1});
    const double w = contentView()->bounds().size.width;
    const double h = contentView()->bounds().size.height;
    // Without an image the title starts at 5. With one it starts at 40, after a margin of 5, the
    // 30 wide picture and a gap of 5.
    double x = 5;
    imageButton_->setHidden(!image_);
    if (image_) {
        imageButton_->setFrame({5, (h - 30) / 2, 30, 30});
        x = 40;
    }
    // The title ends 10 short of the right edge: in a content width of 320 with an image, it runs
    // from 40 for 270, to 310.
    titleLabel_->setFrame({x, (h - 25) / 2, w - (x + 10), 25});
    const auto& detail = detailTextLabel();
    if (detail && !detail->text().empty()) {
        // The limit of 100000 is wide enough that the title is measured at its full length.
        const double measured = platform::sizeWithFont(title_, textLabel()->font(), 100000,
                                                       platform::LineBreakMode::Clip)
                                    .width;
        const double half = titleLabel_->frame().size.width / 2;
        // The title keeps at most half its label, so a long one cannot push the detail out. With
        // the label 270 wide at 40, a title measuring 60 puts the detail at 105 with width 205;
        // one measuring 200 is capped at 135, giving 180 and 130. Both end at 310, level with the
        // title label.
        const double room = std::min(measured, half);
        platform::Rect frame = detail->frame();
        frame.origin.x = x + room + 5;
        frame.size.width = titleLabel_->frame().size.width - 5 - room;
        detail->setFrame(frame);
    }
}

} // namespace ledrix
