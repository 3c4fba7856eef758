/*
 * Edits one currency: name, rate, favourite mark and whether it is the base currency. The rate
 * field shows the value of one unit in the base currency, the inverse of the stored rate, so
 * buildCells inverts on the way in and saveButtonClick inverts on the way out. Name, rate and
 * favourite changes are written on save, while choosing the base currency takes effect at once
 * through makeBaseCurrency. That switch works on the table's load queue, and two flags make a save
 * tapped meanwhile wait until it is done.
 */
#include "lists/currency_view_controller.h"

#include "lists/currency_language_observer.h"

#include "ui/amount_cells.h"
#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"
#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/reference/currency_logic.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <cmath>

namespace ledrix {
namespace {

constexpr double kEditorFlagWidth = 40;
constexpr double kEditorFlagHeight = 30;

std::shared_ptr<DatabaseProvider> currencyEditorDataProvider() {
    auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

// Asked for when needed rather than stored, because this very screen can change which currency is
// the base.
std::shared_ptr<Currency> currencyEditorBaseCurrency() {
    auto store = currencyEditorDataProvider();
    return store ? store->defaultCurrency() : nullptr;
}

} // namespace

// --- CurrencyImageTableViewCell ------------------------------------------------------------------

CurrencyImageTableViewCell::CurrencyImageTableViewCell(std::string reuseIdentifier)
    : UIImageTableViewCell(std::move(reuseIdentifier)) {
    imageButton()->setResizeImage(true);
}

// Runs after the inherited layout so that these frames replace the ones set there.
void CurrencyImageTableViewCell::layoutSubviews() {
    UIImageTableViewCell::layoutSubviews();
    const platform::Size content = contentView()->bounds().size;
    const double height = content.height;
    imageButton()->setFrame(
        {5, (height - kEditorFlagHeight) / 2, kEditorFlagWidth, kEditorFlagHeight});
    // The clear button is counted as a square as wide as the row is high. In a row of 306 by 44
    // with a picture and a visible button, the text gets 306 - 50 - 44 = 212.
    const double clear = clearButton()->isHidden() ? 0 : height;
    const double x = imageValue() ? 50 : 10;
    textLabel()->setFrame({x, 0, content.width - x - clear, height});
}

// --- CurrencyViewController ----------------------------------------------------------------------

CurrencyViewController::CurrencyViewController(std::shared_ptr<Currency> currency)
    : UIBaseTableViewController(1, 0), currency_(std::move(currency)) {
    setHidesBottomBarWhenPushed(true);
    if (currency_)
        setTitleText(currency_->key());
    if (auto store = currencyEditorDataProvider())
        logic_ = store->getLogicForType<Currency>();
}

// Only the language observer has to be removed: the screen does not register with the currency
// logic as a target or delegate.
CurrencyViewController::~CurrencyViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Takes the value as shown in the field and checks the rate that would be stored for it, so the
// limits apply to the inverse. A value of 1.25 is tested as 0.8.
bool CurrencyViewController::isAcceptableRateValue(double value) {
    // Rejects NaN, infinity, zero and negative numbers before the division.
    if (!std::isfinite(value) || value <= 0)
        return false;
    const double rate = 1.0 / value;
    // The inverse needs its own finite check, since a tiny value such as 1e-310 overflows to
    // infinity.
    return std::isfinite(rate) && rate >= kMinimumRate && rate <= kMaximumRate;
}

void CurrencyViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The button belongs to the screen, so its action holds the screen weakly to avoid a cycle.
    const std::weak_ptr<CurrencyViewController> weakSelf =
        std::static_pointer_cast<CurrencyViewController>(shared_from_this());
    auto save =
        UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24}, localizedString("SaveButtonTitle"));
    save->addAction(
        [weakSelf](platform::Control&) {
            if (auto screen = weakSelf.lock())
                screen->saveButtonClick();
        },
        platform::ControlEventTouchUpInside);
    setRightButton(save);
    // The cells are built before language notices are observed, so a notice finds them in place.
    buildCells();
    observeLanguageChanges(std::static_pointer_cast<CurrencyViewController>(shared_from_this()));
}

