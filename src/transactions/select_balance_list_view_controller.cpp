#include "transactions/select_balance_list_view_controller.h"

#include "lists/icon_images.h"

#include "ui/list_installer.h"
#include "ui/section_header.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/graphics/font.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

namespace {

constexpr double kAccountRowHeight = 70;
constexpr double kAccountHeaderHeight = 20;

const char* accountGroupTitleKey(std::int32_t kind) {
    switch (kind) {
    case Balance::kCash:
        return "BalanceCategoryCashFlow";
    case Balance::kCreditCard:
        return "BalanceCategoryCreditCard";
    case Balance::kAsset:
        return "BalanceCategoryOtherTotalAssets";
    default:
        return "BalanceCategoryOtherLiabilities";
    }
}

} // namespace

SelectBalanceListViewController::SelectBalanceListViewController(int balanceType)
    : UIBaseTableViewController(0, 0), balanceType_(balanceType) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("BalancePageTitle"));
    if (const auto provider = guideDataProvider())
        logic_ = provider->getLogicForType<Balance>();
}

SelectBalanceListViewController::~SelectBalanceListViewController() {
    if (logic_)
        logic_->removeTarget(this);
}

std::vector<std::int32_t> SelectBalanceListViewController::kindsOfBalanceType(int balanceType) {
    switch (balanceType) {
    case kCashAccounts:
        return {Balance::kCash, Balance::kCreditCard};
    case kAssets:
        return {Balance::kAsset};
    case kLiabilities:
        return {Balance::kCreditCard, Balance::kLiability};
    case kAllAccounts:
        return {Balance::kCash, Balance::kCreditCard, Balance::kAsset, Balance::kLiability};
    default:
        return {};
    }
}

double SelectBalanceListViewController::shownSum(const Balance& account, int balanceType) {
    if (account.balanceType() == Balance::kCreditCard && balanceType != kLiabilities)
        return account.limit() - account.sum();
    return account.sum();
}

std::string SelectBalanceListViewController::shownSumText(const Balance& account, int balanceType) {
    if (!account.calculateSum)
        return "-";
    return RoundingMethods::bankingRoundingString(
        RoundingMethods::bankingRounding(shownSum(account, balanceType)), account.currencySymbol());
}

void SelectBalanceListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const double width = tableView()->bounds().size.width;
    for (std::int32_t kind = 0; kind < 4; ++kind) {
        auto header = std::make_shared<UICustomSectionHeader>(
            platform::Rect{0, 0, width, kAccountHeaderHeight});
        header->setText(localizedString(accountGroupTitleKey(kind)));
        header->setShowSum(true);
        headers_[static_cast<std::size_t>(kind)] = header;
    }
    tableView()->createIndicatorIfNeed();
    installer_ =
        std::make_unique<ListInstaller<KindLists>>(tableView()->loadIndicatorView()->q_loadData());
    if (logic_)
        logic_->addTarget(
            std::static_pointer_cast<SelectBalanceListViewController>(sharedFromThis()),
            &SelectBalanceListViewController::loadArraysTarget);
    tableView()->showLoadIndicator();
    loadArrays();
}

void SelectBalanceListViewController::loadArraysTarget() {
    loadArrays();
}

void SelectBalanceListViewController::loadArrays() {
    if (!installer_)
        return;
    const auto logic = logic_;
    const auto kinds = kindsOfBalanceType(balanceType_);
    const std::weak_ptr<SelectBalanceListViewController> weakSelf =
        std::static_pointer_cast<SelectBalanceListViewController>(sharedFromThis());
    installer_->requestLoad(
        [logic, kinds] {
            KindLists lists;
            if (!logic)
                return lists;
            for (const auto kind : kinds)
                if (auto list = logic->getArrayByBalanceTypeShowDeletedRecords(kind, false))
                    lists[static_cast<std::size_t>(kind)] = std::move(*list);
            return lists;
        },
        [weakSelf](KindLists lists) {
            if (const auto screen = weakSelf.lock())
                screen->installArrays(std::move(lists));
        });
}

void SelectBalanceListViewController::installArrays(KindLists lists) {
    lists_ = std::move(lists);
    ++loadsInstalled_;
    sectionKinds_.clear();
    for (const auto kind : kindsOfBalanceType(balanceType_)) {
        const auto& list = lists_[static_cast<std::size_t>(kind)];
        if (!list.empty())
            sectionKinds_.push_back(kind);
        auto& header = *headers_[static_cast<std::size_t>(kind)];
        double total = 0;
        bool complete = true;
        for (const auto& account : list) {
            if (!account || account->isDeleted())
                continue;
            if (!account->calculateSum) {
                complete = false;
                break;
            }
            if (kind == Balance::kCreditCard) {
                const double rate = account->currency() ? account->currency()->rate() : 1;
                total +=
                    shownSum(*account, balanceType_) / (Currency::isUsableRate(rate) ? rate : 1);
            } else {
                total += account->defaultCurrencySum();
            }
        }
        header.setSum(total);
        header.setAllCalculate(complete);
        header.setNeedsDisplay();
    }
    tableView()->hideLoadIndicator();
    tableView()->reloadData();
}

std::shared_ptr<Balance>
SelectBalanceListViewController::balanceAtIndexPath(const platform::IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<int>(sectionKinds_.size()))
        return nullptr;
    const auto& list =
        lists_[static_cast<std::size_t>(sectionKinds_[static_cast<std::size_t>(path.section)])];
    if (path.row < 0 || path.row >= static_cast<int>(list.size()))
        return nullptr;
    return list[static_cast<std::size_t>(path.row)];
}

int SelectBalanceListViewController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<int>(sectionKinds_.size());
}

int SelectBalanceListViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                    int section) {
    if (section < 0 || section >= static_cast<int>(sectionKinds_.size()))
        return 0;
    return static_cast<int>(
        lists_[static_cast<std::size_t>(sectionKinds_[static_cast<std::size_t>(section)])].size());
}

std::shared_ptr<platform::TableViewCell>
SelectBalanceListViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                const platform::IndexPath& path) {
    auto cell = std::make_shared<UIBaseTableViewCell>(platform::TableViewCellStyle::Subtitle,
                                                      "BalanceTableViewCell");
    if (const auto account = balanceAtIndexPath(path)) {
        cell->imageView()->setImage(iconImageForName(account->imageName()));
        cell->textLabel()->setText(account->name());
        cell->textLabel()->setFont(UIConfiguration::systemFont());
        cell->detailTextLabel()->setText(shownSumText(*account, balanceType_));
        cell->detailTextLabel()->setTextColor(UIConfiguration::systemBraunColor());
    }
    customizeCell(*cell, path);
    return cell;
}

std::optional<double>
SelectBalanceListViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                  const platform::IndexPath&) {
    return kAccountRowHeight;
}

std::optional<double>
SelectBalanceListViewController::tableViewHeightForHeaderInSection(platform::TableView&, int) {
    return kAccountHeaderHeight;
}

std::shared_ptr<platform::View>
SelectBalanceListViewController::tableViewViewForHeaderInSection(platform::TableView&,
                                                                 int section) {
    if (section < 0 || section >= static_cast<int>(sectionKinds_.size()))
        return nullptr;
    return headers_[static_cast<std::size_t>(sectionKinds_[static_cast<std::size_t>(section)])];
}

void SelectBalanceListViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    const auto account = balanceAtIndexPath(path);
    if (!account)
        return;
    notifyItemSelected(account);
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
