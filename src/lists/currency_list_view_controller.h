// CurrencyListViewController: the currency picker and the place where rates are refreshed. It
// lists every currency of the open profile in three groups (favourites, general currencies, the
// others), each currency's value against the base currency, and when the rates were last
// downloaded; the refresh button downloads fresh rates. A row's accessory button opens the
// currency editor.
//
//   auto list = std::make_shared<CurrencyListViewController>();
//   list->setDelegate(form);                  // baseViewControllerItemSelected(list, currency)
//   navigationController()->pushViewController(list, true);
//
// Without a delegate a row tap opens the editor instead of choosing.
//
// Design notes:
//  1. The three lists are read on the table's serial load queue and installed whole on the main
//     queue (ListInstaller); the data source reads only installed lists.
//  2. Every change notice of the currency logic loads the lists again.
//  3. The logic's delegate is this screen only between a refresh tap and its answer; a failed
//     download leaves the lists and the update line as they were.
#pragma once

#include "ui/base_view_controller.h"
#include "ui/list_installer.h"

#include "logic/reference/currency_logic.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Label;
}

namespace ledrix {

class CurrencyListViewController : public UIBaseTableViewController, public CurrencyLogicDelegate {
public:
    using Currencies = CurrencyLogic::Currencies;
    // Delay between the refresh tap and the start of the download.
    static constexpr double kRefreshDelay = 0.1;

    CurrencyListViewController();
    ~CurrencyListViewController() override;

    const Currencies& favoriteArray() const { return groups_[0]; }
    const Currencies& generalArray() const { return groups_[1]; }
    const Currencies& otherArray() const { return groups_[2]; }
    const std::shared_ptr<platform::Label>& promtLabel() const { return promtLabel_; }
    const std::shared_ptr<platform::Button>& refreshButton() const { return refreshButton_; }
    // The currency shown at a place of the table; none outside the lists.
    std::shared_ptr<Currency> currencyAtIndexPath(const platform::IndexPath& path) const;

    // Reads the three lists on the load queue and installs them.
    void loadArrays();
    void refreshButtonClick();
    // Sets the texts again in the current language.
    void setLocalizedText();

    void viewDidLoad() override;
    int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int) override {
        return 30;
    }
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                    int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override;

    void currencyRatesUpdateDidDidFinish() override;
    void currencyRatesUpdateDidFailWithError(const std::string& error) override;

private:
    void installArrays(std::array<Currencies, 3> groups);
    // "LastUpdate" and the date of the last download; false when the service row has none.
    bool showLastUpdate();
    void openEditor(const std::shared_ptr<Currency>& currency);
    void endRefresh();

    std::weak_ptr<CurrencyLogic> logic_;
    std::array<Currencies, 3> groups_;
    std::shared_ptr<platform::Label> promtLabel_;
    std::shared_ptr<platform::Button> refreshButton_;
    std::unique_ptr<ListInstaller<std::array<Currencies, 3>>> installer_;
};

} // namespace ledrix