// The title is the currency's key and needs no translation. The name field is not touched either,
// so a name being typed survives a change of language.
void CurrencyViewController::setLocalizedText() {
    const std::string save = localizedString("SaveButtonTitle");
    if (const auto& button = rightButton()) {
        button->setTitle(save, platform::ControlStateNormal);
        button->setTitle(save, platform::ControlStateHighlighted);
    }
    // buildCells creates all the cells together, so this one test covers the others used below.
    // Without a currency there are none.
    if (!textEditCell_)
        return;
    textEditCell_->setTextString(localizedString("GuideNameTitle"));
    isFavoriteSwitchCell_->textLabel()->setText(localizedString("AddToFavorite"));
    isDefaultCell_->textLabel()->setText(localizedString("SetAsBaseCurrency"));
    if (auto table = tableView())
        table->reloadData();
}

// The cells are built once and kept as members instead of being taken from the table's reuse pool,
// because they hold the unsaved input.
void CurrencyViewController::buildCells() {
    if (!currency_)
        return;
    currencyCell_ = std::make_shared<CurrencyImageTableViewCell>("ImageTableViewCellIdentif");
    currencyCell_->setImage(currency_->image());
    currencyCell_->setTextString(currency_->key());
    currencyCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);

    textEditCell_ = std::make_shared<UITextEditTableViewCell>("TextEditTableViewCellIdentif");
    textEditCell_->setTextString(localizedString("GuideNameTitle"));
    textEditCell_->textField()->setText(currency_->name());

    const bool isBase = currency_->isDefault();
    sumEditCell_ = std::make_shared<UICalculatorEditTableViewCell>("CalculatorEditCellIdentif");
    sumEditCell_->setDecimalPlaces(100);
    auto base = currencyEditorBaseCurrency();
    // With no base currency to be found, the currency's own symbol stands on both sides.
    showRateCaption(currency_->symbol(), base ? base->symbol() : currency_->symbol());
    // The base currency is worth exactly 1 of itself, so its field shows 1 and is locked. For
    // another currency a stored rate of 0.8 is shown as 1.25.
    sumEditCell_->setValue(isBase ? 1.0 : 1.0 / currency_->rate());
    sumEditCell_->textField()->setUserInteractionEnabled(!isBase);

    isFavoriteSwitchCell_ = std::make_shared<UISwitchTableViewCell>("SwitchCellIdentif");
    isFavoriteSwitchCell_->textLabel()->setText(localizedString("AddToFavorite"));
    isFavoriteSwitchCell_->setOn(currency_->isFavorite());

    isDefaultCell_ = std::make_shared<UIBaseTableViewCell>("BaseCurrencyCellIdentif");
    isDefaultCell_->textLabel()->setText(localizedString("SetAsBaseCurrency"));
    isDefaultCell_->textLabel()->setFont(isDefaultCell_->textLabel()->font().fontWithSize(14));
    isDefaultCell_->setAccessoryType(isBase ? platform::TableViewCellAccessoryType::Checkmark
                                            : platform::TableViewCellAccessoryType::None);
}

void CurrencyViewController::showRateCaption(const std::string& leftSymbol,
                                             const std::string& rightSymbol) {
    sumEditCell_->setTextString("1 " + leftSymbol + " / 1 " + rightSymbol);
    sumEditCell_->setNeedsLayout();
}

std::shared_ptr<platform::TableViewCell>
CurrencyViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                       const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    // Section 1 holds just the base currency row. The other paths are read as rows of the first
    // section, where a row past 2 gives the favourite switch.
    if (path.section == 1) {
        cell = isDefaultCell_;
    } else {
        switch (path.row) {
        case 0:
            cell = currencyCell_;
            break;
        case 1:
            cell = textEditCell_;
            break;
        case 2:
            cell = sumEditCell_;
            break;
        default:
            cell = isFavoriteSwitchCell_;
            break;
        }
    }
    // Covers an editor opened without a currency, since the table still needs a cell for each row.
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>("EmptyCurrencyCell");
    customizeCell(*cell, path);
    return cell;
}

void CurrencyViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.section == 1)
        makeBaseCurrency();
}

void CurrencyViewController::makeBaseCurrency() {
    // Does nothing for a currency that is already the base, so a second tap does not start another
    // switch.
    if (!currency_ || currency_->isDefault() || !sumEditCell_)
        return;
    auto logic = logic_.lock();
    auto table = tableView();
    // Tested before anything is changed, so a missing logic or table leaves both the currency and
    // the cells as they were.
    if (!logic || !table)
        return;
    // The object and the cells change at once on the main queue, so the user sees the result
    // before the store has finished.
    currency_->setIsDefault(true);
    currency_->setIsFavorite(true);
    isDefaultCell_->setAccessoryType(platform::TableViewCellAccessoryType::Checkmark);
    isFavoriteSwitchCell_->setOn(true);
    showRateCaption(currency_->symbol(), currency_->symbol());
    sumEditCell_->textField()->setUserInteractionEnabled(false);
    sumEditCell_->setValue(1);

    // Set before the work is queued, so a save tapped straight afterwards already sees it.
    baseSwitchPending_ = true;
    const std::weak_ptr<CurrencyViewController> weakSelf =
        std::static_pointer_cast<CurrencyViewController>(shared_from_this());
    const std::shared_ptr<Currency> currency = currency_;
    // The block owns the logic and the currency, so the switch is carried through even if the user
    // leaves the screen. The screen is held weakly and is used only back on the main queue.
    table->q_loadTransactionData()->async([logic, currency, weakSelf] {
        logic->editDefaultCurrency(currency);
        logic->editObject(currency);
        platform::Queue::main().async([weakSelf] {
            auto screen = weakSelf.lock();
            if (!screen)
                return;
            // Has to be cleared before the save below, which would otherwise put itself off again.
            screen->baseSwitchPending_ = false;
            if (screen->sumEditCell_)
                screen->sumEditCell_->setValue(screen->currency_->rate());
            // The exchange resets the request before the save runs, so a waiting save is carried
            // out once.
            if (std::exchange(screen->saveAfterBaseSwitch_, false))
                screen->saveButtonClick();
        });
    });
}

void CurrencyViewController::endEditingInCells() {
    if (textEditCell_)
        textEditCell_->resignFirstResponder();
    if (sumEditCell_)
        sumEditCell_->resignFirstResponder();
}

void CurrencyViewController::saveButtonClick() {
    if (!currency_ || !sumEditCell_)
        return;
    // Ends the input in both fields first, before any value is read from them.
    endEditingInCells();
    // Saving now would write the same currency while the load queue is still switching the base.
    // The tap is remembered and repeated when the switch reports back.
    if (baseSwitchPending_) {
        saveAfterBaseSwitch_ = true;
        return;
    }
    const double value = sumEditCell_->value();
    // Nothing has been written to the currency by this point, so a refused value leaves it
    // unchanged and the screen stays open for a correction.
    if (!isAcceptableRateValue(value)) {
        auto alert = std::make_shared<UICustomAlertView>(
            std::nullopt, localizedString("CurrencyErrorNullRate"),
            std::weak_ptr<platform::AlertViewDelegate>{}, localizedString("OkButtonTitle"));
        alert->show();
        return;
    }
    currency_->setName(textEditCell_->textField()->text());
    // Turns the shown value back into units per base unit, so 1.25 is stored as 0.8. For the base
    // currency the field is ignored and the rate is exactly 1.
    currency_->setRate(currency_->isDefault() ? 1.0 : 1.0 / value);
    currency_->setIsFavorite(isFavoriteSwitchCell_->on());
    if (auto logic = logic_.lock())
        logic->editObject(currency_);
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
