// BalanceViewController: the screen of one account, in one of two modes fixed at creation.
//
// View mode: a header with the account's figures, the period bar and the register (the
// account's transactions of the period, newest first, each with the balance after it), with
// the reconciliation marks of an account that reconciles. After a statement import the register
// can show the last import (content type 1) or its suspected duplicates (2) instead.
//
// Edit mode (the account editor, balance_editor.cpp): name and icon, description, balance, a
// credit card's limit, currency, the Direct Connect row and the reconciliation switch, with Save,
// Cancel, Delete and Restore. A new account is always edited.
//
//   auto screen = std::make_shared<BalanceViewController>(account, /*isEditing=*/false);
//   navigationController()->pushViewController(screen, true);
//
// Design notes:
//  1. The screen registers with the account, transaction and currency logics once, when its view
//     loads, and stays registered until it goes away.
//  2. While reconciliation marks are being saved (marksInFlight > 0) the notices that reach the
//     screen do not reload the register, so its scroll position stays. The transaction logic's
//     notice of each mark save is expected and absorbed; any other full notice meanwhile is
//     remembered and reloads the register once the last save is done.
//  3. The editor keeps what the user changed (the currency included) in its own fields until
//     Save; a notice of the account logic refreshes the balance and limit fields only while the
//     user has neither changed nor is editing them.
//  4. The register's load runs on the table's load queue: it reads the rows and counts their
//     running balances into a table of its own, never into the shared transactions, and both are
//     installed together on the main queue; a load overtaken by a later one installs nothing.
#pragma once

#include "logic/accounts/balance_logic.h"
#include "transactions/account_screen_services.h"

#include "ui/base_view_controller.h"
#include "ui/period_screens.h"
#include "ui/period_view.h"

#include "platform/foundation/notification_center.h"
#include "platform/uikit/action_sheet.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class Balance;
class BalanceLogic;
class BalanceInfoTableViewCell;
class BalanceTransactionTableViewCell;
class CurrencyLogic;
class CurrencyTableViewCell;
class Currency;
class Transaction;
class TransactionLogic;
class UICalculatorEditTableViewCell;
class UICheckButton;
class UIImageAndTextEditTableViewCell;
class UITextEditTableViewCell;

