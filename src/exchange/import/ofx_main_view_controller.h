// The import screen of the More tab: the statement files of the documents folder in three groups
// (not imported; imported, statement begun this month; imported earlier), each file opening its
// import screen. Files can be deleted after a confirmation; the list is read again on every
// appearance, whenever the application becomes active ("iTunesUpdateDataNotification") and after
// a deletion. A help overlay explains how files get here; it opens by itself once when the first
// completed load finds no file.
//
//   auto list = std::make_shared<OfxMainViewController>();
//   navigationController()->pushViewController(list, true);
//   list->showThisFile("march.ofx");   // a file another program handed over
//
// A handed-over file that the list does not hold yet (its facts are still being read in the
// background) opens once as soon as the background load delivers it.
#pragma once

#include "shell/shell_screens.h"

#include "platform/uikit/alert_view.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Label;
struct Notification;
} // namespace platform

namespace ledrix {

class OfxFile;
class OfxFileLogic;
class UICustomSectionHeader;
class UIHelpView;

class OfxMainViewController : public UIBaseTableViewController,
                              public StatementImportScreen,
                              public platform::AlertViewDelegate {
public:
    using Files = std::vector<std::shared_ptr<OfxFile>>;

    OfxMainViewController();
    ~OfxMainViewController() override;

    const Files& array() const { return array_; }
    const Files& notParsedArray() const { return groups_[0]; }
    const Files& currentMonthArray() const { return groups_[1]; }
    const Files& nextMonthArray() const { return groups_[2]; }
    // The group shown in a table section (0 not imported, 1 this month, 2 earlier); none for a
    // section past the last non-empty group.
    std::optional<int> groupOfSection(int section) const;
    const std::shared_ptr<platform::Label>& noDateLabel() const { return noDateLabel_; }
    const std::shared_ptr<UIHelpView>& helpView() const { return helpView_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void showThisFile(const std::string& fileName) override;
    void loadArray();
    void getSortedArray();
    void closeButtonClick();
    void infoButtonClick();
    void closeHelpView();

    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 50;
    }
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table,
                                                            int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                    int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return true;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView& table,
                                                      platform::TableViewCellEditingStyle style,
                                                      const platform::IndexPath& path) override;

private:
    std::shared_ptr<OfxMainViewController> self();
    std::shared_ptr<OfxFile> fileAt(const platform::IndexPath& path) const;
    void showList();
    void setEmptyLabel();
    void openFile(const std::shared_ptr<OfxFile>& file);
    void openPendingFileIfListed();
    void applicationBecameActive(const platform::Notification&);

    Files array_;
    std::array<Files, 3> groups_;
    int currentMonth_ = 1;
    std::shared_ptr<OfxFileLogic> logic_;
    std::shared_ptr<UIHelpView> helpView_;
    std::shared_ptr<platform::Label> noDateLabel_;
    std::array<std::shared_ptr<UICustomSectionHeader>, 3> sectionHeaders_;
    bool firstLoad_ = true;
    std::optional<platform::IndexPath> indexPathOfSelectedItem_;
    std::shared_ptr<platform::AlertView> alert_;
    // A handed-over file not yet in the list, opened when a background load brings it.
    std::optional<std::string> pendingFileName_;
};

} // namespace ledrix
