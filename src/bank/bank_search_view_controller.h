// The bank search and the bank editor of the Direct Connect settings. BankSearchViewController
// lists the bank directory (the user's own banks first, then the demo bank and the presets),
// filters it by a part of the name as the user types, hands the picked bank to its delegate and
// lets the user add (from the row above the list), edit and delete own banks.
// BankInfoViewController shows one bank: read-only for a preset, editable for an own bank or a new
// one.
//
//   auto search = std::make_shared<BankSearchViewController>();
//   search->setDelegate(settings);        //
//   baseViewControllerItemSelected(shared_ptr<OfxBankInfo>) navigation->pushViewController(search,
//   true);
//
// Design notes:
//  1. The editor trims every field before it checks or stores it; a field of blanks counts as
//     empty. An address without a scheme gets "https://", and one naming "http://" is refused:
//     the directory never holds an address reached in the clear.
//  2. A new bank's name is compared with the directory like an edited one: two banks never share
//     a name.
//  3. The analytics event of a new bank carries no bank data.
//  4. The help button shows only when the setting kDirectConnectHelpAddressKey names a page.
#pragma once

#include "bank/ofx_bank_info.h"

#include "ui/base_view_controller.h"
#include "ui/edit_cells.h"

#include "platform/uikit/search_bar.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix {

class BankSearchViewController : public UIBaseTableViewController,
                                 public UIBaseViewControllerDelegate,
                                 public platform::SearchBarDelegate {
public:
    BankSearchViewController();

    const std::vector<std::shared_ptr<OfxBankInfo>>& dataSource() const { return dataSource_; }
    const std::vector<std::shared_ptr<OfxBankInfo>>& tableData() const { return tableData_; }
    const std::shared_ptr<platform::SearchBar>& searchBar() const { return searchBar_; }
    bool dataLoaded() const { return dataLoaded_; }

    void loadBankList();
    void searchBankNameWithText(const std::string& text);
    // Opens the editor for the bank of a row, or for a new bank.
    void openEditorForBank(std::shared_ptr<OfxBankInfo> bank);
    // Deletes an own bank of the list (presets are kept) and loads the list again.
    void deleteBank(const std::shared_ptr<OfxBankInfo>& bank);
    void backButtonClick() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Section 0 is the row that adds a bank of one's own; section 1 the banks.
    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override {
        return section == 0 ? 1 : static_cast<int>(tableData_.size());
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&,
                                        const platform::IndexPath& path) override;
    platform::TableViewCellEditingStyle
    tableViewEditingStyleForRowAtIndexPath(platform::TableView&,
                                           const platform::IndexPath& path) override;
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(platform::TableView&,
                                                         const platform::IndexPath& path) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView& table,
                                                      platform::TableViewCellEditingStyle style,
                                                      const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void searchBarTextDidChange(platform::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::SearchBar& bar) override;

private:
    std::shared_ptr<OfxBankInfo> bankAt(const platform::IndexPath& path) const;
    void closeScreen();

    std::vector<std::shared_ptr<OfxBankInfo>> dataSource_;
    std::vector<std::shared_ptr<OfxBankInfo>> tableData_;
    std::shared_ptr<OfxBankInfoLogic> ofxBankInfoLogic_;
    std::shared_ptr<platform::SearchBar> searchBar_;
    OfxBankInfo* selectedItem_ = nullptr; // identity only
    bool dataLoaded_ = false;
    bool loadScheduled_ = false;
};

class BankInfoViewController : public UIBaseTableViewController {
public:
    // `bank` none: a new bank of the user's own.
    explicit BankInfoViewController(std::shared_ptr<OfxBankInfo> bank);

    const std::shared_ptr<OfxBankInfo>& ofxBankInfo() const { return ofxBankInfo_; }
    const std::vector<std::shared_ptr<UITextEditTableViewCell>>& cells() const { return cells_; }
    const std::shared_ptr<platform::Button>& helpButton() const { return helpButton_; }

    void saveButtonClick();
    void closeButtonClick();
    void helpButtonClick();
    // The checks in order, each trimming its field first; false after the first alert.
    bool checkData();
    bool checkBankName();
    bool checkFIId();
    bool checkFIOrg();
    bool checkFIUrl();
    void textFieldsResignFirstResponder();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The table makes room for the keyboard, the edited row above it.
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardDidHide(const platform::Notification& notification);
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override {
        return static_cast<int>(cells_.size());
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    bool checkNotEmpty(UITextEditTableViewCell& cell);
    void closeScreen();

    std::shared_ptr<OfxBankInfo> ofxBankInfo_;
    std::shared_ptr<OfxBankInfoLogic> ofxBankInfoLogic_;
    std::shared_ptr<UITextEditTableViewCell> bankNameCell_, fiidCell_, fiOrganizationCell_,
        fiUrlCell_, fiBrokerIdCell_;
    std::vector<std::shared_ptr<UITextEditTableViewCell>> cells_;
    std::shared_ptr<platform::Button> helpButton_;
};

// Shows `message` with an OK button; `field` (when given) takes the focus once the alert is gone,
// so the keyboard never covers the alert.
void showBankAlertThenFocus(const std::string& message,
                            const std::shared_ptr<platform::TextField>& field);

// The user-defaults key of the Direct Connect help page's address.
inline constexpr const char* kDirectConnectHelpAddressKey = "directConnectHelpAddress";

// The help page's address; "" when the installation sets none (then no help button is shown).
std::string directConnectHelpAddress();

} // namespace ledrix