class BalanceViewController : public UIBaseTableViewController,
                              public UIBaseViewControllerDelegate,
                              public UIPeriodViewDelegate,
                              public UISelectPeriodTypeDelegate,
                              public platform::ActionSheetDelegate {
public:
    // The rows of the editor's second section.
    enum class EditorRow { DirectConnect, Limit, Balance, Currency, Description };

    BalanceViewController(std::shared_ptr<Balance> account, bool isEditing);
    ~BalanceViewController() override;

    const std::shared_ptr<Balance>& item() const { return item_; }
    void setItem(std::shared_ptr<Balance> account) { item_ = std::move(account); }
    bool isEditing() const { return isEditing_; }
    bool isNew() const { return isNew_; }
    void setIsNew(bool isNew) { isNew_ = isNew; }
    int sectionType() const { return sectionType_; }
    void setSectionType(int type) { sectionType_ = type; }
    int contentType() const { return contentType_; }
    // Reloads the register at once when the table exists.
    void setContentType(int type);
    const std::vector<std::shared_ptr<Transaction>>& transactionArray() const {
        return transactionArray_;
    }
    // Rows without running balances (their cells show "-" until the next load).
    void setTransactionArray(std::vector<std::shared_ptr<Transaction>> rows) {
        transactionArray_ = std::move(rows);
        runningBalances_.clear();
    }
    // The running balance the last installed load counted for the row, if any.
    std::optional<double> runningBalance(const Transaction& row) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void setEditing(bool, bool) override {}

    // Observer actions.
    void reloadItem();
    void loadItem();
    void updateLogic();
    void updateCurrencyRate();
    void liteSelectorPerformLogic();
    void removeAllLogicTarget();

    // Register.
    void periodValueChange() override;
    void loadTransactionArray();
    void periodButtonClick();
    void didSelectPeriod(int kind, std::optional<platform::Date> beginDate,
                         std::optional<platform::Date> endDate) override;
    void clearHeaderStatus();
    void isClearedButtonTap(UICheckButton& box);
    void categoryCellTap(BalanceTransactionTableViewCell& cell);
    void ofxInfoButtonClick();
    const std::shared_ptr<UIPeriodView>& periodView() const { return periodView_; }
    const std::shared_ptr<BalanceInfoTableViewCell>& infoCell() const { return infoCell_; }
    // Loads of the register started (for tests and diagnostics).
    int registerLoads() const { return registerLoads_; }
    int marksInFlight() const { return countRemoveTarget_; }

    // Editor (balance_editor.cpp).
    void saveButtonClick();
    void cancelButtonClick();
    void deleteButtonClick();
    void restoreButtonClick();
    void useReconcileButtonClick();
    void imageButtonClick();
    void guideImageSelected(const std::string& imageName);
    void currencySelected(const std::shared_ptr<Currency>& currency);
    void showDirectConnectSettings();
    void directConnectSettingsChosen(const AccountDirectConnectSetup& setup);
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardDidHide(const platform::Notification& notification);
    // The rows of section 1 as shown now.
    std::vector<EditorRow> editorRows() const;
    std::optional<platform::IndexPath> indexPathOfRow(EditorRow row) const;
    bool isDirectConnectSupported() const { return isDirectConnectSupported_; }
    const std::shared_ptr<UIImageAndTextEditTableViewCell>& imageAndNameCell() const {
        return imageAndNameCell_;
    }
    const std::shared_ptr<UITextEditTableViewCell>& descriptionCell() const {
        return descriptionCell_;
    }
    const std::shared_ptr<UICalculatorEditTableViewCell>& sumCell() const { return sumCell_; }
    const std::shared_ptr<UICalculatorEditTableViewCell>& limitCell() const { return limitCell_; }
    const std::shared_ptr<CurrencyTableViewCell>& currencyCell() const { return currencyCell_; }
    const std::shared_ptr<UICheckButton>& useReconcileButton() const { return useReconcileButton_; }
    const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<Currency>& editedCurrency() const { return editedCurrency_; }
    const std::string& imageName() const { return imageName_; }
    bool useDirectConnect() const { return directConnect_.useDirectConnect; }

    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                     const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table,
                                                            int section) override;
    std::optional<double> tableViewHeightForFooterInSection(platform::TableView& table,
                                                            int section) override;
    std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView& table,
                                                                    int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::shared_ptr<BalanceViewController> self();
    void registerWithLogics();
    // Installs one load's rows with its running balances, on the main queue; a load overtaken
    // by a later one installs nothing.
    void installRegister(std::vector<std::shared_ptr<Transaction>> rows,
                         BalanceLogic::RunningBalances balances, platform::Date begin, int load);
    void refreshInfoCell();
    // Editor parts (balance_editor.cpp).
    void makeEditorCells();
    void makeEditorBar();
    void showEditorIcon();
    void refreshEditorAmounts(bool force);
    void endFieldEditing();
    void openEntry(const std::shared_ptr<Transaction>& entry);

    std::shared_ptr<Balance> item_;
    bool isEditing_;
    bool isNew_ = false;
    int sectionType_ = 3;
    int contentType_ = 0;
    std::shared_ptr<BalanceLogic> logic_;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    std::shared_ptr<CurrencyLogic> currencyLogic_;
    std::vector<std::shared_ptr<Transaction>> transactionArray_;
    // The running balances of transactionArray_, made by the load that read those rows.
    BalanceLogic::RunningBalances runningBalances_;
    std::shared_ptr<UIPeriodView> periodView_;
    std::shared_ptr<BalanceInfoTableViewCell> infoCell_;
    bool isDirectConnectSupported_ = false;
    bool registered_ = false;
    std::optional<std::vector<platform::IndexPath>> indexPathForVisibleRow_;
    std::shared_ptr<Transaction> currentTransactionForCategory_;
    int countRemoveTarget_ = 0;
    int ownNoticesExpected_ = 0;
    bool missedNotice_ = false;
    int registerLoads_ = 0;

    // Editor state.
    std::shared_ptr<UIImageAndTextEditTableViewCell> imageAndNameCell_;
    std::shared_ptr<UITextEditTableViewCell> descriptionCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> sumCell_;
    std::shared_ptr<UICalculatorEditTableViewCell> limitCell_;
    std::shared_ptr<CurrencyTableViewCell> currencyCell_;
    std::shared_ptr<UIBaseTableViewCell> useDirectConnectCell_;
    std::shared_ptr<UICheckButton> useReconcileButton_;
    std::shared_ptr<platform::Button> deleteButton_;
    std::string imageName_;
    std::string descriptionText_;
    std::shared_ptr<Currency> editedCurrency_;
    AccountDirectConnectSetup directConnect_;
    // The stored amounts the fields were last filled with.
    double shownSum_ = 0;
    double shownLimit_ = 0;
};

} // namespace ledrix
