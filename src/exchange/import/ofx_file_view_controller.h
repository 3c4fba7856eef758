// The screen of one statement file: reads the file behind the wait window on its first
// appearance, then shows the account that receives the entries and one row per entry with its
// check box and stamps. The user chooses the account, opens an entry in the entry editor, selects
// all or none, looks at the bank balance balloon and imports the selected entries (replacing
// those already in the books when the user says so). The screen pops itself after a failed read,
// an import or a cancel.
//
//   auto screen = std::make_shared<OfxFileViewController>(file);   // an OfxFile of the list
//   navigationController()->pushViewController(screen, true);
//
// Design notes:
//  1. Reading and importing start 0.3 s after the wait window is put up, so that the window is
//     drawn first; whoever finishes hides it, on failure too. The reading runs on the main queue;
//     the import's batch, the record of the file and the re-read of the rows run on the table's
//     load queue, and the screen goes on when the worker answers (the main queue never waits
//     for the books meanwhile; the screen takes no taps until then).
//  2. The file is recorded as imported in the memory of seen files only after its batch was
//     stored; a failed batch shows the database error, records nothing and keeps the screen.
#pragma once

#include "ui/base_view_controller.h"

#include "platform/uikit/alert_view.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Timer;
}

namespace ledrix {

class Balance;
class BalanceLogic;
class BalanceTableViewCell;
class OfxFile;
class OfxFileLogic;
class OfxFileParser;
class TransactionLogic;
class UIBaseTableViewCell;
class UICustomSectionHeader;
class UIRoundCheckButton;
struct OfxTransaction;

class OfxFileViewController : public UIBaseTableViewController,
                              public UIBaseViewControllerDelegate,
                              public platform::AlertViewDelegate {
public:
    static constexpr int kReplaceQuestionTag = 0;
    static constexpr int kChangeQuestionTag = 10;
    // Seconds between putting up the wait window and the work.
    static constexpr double kWorkDelay = 0.3;

    explicit OfxFileViewController(std::shared_ptr<OfxFile> file);
    ~OfxFileViewController() override;

    const std::shared_ptr<OfxFile>& ofxFile() const { return ofxFile_; }
    const std::shared_ptr<OfxFileParser>& ofxParser() const { return ofxParser_; }
    bool replace() const { return replace_; }
    bool isChange() const { return isChange_; }
    const std::shared_ptr<BalanceTableViewCell>& cashFlowCell() const { return cashFlowCell_; }
    const std::shared_ptr<UICustomSectionHeader>& entriesHeader() const { return sectionHeader2_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void cancelButtonClick();
    void importButtonClick();
    void selectAll();
    void deselectAll();
    void checkButtonClick(int row);
    void ofxInfoButtonClick();
    void parseOfxFile();
    void import();
    // The worker's answer: pops the screen after a stored batch, else shows the database error.
    void importFinished(bool stored, bool diskFull);
    bool importing() const { return importing_; }
    void insertBalance(bool isFirst);
    void cashFlowItemSelected(const std::shared_ptr<Balance>& account);
    void reloadAll();

    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView&,
                                     const platform::IndexPath& path) override {
        return path.section == 0 ? 70 : 65;
    }
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&,
                                                            int section) override {
        return section < 2 ? 25.0 : 0.0;
    }
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&,
                                                                    int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::shared_ptr<OfxFileViewController> self();
    void scheduleWork(double delay, void (OfxFileViewController::*work)());
    void showWait(int type);
    void hideWait();
    void popScreen();
    void stopImport();
    // Re-reads the rows' transactions from the books.
    static void reloadRows(TransactionLogic& logic, OfxFileParser& parser);

    std::shared_ptr<OfxFile> ofxFile_;
    std::shared_ptr<OfxFileParser> ofxParser_;
    bool replace_ = false;
    bool needToCheck_ = true;
    // Set while the worker imports.
    bool importing_ = false;
    // The replace question was asked and answered with Skip: the file's record stays as it was.
    bool skipRecording_ = false;
    std::vector<std::shared_ptr<OfxTransaction>> changeArray_;
    bool isChange_ = false;
    std::shared_ptr<OfxFileLogic> ofxFileLogic_;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    std::shared_ptr<BalanceLogic> balanceLogic_;
    std::shared_ptr<UIBaseTableViewCell> emptyCashFlowCell_;
    std::shared_ptr<BalanceTableViewCell> cashFlowCell_;
    std::shared_ptr<UICustomSectionHeader> sectionHeader1_;
    std::shared_ptr<UICustomSectionHeader> sectionHeader2_;
    std::shared_ptr<platform::AlertView> alert_;
    std::shared_ptr<platform::Timer> timer_;
};

} // namespace ledrix
