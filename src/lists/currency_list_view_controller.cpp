/*
 * Shows the currencies in three sections and runs the rate download started from this screen.
 * viewDidLoad builds the controls and the installer, registers with the currency logic and asks
 * for the first load. loadArrays then fetches the groups on the load queue and passes them to
 * installArrays, which replaces groups_ as a whole for the table callbacks to index.
 * refreshButtonClick makes the screen the logic's delegate, and either answer, success or failure,
 * clears that delegate again. Without a data store logic_ is empty, so the loaded groups are empty
 * and a refresh tap does nothing.
 */
#include "lists/currency_list_view_controller.h"

#include "lists/currency_language_observer.h"
#include "lists/currency_table_view_cell.h"
#include "lists/currency_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"
#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "store/currency.h"
#include "store/database_provider.h"
#include "store/system_info.h"
#include "store/text_lookup.h"

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/reachability.h"
#include "platform/graphics/font.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {
namespace {

// Indexed by section number, in the same order in which loadArrays fills the groups. Changing one
// order without the other would put titles over the wrong lists.
constexpr const char* kCurrencyGroupTitleKeys[3] = {
    "FavoriteCurrencyGroupTitle", "GeneralCurrencyGroupTitle", "OtherCurrencyGroupTitle"};

std::shared_ptr<DatabaseProvider> currencyListDataProvider() {
    auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

// Both outcomes of a download pass through here. Without an app delegate only the network
// indicator is switched off.
void hideCurrencyDownloadIndicators() {
    platform::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    if (auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
}

} // namespace

// The logic is kept as a weak reference, so each use has to lock it first. Registering for its
// notices waits until viewDidLoad, because shared_from_this does not work inside a constructor.
CurrencyListViewController::CurrencyListViewController() : UIBaseTableViewController(1, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("CurrencyTitle"));
    if (auto store = currencyListDataProvider())
        logic_ = store->getLogicForType<Currency>();
}

// Weak references to the screen have already expired at this point, so both registrations are
// removed by the raw pointer.
CurrencyListViewController::~CurrencyListViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (auto logic = logic_.lock()) {
        logic->removeTarget(this);
        // A converter's refresh still waiting keeps its answer.
        if (!logic->hasDelegate())
            logic->setDelegate({});
    }
}

void CurrencyListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The screen owns the button and the button owns this action. A strong capture would form a
    // cycle and the destructor would never run.
    const std::weak_ptr<CurrencyListViewController> weakSelf =
        std::static_pointer_cast<CurrencyListViewController>(shared_from_this());
    refreshButton_ = UIConfiguration::refreshButtonWithFrame({253, 12, 57, 24});
    refreshButton_->addAction(
        [weakSelf](platform::Control&) {
            if (auto screen = weakSelf.lock())
                screen->refreshButtonClick();
        },
        platform::ControlEventTouchUpInside);
    setRightButton(refreshButton_);

    promtLabel_ = std::make_shared<platform::Label>(platform::Rect{7, 44, 306, 25});
    promtLabel_->setBackgroundColor(platform::Color::clearColor());
    promtLabel_->setTextColor(UIConfiguration::systemWhiteColor());
    promtLabel_->setTextAlignment(platform::TextAlignment::Center);
    promtLabel_->setFont(platform::Font::boldSystemFontOfSize(14));
    promtLabel_->setUserInteractionEnabled(false);
    view()->addSubview(promtLabel_);

    // The table starts at 69, below the prompt line, and is 98 shorter than the view, which leaves
    // 29 free at the bottom: a view 480 high gives a table of 382 that ends at 451.
    tableView()->setFrame({7, 69, 306, view()->frame().size.height - 98});
    // Has to exist before the first loadArrays call, which returns at once without an installer.
    // Loads run on the table's own queue.
    installer_ = std::make_unique<ListInstaller<std::array<Currencies, 3>>>(
        tableView()->q_loadTransactionData());
    if (auto logic = logic_.lock())
        logic->addTarget(std::static_pointer_cast<CurrencyListViewController>(shared_from_this()),
                         &CurrencyListViewController::loadArrays);
    observeLanguageChanges(
        std::static_pointer_cast<CurrencyListViewController>(shared_from_this()));
    // The indicator goes up before the load is requested; installArrays takes it down when the
    // groups arrive.
    tableView()->setIndicatorType(kWaitViewTypeLoadCurrency);
    tableView()->showLoadIndicator();
    loadArrays();
}

