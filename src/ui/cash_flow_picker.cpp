/*
 * Shows cash and credit card accounts as rows of a one-column picker and reports the chosen one to
 * a custom delegate. loadData fetches both lists on the calling thread and passes them to
 * updateInterface on the main thread, which builds one item view per account. The picker's
 * callbacks and the selection methods all read pickerViews_, where an item's index is its row
 * number. Until a load has filled that list there are no rows and the account getters return null.
 */
#include "ui/cash_flow_picker.h"

#include "ui/app_delegate.h"
#include "ui/image_button.h"

#include "logic/accounts/balance_logic.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/database_provider.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/uikit/label.h"

namespace ledrix {
namespace {

std::shared_ptr<platform::Label> pickerItemLabel(const platform::Font& font) {
    auto label = std::make_shared<platform::Label>();
    label->setFont(font);
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

// The account's icon as the open profile names it; none without a name or a file.
std::shared_ptr<platform::Image> pickerIconOf(const Balance& account) {
    if (account.imageName().empty())
        return nullptr;
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto& provider = app ? app->dataProvider() : nullptr;
    return provider ? provider->getImageByName(account.imageName()) : nullptr;
}

} // namespace

// --- UICashFlowPickerItem ------------------------------------------------------------------------

UICashFlowPickerItem::UICashFlowPickerItem(const platform::Rect& frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
    imageButton_ = std::make_shared<UIImageButton>(platform::Rect{});
    // The button only displays the icon; with interaction on, it could take touches meant for the
    // picker.
    imageButton_->setUserInteractionEnabled(false);
    imageButton_->setShowBackground(false);
    addSubview(imageButton_);
    titleLabel_ = pickerItemLabel(platform::Font::boldSystemFontOfSize(13));
    descriptionLabel_ = pickerItemLabel(platform::Font::systemFontOfSize(8));
    sumLabel_ = pickerItemLabel(platform::Font::systemFontOfSize(13));
    addSubview(titleLabel_);
    addSubview(descriptionLabel_);
    addSubview(sumLabel_);
}

void UICashFlowPickerItem::loadCashFlow(const std::shared_ptr<Balance>& account) {
    // Stored before the null check, so a null account clears cashFlow() while the labels keep
    // their earlier texts.
    cashFlow_ = account;
    if (!account)
        return;
    imageButton_->setImage(pickerIconOf(*account));
    titleLabel_->setText(account->name());
    // A credit card shows its limit less its sum: a limit of 1000 and a sum of 300 give 700. Other
    // types show the sum itself.
    const double amount = account->balanceType() == Balance::kCreditCard
                              ? account->limit() - account->sum()
                              : account->sum();
    sumLabel_->setText(RoundingMethods::bankingRoundingString(
        RoundingMethods::bankingRounding(amount), account->currencySymbol()));
    descriptionLabel_->setText(account->description());
    // The icon and the description decide positions and visibility, so new data needs a new layout
    // pass.
    setNeedsLayout();
}

void UICashFlowPickerItem::layoutSubviews() {
    const bool hasIcon = imageButton_->image() != nullptr;
    imageButton_->setHidden(!hasIcon);
    imageButton_->setFrame({5, 2, 40, 40});
    // With an icon the text starts 5 points after its right edge at 45; without one it moves to
    // the left margin. The three labels stack from 2 to 42, the same height as the icon, and a
    // hidden description keeps its strip.
    const double x = hasIcon ? 50 : 5;
    const double width = bounds().size.width - x - 1;
    titleLabel_->setFrame({x, 2, width, 15});
    descriptionLabel_->setFrame({x, 17, width, 10});
    descriptionLabel_->setHidden(descriptionLabel_->text().empty());
    sumLabel_->setFrame({x, 27, width, 15});
}

// --- UICashFlowPicker ----------------------------------------------------------------------------

std::shared_ptr<UICashFlowPicker> UICashFlowPicker::make(const platform::Rect& frame) {
    auto picker = std::make_shared<UICashFlowPicker>(frame);
    picker->setDataSource(picker);
    picker->setDelegate(picker);
    return picker;
}

UICashFlowPicker::UICashFlowPicker(const platform::Rect& frame) : platform::PickerView(frame) {
    setShowsSelectionIndicator(true);
}

void UICashFlowPicker::loadData() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto& provider = app ? app->dataProvider() : nullptr;
    const auto logic = provider ? provider->getLogicForType<Balance>() : nullptr;
    // Without an app, a provider or the logic object, the rows already shown stay as they are.
    if (!logic)
        return;
    // A missing list counts as empty, so the other kind of account is still shown.
    auto cash =
        logic->getArrayByBalanceTypeIsList(Balance::kCash, true).value_or(BalanceLogic::Accounts{});
    auto cards = logic->getArrayByBalanceTypeIsList(Balance::kCreditCard, true)
                     .value_or(BalanceLogic::Accounts{});
    // On the main thread the rows are ready when loadData returns, and a selection can follow at
    // once. From another thread they appear only after the queued block has run.
    if (platform::Queue::isMainThread()) {
        updateInterface(cash, cards);
        return;
    }
    // The weak pointer lets the picker be destroyed before the block runs; the update is then
    // dropped.
    const std::weak_ptr<platform::View> weakSelf = sharedFromThis();
    platform::Queue::main().async([weakSelf, cash = std::move(cash), cards = std::move(cards)] {
        if (const auto self = std::static_pointer_cast<UICashFlowPicker>(weakSelf.lock()))
            self->updateInterface(cash, cards);
    });
}

void UICashFlowPicker::updateInterface(
    const std::vector<std::shared_ptr<Balance>>& cashAssets,
    const std::vector<std::shared_ptr<Balance>>& cashLiabilities) {
    // The items are rebuilt on each load, and nothing here carries the chosen account over to its
    // new row.
    pickerViews_.clear();
    // Must match the width given by pickerViewWidthForComponent, which also takes 20 points off
    // the bounds.
    const double width = bounds().size.width - 20;
    for (const auto* list : {&cashAssets, &cashLiabilities})
        for (const auto& account : *list) {
            auto item =
                std::make_shared<UICashFlowPickerItem>(platform::Rect{0, 0, width, kRowHeight});
            item->loadCashFlow(account);
            pickerViews_.push_back(std::move(item));
        }
    // The reload comes last because the picker's callbacks read the finished list.
    reloadComponent(0);
}

std::shared_ptr<Balance> UICashFlowPicker::getFirstCashFlow() const {
    return pickerViews_.empty() ? nullptr : pickerViews_.front()->cashFlow();
}

std::shared_ptr<Balance> UICashFlowPicker::getSelectedCashFlow() const {
    if (pickerViews_.empty())
        return nullptr;
    const int row = selectedRowInComponent(0);
    // The picker's row may not fit the list, so it is checked first; testing for a negative row
    // before the cast keeps -1 from becoming a huge index.
    if (row < 0 || static_cast<std::size_t>(row) >= pickerViews_.size())
        return nullptr;
    return pickerViews_[static_cast<std::size_t>(row)]->cashFlow();
}

void UICashFlowPicker::setSelectedCashFlow(const std::shared_ptr<Balance>& account) {
    if (!account)
        return;
    for (std::size_t row = 0; row < pickerViews_.size(); ++row) {
        const auto& shown = pickerViews_[row]->cashFlow();
        // Accounts are matched by primary key, so another object for the same account is found
        // too. If none matches, the selection does not change.
        if (shown && shown->primaryKey() == account->primaryKey()) {
            selectRowInComponent(static_cast<int>(row), 0, true);
            return;
        }
    }
}

int UICashFlowPicker::pickerViewNumberOfRowsInComponent(platform::PickerView&, int component) {
    return component == 0 ? static_cast<int>(pickerViews_.size()) : 0;
}

std::optional<double> UICashFlowPicker::pickerViewWidthForComponent(platform::PickerView&, int) {
    return bounds().size.width - 20;
}

std::optional<std::string>
UICashFlowPicker::pickerViewTitleForRowForComponent(platform::PickerView&, int, int component) {
    if (component != 0)
        return std::nullopt;
    return std::string("CashFlow");
}

// Each row has its own item kept in pickerViews_, so the view offered for reuse is ignored.
std::shared_ptr<platform::View> UICashFlowPicker::pickerViewViewForRowForComponentReusingView(
    platform::PickerView&, int row, int component, std::shared_ptr<platform::View>) {
    if (component != 0 || row < 0 || static_cast<std::size_t>(row) >= pickerViews_.size())
        return nullptr;
    return pickerViews_[static_cast<std::size_t>(row)];
}

void UICashFlowPicker::pickerViewDidSelectRowInComponent(platform::PickerView&, int row, int) {
    if (pickerViews_.empty() || row < 0 || static_cast<std::size_t>(row) >= pickerViews_.size())
        return;
    // The listener may be absent; the choice can still be read through getSelectedCashFlow.
    if (const auto listener = customDelegate())
        listener->cashFlowSelected(pickerViews_[static_cast<std::size_t>(row)]->cashFlow());
}

} // namespace ledrix
