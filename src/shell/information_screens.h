// The screens that tell the user about the program and let them choose its language: the about
// screen (from the More tab), the language screen (from the about screen), the what's-new screen
// (after an update, and from the about screen), the first-run offer of cloud synchronisation and
// an in-program browser, which opens its page in the desktop's browser.
//
//   navigation->pushViewController(std::make_shared<AboutViewController>(), true);
//
// Every text is looked up in the language chosen in the program. The about and language screens
// hear "changeLanguage" and rebuild their texts at once. An entry whose address is a setting
// that is not set (the feedback service, the web site, the social pages, the review page) is not
// shown. The user guide ships with the program, one page per language.
#pragma once

#include "ui/base_view_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class BarButtonItem;
class Button;
class ImageView;
class Label;
class TextView;
class Toolbar;
class ViewController;
class WebView;
} // namespace platform

namespace ledrix {

struct LocalizedLanguage;

// The user guide's address. The text "HelpiPhoneLink" either is a web address or names a page
// among the program's resources ("UserGuide.html"), which is taken in the chosen language, else in
// English, and given as a file address. Empty when there is no such page.
std::optional<std::string> userGuideAddress();
// Opens the user guide in the desktop's browser. Without a system opener the guide that ships
// with the program opens in the document preview, presented by `presenter`; false, with an
// alert, when there is no guide or a web address nothing took.
bool openUserGuide(platform::ViewController& presenter);

class AboutViewController : public UIBaseTableViewController {
public:
    // The rows the about screen can show, in their order.
    enum class Row { Help, Feedback, OtherApps, Language };

    AboutViewController();
    ~AboutViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setLocalizedText();
    void refreshGui();

    void helpClick();
    void feedoraClick();
    void appsClick();
    void languageClick();
    void twitterClick();
    void rateClick();
    void facebookClick();
    void whatsNewTap();
    std::shared_ptr<platform::Button> addButtonWithImageName(const std::string& imageName,
                                                             void (AboutViewController::*action)(),
                                                             const platform::Rect& frame);

    // The rows shown now (those whose address is set).
    std::vector<Row> rows() const;
    const std::shared_ptr<platform::ImageView>& appIcon() const { return appIcon_; }
    const std::shared_ptr<platform::Label>& copyright() const { return copyright_; }
    const std::shared_ptr<platform::Button>& whatsNewButton() const { return whatsNewButton_; }
    // The picture buttons under the table: social page 1, rate, social page 2.
    const std::vector<std::shared_ptr<platform::Button>>& pictureButtons() const {
        return pictureButtons_;
    }

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::shared_ptr<platform::ImageView> appIcon_;
    std::shared_ptr<platform::Label> copyright_;
    std::shared_ptr<platform::Button> whatsNewButton_;
    std::vector<std::shared_ptr<platform::Button>> pictureButtons_;
};

class LanguageViewController : public UIBaseTableViewController {
public:
    LanguageViewController();
    ~LanguageViewController() override;

    void viewDidLoad() override;
    void setLocalizedText();
    const std::vector<LocalizedLanguage>& languageArray() const { return languageArray_; }
    const std::string& currentLanguageKey() const { return currentLanguageKey_; }

    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int) override {
        return 25;
    }
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                    int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::vector<LocalizedLanguage> languageArray_;
    std::string currentLanguageKey_;
};

class WhatsNewViewController : public UIBaseViewController {
public:
    WhatsNewViewController();

    void viewDidLoad() override;
    void rateButtonClick();
    void closeButtonClick();
    // The what's-new text of the chosen language, English when it has none.
    static std::string whatsNewText();

    const std::vector<std::shared_ptr<platform::Label>>& titleLabels() const {
        return titleLabels_;
    }
    const std::shared_ptr<platform::Label>& appNameLabel() const { return appNameLabel_; }
    const std::shared_ptr<platform::Label>& whatsNewLabel() const { return whatsNewLabel_; }
    const std::shared_ptr<platform::Label>& appVersionLabel() const { return appVersionLabel_; }
    const std::shared_ptr<platform::Label>& likeUsLabel() const { return likeUsLabel_; }
    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
    const std::shared_ptr<platform::Button>& closeButotn() const { return closeButotn_; }
    const std::shared_ptr<platform::Button>& rateButton() const { return rateButton_; }

private:
    std::vector<std::shared_ptr<platform::Label>> titleLabels_;
    std::shared_ptr<platform::Label> appNameLabel_;
    std::shared_ptr<platform::Label> whatsNewLabel_;
    std::shared_ptr<platform::Label> appVersionLabel_;
    std::shared_ptr<platform::Label> likeUsLabel_;
    std::shared_ptr<platform::TextView> textView_;
    std::shared_ptr<platform::Button> closeButotn_;
    std::shared_ptr<platform::Button> rateButton_;
    std::shared_ptr<platform::ImageView> background_;
};

class FirstRunViewController : public UIBaseViewController {
public:
    FirstRunViewController();

    void viewDidLoad() override;
    void cloudTap();
    void laterTap();
    // Lays the two buttons out side by side with equal gaps.
    void setiCloudLogoImage();

    const std::shared_ptr<platform::Label>& titlesLabel() const { return titlesLabel_; }
    const std::shared_ptr<platform::Label>& iCloudText() const { return iCloudText_; }
    const std::shared_ptr<platform::ImageView>& logoiCloud() const { return logoiCloud_; }
    const std::shared_ptr<platform::Button>& useCloudButton() const { return useCloudButton_; }
    const std::shared_ptr<platform::Button>& laterButton() const { return laterButton_; }

private:
    std::shared_ptr<platform::Label> titlesLabel_;
    std::shared_ptr<platform::Label> iCloudText_;
    std::shared_ptr<platform::ImageView> logoiCloud_;
    std::shared_ptr<platform::Button> useCloudButton_;
    std::shared_ptr<platform::Button> laterButton_;
};

// A ready browser screen: its page opens in the desktop's browser, and the screen shows where.
class WebBrowserViewController : public UIBaseViewController {
public:
    WebBrowserViewController();

    void setUrl(std::string url) { url_ = std::move(url); }
    const std::string& url() const { return url_; }
    void setModal(bool modal) { modal_ = modal; }
    bool modal() const { return modal_; }

    void viewDidLoad() override;
    void closeButtonClick();
    void backButtonClick() override;
    void forwardButtonClick();
    void actionButtonClick();

    const std::shared_ptr<platform::Toolbar>& toolBar() const { return toolBar_; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::BarButtonItem>& theBackButton() const { return theBackButton_; }
    const std::shared_ptr<platform::BarButtonItem>& forwardButton() const { return forwardButton_; }

private:
    void loadPage(const std::string& address);

    std::string url_;
    bool modal_ = true;
    std::shared_ptr<platform::Toolbar> toolBar_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::BarButtonItem> theBackButton_;
    std::shared_ptr<platform::BarButtonItem> forwardButton_;
    std::shared_ptr<platform::BarButtonItem> textButton_;
    std::shared_ptr<platform::BarButtonItem> closeButton_;
    std::shared_ptr<platform::BarButtonItem> actionButton_;
};

} // namespace ledrix