// Can be called again at any time after viewDidLoad, and is also the callback for the logic's
// notices. Notices that come before the installer exists are ignored.
void CurrencyListViewController::loadArrays() {
    if (!installer_)
        return;
    const std::weak_ptr<CurrencyLogic> weakLogic = logic_;
    const std::weak_ptr<CurrencyListViewController> weakSelf =
        std::static_pointer_cast<CurrencyListViewController>(shared_from_this());
    // The first block does the reading and touches only the logic, not the screen, since the
    // screen's members belong to the main queue. The second block installs the result if the
    // screen is still alive.
    installer_->requestLoad(
        [weakLogic] {
            std::array<Currencies, 3> groups;
            // If the logic is gone, three empty groups are returned and installed, so the table
            // ends up empty rather than keeping currencies of a closed store.
            if (auto logic = weakLogic.lock()) {
                groups[0] = logic->getFavoriteCurrencyArray();
                groups[1] = logic->getGeneralCurrencyArray();
                groups[2] = logic->getOtherCurrencyArray();
            }
            return groups;
        },
        [weakSelf](std::array<Currencies, 3> groups) {
            if (auto screen = weakSelf.lock())
                screen->installArrays(std::move(groups));
        });
}

void CurrencyListViewController::setLocalizedText() {
    setTitleText(localizedString("CurrencyTitle"));
    // showLastUpdate rewrites the line itself when there is a date. Otherwise the text is replaced
    // only if one was already showing, so a language change before the first load does not
    // announce a needed update too early.
    if (!showLastUpdate() && promtLabel_ && !promtLabel_->text().empty())
        promtLabel_->setText(localizedString("NeedToUpdate"));
    // Section titles are looked up when a header is built, so a reload is what translates them.
    if (auto table = tableView())
        table->reloadData();
}

// The groups are swapped and the table reloaded in one step, so row counts and rows come from the
// same set.
void CurrencyListViewController::installArrays(std::array<Currencies, 3> groups) {
    groups_ = std::move(groups);
    if (!showLastUpdate() && promtLabel_)
        promtLabel_->setText(localizedString("NeedToUpdate"));
    if (auto table = tableView()) {
        table->hideLoadIndicator();
        table->reloadData();
    }
}

// The result tells callers whether they must supply another text. On false the label is left
// untouched.
bool CurrencyListViewController::showLastUpdate() {
    auto store = currencyListDataProvider();
    auto info = store ? store->systemInfo() : std::nullopt;
    if (!info || !info->currencyUpdate || !promtLabel_)
        return false;
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::mediumStyle);
    formatter.setTimeStyle(platform::DateFormatterStyle::mediumStyle);
    promtLabel_->setText(localizedString("LastUpdate") + " " +
                         formatter.stringFromDate(*info->currencyUpdate));
    return true;
}

std::shared_ptr<Currency>
CurrencyListViewController::currencyAtIndexPath(const platform::IndexPath& path) const {
    // Checks the path before indexing, because a path can be older than the installed groups. With
    // two general currencies, section 1 row 1 gives the second one and section 1 row 2 gives null.
    if (path.section < 0 || path.section > 2 || path.row < 0)
        return nullptr;
    const Currencies& group = groups_[static_cast<std::size_t>(path.section)];
    if (static_cast<std::size_t>(path.row) >= group.size())
        return nullptr;
    return group[static_cast<std::size_t>(path.row)];
}

int CurrencyListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    if (section < 0 || section > 2)
        return 0;
    return static_cast<int>(groups_[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<platform::TableViewCell>
CurrencyListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                           const platform::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<CurrencyTableViewCell>(
        table.dequeueReusableCellWithIdentifier("CurrencyCell"));
    if (!cell)
        cell = std::make_shared<CurrencyTableViewCell>("CurrencyCell");
    cell->setAccessoryButtonShow(true);
    // A null currency blanks the row, which matters for a reused cell that still holds another
    // currency's texts.
    cell->setCurrency(currencyAtIndexPath(path));
    customizeCell(*cell, path);
    return cell;
}

std::shared_ptr<platform::View>
CurrencyListViewController::tableViewViewForHeaderInSection(platform::TableView& table,
                                                            int section) {
    if (section < 0 || section > 2)
        return nullptr;
    return UIConfiguration::tableViewSectionViewWithText(
        localizedString(kCurrencyGroupTitleKeys[section]), tableViewStyle(),
        table.bounds().size.width);
}

void CurrencyListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                  const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    auto currency = currencyAtIndexPath(path);
    if (!currency)
        return;
    // The delegate decides the meaning of a tap: with one the row is a choice and the screen
    // closes, without one the tap edits the currency.
    if (!delegate()) {
        openEditor(currency);
        return;
    }
    // The delegate's handler may drop its last reference to this screen. This one keeps the object
    // valid until the pop below is done.
    const auto keep = shared_from_this();
    notifyItemSelected(currency);
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void CurrencyListViewController::accessoryButtonClick(platform::Button&,
                                                      std::optional<platform::IndexPath> path) {
    if (!path)
        return;
    if (auto currency = currencyAtIndexPath(*path))
        openEditor(currency);
}

// The editor receives the same Currency object that the list holds, not a copy.
void CurrencyListViewController::openEditor(const std::shared_ptr<Currency>& currency) {
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<CurrencyViewController>(currency), true);
}

void CurrencyListViewController::refreshButtonClick() {
    auto logic = logic_.lock();
    if (!logic)
        return;
    platform::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    // The delegate is set before the download is scheduled, so that even an immediate answer
    // reaches this screen.
    logic->setDelegate(std::static_pointer_cast<CurrencyListViewController>(shared_from_this()));
    const std::weak_ptr<CurrencyLogic> weakLogic = logic;
    // The delay gives the main queue a turn to draw the activity indicator before the update
    // starts. The block holds the logic weakly and so does not prolong its life.
    platform::Queue::main().after(kRefreshDelay, [weakLogic] {
        if (auto delayed = weakLogic.lock())
            delayed->updateCurrencyRates();
    });
}

void CurrencyListViewController::endRefresh() {
    hideCurrencyDownloadIndicators();
    if (auto logic = logic_.lock())
        logic->setDelegate({});
}

void CurrencyListViewController::currencyRatesUpdateDidDidFinish() {
    // Reloading makes the visible rows work out their rate texts again. The groups themselves are
    // not read here; that is left to loadArrays.
    if (auto table = tableView())
        table->reloadData();
    // A download that stored no rate brings no date: the line stays as it was.
    showLastUpdate();
    endRefresh();
}

// Takes the same closing steps as endRefresh, with the alert shown between them.
void CurrencyListViewController::currencyRatesUpdateDidFailWithError(const std::string& error) {
    hideCurrencyDownloadIndicators();
    // Without a network the error text from the download is replaced by a localized message about
    // the missing connection.
    const std::string message = platform::Reachability::isNetworkReachable()
                                    ? error
                                    : localizedString("CurrencyErrorNotInternetMessage");
    auto alert = std::make_shared<UICustomAlertView>(localizedString("ErrorDialogTitle"), message,
                                                     std::weak_ptr<platform::AlertViewDelegate>{},
                                                     localizedString("OkButtonTitle"));
    alert->show();
    if (auto logic = logic_.lock())
        logic->setDelegate({});
}

} // namespace ledrix
