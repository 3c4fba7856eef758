/*
 * Runs a currency converter screen: an amount in one currency, times a rate, gives an amount in
 * another, which Save hands to the delegate. The rate row sits in the middle: it is filled from
 * the two currencies, may be typed over, and both conversion directions read it back from the row
 * rather than from the currencies. The cells are made when the view loads, so methods that can run
 * earlier check for the rate cell first. A rate refresh makes the screen the delegate of the
 * currency logic until success or failure is reported.
 */
#include "lists/converter_view_controller.h"

#include "lists/currency_language_observer.h"
#include "lists/currency_list_view_controller.h"
#include "lists/currency_table_view_cell.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"
#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/image.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

namespace ledrix {
namespace {

// Set on the rate row alone; the two sum rows keep the setting of their own cell class.
constexpr int kConverterRateDecimalPlaces = 4;

// Both outcomes of a refresh end here, so the indicator that refreshButtonClick turned on goes off
// on success and on failure alike.
void hideConverterDownloadIndicators() {
    platform::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    if (auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
}

} // namespace

// --- RateTableViewCell ---------------------------------------------------------------------------

RateTableViewCell::RateTableViewCell(std::string reuseIdentifier)
    : UICalculatorEditTableViewCell(std::move(reuseIdentifier)) {
    // Only the sizes matter here; layoutSubviews sets the positions, and repeats the same sizes.
    refreshButton_ = UIConfiguration::refreshButtonWithFrame({0, 0, 40, 26});
    calculateButton_ =
        UIConfiguration::deleteButtonWithFrame({0, 0, 120, 37}, localizedString("CalculateButton"));
    contentView()->addSubview(refreshButton_);
    contentView()->addSubview(calculateButton_);
}

// Makes room for the two buttons at the right end of the row. The base layout must run first,
// because the narrowing below subtracts from the frames as they stand at that moment.
void RateTableViewCell::layoutSubviews() {
    UICalculatorEditTableViewCell::layoutSubviews();
    auto narrow = [](const std::shared_ptr<platform::View>& view, double by) {
        if (!view)
            return;
        platform::Rect frame = view->frame();
        // The width stops at zero: a view 100 wide narrowed by 125 gets 0, not -25.
        frame.size.width = std::max(0.0, frame.size.width - by);
        view->setFrame(frame);
    };
    // The row's picture is drawn for the full width: at these widths it keeps both its rounded
    // ends instead of stretching one column after the left one.
    const std::string pictureName = backgroundImageName();
    if (!pictureName.empty()) {
        auto fit = [](const std::shared_ptr<platform::View>& view, const std::string& name) {
            auto imageView = std::dynamic_pointer_cast<platform::ImageView>(view);
            auto image = platform::Image::imageNamed(name);
            // The outer 12 points on each side keep their shape and only the middle stretches. A
            // missing picture leaves the view's current image in place.
            if (imageView && image)
                imageView->setImage(image->resizableImage({12, 12, 12, 12},
                                                          platform::Image::ResizingMode::Stretch));
        };
        fit(backgroundView(), pictureName);
        std::string highlighted = pictureName;
        // The word goes in before the last four characters, so "Cell.png" becomes
        // "CellHighlighted.png". The name must therefore end in a dot and a three-letter
        // extension; with fewer than four characters the position would wrap around and insert
        // would throw.
        highlighted.insert(highlighted.size() - 4, "Highlighted");
        fit(selectedBackgroundView(), highlighted);
    }
    narrow(backgroundView(), 125);
    narrow(selectedBackgroundView(), 165);
    narrow(textField(), 175);
    const platform::Size content = contentView()->bounds().size;
    // Measured from the right edge: in a row 320 wide and 44 high the refresh button covers 150 to
    // 190 at height 9, and the calculate button 200 to 320 at height 3.5. Changing a button's
    // width means changing these offsets and the narrowing amounts together.
    refreshButton_->setFrame({content.width - 170, (content.height - 26) / 2, 40, 26});
    calculateButton_->setFrame({content.width - 120, (content.height - 37) / 2, 120, 37});
}

// --- CurrencyConverterViewController -------------------------------------------------------------

CurrencyConverterViewController::CurrencyConverterViewController()
    : UIBaseTableViewController(1, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("ConvertorTitle"));
    // Without an application delegate or a data store the logic stays empty; the screen still
    // converts, but the refresh button does nothing.
    if (auto app = ZembraLedrixAppDelegate::appDelegate())
        if (auto store = app->dataProvider())
            logic_ = store->getLogicForType<Currency>();
}

CurrencyConverterViewController::~CurrencyConverterViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    auto logic = logic_.lock();
    // Only the answer this screen asked for is cleared; a list's refresh keeps its own.
    if (logic && !logic->hasDelegate())
        logic->setDelegate({});
}

// Gives the output units for one input unit, which holds as long as both rates are counted against
// the same base. Input rate 2 and output rate 3 give 1.5. A missing currency counts as rate 1, so
// two missing ones give 1.
double CurrencyConverterViewController::conversionRate(const Currency* input,
                                                       const Currency* output) {
    const double inputRate = input ? input->rate() : 1.0;
    const double outputRate = output ? output->rate() : 1.0;
    return outputRate / inputRate;
}

void CurrencyConverterViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The button actions hold the screen weakly: the screen owns the cells and the cells own the
    // buttons, so a strong reference here would form a cycle and the screen would never be freed.
    const std::weak_ptr<CurrencyConverterViewController> weakSelf =
        std::static_pointer_cast<CurrencyConverterViewController>(shared_from_this());
    setCancelAndSaveButtons(weakSelf.lock(), &CurrencyConverterViewController::cancelButtonClick,
                            &CurrencyConverterViewController::saveButtonClick);

    inputSumCell_ = std::make_shared<UICalculatorEditTableViewCell>("InputSumCell");
    inputSumCell_->setTextString(localizedString("SumCellTitle"));
    inputSumCell_->setValue(inputSum_);

    outputSumCell_ = std::make_shared<UICalculatorEditTableViewCell>("OutputSumCell");
    outputSumCell_->setTextString(localizedString("OutputSumTitle"));
    // The result is only shown, not typed; it changes through convertForward.
    outputSumCell_->textField()->setUserInteractionEnabled(false);
    outputSumCell_->setValue(outputSum_);

    rateCell_ = std::make_shared<RateTableViewCell>("RateCell");
    rateCell_->setDecimalPlaces(kConverterRateDecimalPlaces);
    rateCell_->textField()->setClearButtonMode(platform::TextFieldViewMode::Never);
    rateCell_->calculateButton()->addAction(
        [weakSelf](platform::Control&) {
            if (auto screen = weakSelf.lock())
                screen->convertForward();
        },
        platform::ControlEventTouchUpInside);
    rateCell_->refreshButton()->addAction(
        [weakSelf](platform::Control&) {
            if (auto screen = weakSelf.lock())
                screen->refreshButtonClick();
        },
        platform::ControlEventTouchUpInside);
    // Must come before the conversion at the end of this method, which reads the rate from this
    // row.
    showRate();

    inputCurrencyCell_ = std::make_shared<CurrencyTableViewCell>("InputCurrencyCell");
    inputCurrencyCell_->setCurrency(inputCurrency_);
    inputCurrencyCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);

    // A preset output sum wins over a preset input sum: output 150 at rate 1.5 fills the input
    // with 100. With no output sum the input is converted forward instead.
    if (outputSum_ != 0)
        convertBackward();
    else
        convertForward();
    observeLanguageChanges(
        std::static_pointer_cast<CurrencyConverterViewController>(shared_from_this()));
}

void CurrencyConverterViewController::setLocalizedText() {
    setTitleText(localizedString("ConvertorTitle"));
    // The title is set for both states, so a pressed button does not show text in the former
    // language.
    auto retitle = [](const std::shared_ptr<platform::Button>& button, const std::string& title) {
        if (!button)
            return;
        button->setTitle(title, platform::ControlStateNormal);
        button->setTitle(title, platform::ControlStateHighlighted);
    };
    retitle(leftButton(), localizedString("CancelButtonTitle"));
    retitle(rightButton(), localizedString("SaveButtonTitle"));
    // The cells are all made in viewDidLoad, so this one check covers the others used below.
    if (!rateCell_)
        return;
    retitle(rateCell_->calculateButton(), localizedString("CalculateButton"));
    inputSumCell_->setTextString(localizedString("SumCellTitle"));
    outputSumCell_->setTextString(localizedString("OutputSumTitle"));
    if (auto table = tableView())
        table->reloadData();
}

// Puts the rate worked out from the currencies into the row, replacing a rate the user typed.
// Symbols "A" and "B" give the label "A/B"; a missing currency leaves its side of the slash empty.
// The rate cell must exist.
void CurrencyConverterViewController::showRate() {
    const std::string inputSymbol = inputCurrency_ ? inputCurrency_->symbol() : "";
    const std::string outputSymbol = outputCurrency_ ? outputCurrency_->symbol() : "";
    rateCell_->setTextString(inputSymbol + "/" + outputSymbol);
    rateCell_->setValue(RoundingMethods::bankingCurrencyRounding(
        conversionRate(inputCurrency_.get(), outputCurrency_.get())));
}

// The braced list needs a single element type, hence the cast of the rate cell to its base class.
// Cells not yet made are skipped.
void CurrencyConverterViewController::endEditingInCells() {
    for (const auto& cell : {inputSumCell_, outputSumCell_,
                             std::static_pointer_cast<UICalculatorEditTableViewCell>(rateCell_)})
        if (cell)
            cell->resignFirstResponder();
}

// Multiplies what the rows hold, so a typed rate counts: 100 at rate 1.5 gives 150. Editing is
// ended before the values are read.
void CurrencyConverterViewController::convertForward() {
    if (!rateCell_)
        return;
    endEditingInCells();
    outputSumCell_->setValue(inputSumCell_->value() * rateCell_->value());
}

void CurrencyConverterViewController::convertBackward() {
    if (!rateCell_)
        return;
    endEditingInCells();
    const double rate = rateCell_->value();
    // A typed rate of 0 cannot be divided by: both amounts stay as they are.
    if (rate == 0)
        return;
    inputSumCell_->setValue(outputSumCell_->value() / rate);
}

// Section 0 holds the input sum and its currency, section 1 the rate, and the remaining one the
// result. The same member cells are returned every time, so typed values survive a table reload.
std::shared_ptr<platform::TableViewCell>
CurrencyConverterViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    if (path.section == 0)
        cell = path.row == 0 ? std::static_pointer_cast<UIBaseTableViewCell>(inputSumCell_)
                             : std::static_pointer_cast<UIBaseTableViewCell>(inputCurrencyCell_);
    else if (path.section == 1)
        cell = rateCell_;
    else
        cell = outputSumCell_;
    // Reached when the table asks before viewDidLoad has made the cells.
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>("EmptyConverterCell");
    customizeCell(*cell, path);
    return cell;
}

void CurrencyConverterViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    endEditingInCells();
    table.deselectRowAtIndexPath(path, true);
    // Only the currency row opens something; the rest are merely deselected.
    if (path.section != 0 || path.row != 1)
        return;
    auto list = std::make_shared<CurrencyListViewController>();
    list->setDelegate(
        std::static_pointer_cast<CurrencyConverterViewController>(shared_from_this()));
    if (auto navigation = navigationController())
        navigation->pushViewController(list, true);
}

void CurrencyConverterViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                     const std::any& item) {
    if (!dynamic_cast<CurrencyListViewController*>(&sender))
        return;
    // The pointer form of any_cast gives null for another type instead of throwing. The type must
    // match exactly: a plain Currency pointer would be ignored.
    const auto* currency = std::any_cast<std::shared_ptr<Currency>>(&item);
    if (!currency || !*currency)
        return;
    // Stored before the cell check, so a currency chosen before the view loads is picked up by
    // viewDidLoad.
    inputCurrency_ = *currency;
    if (!rateCell_)
        return;
    inputSumCell_->setValue(inputSumCell_->value());
    // Only the rate follows the new currency here; the output sum waits for the calculate button.
    showRate();
    inputCurrencyCell_->setCurrency(inputCurrency_);
    if (auto table = tableView())
        table->reloadData();
}

void CurrencyConverterViewController::refreshButtonClick() {
    endEditingInCells();
    auto logic = logic_.lock();
    if (!logic)
        return;
    platform::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    // Set before the update is scheduled, so the answer finds this screen as its receiver.
    logic->setDelegate(
        std::static_pointer_cast<CurrencyConverterViewController>(shared_from_this()));
    const std::weak_ptr<CurrencyLogic> weakLogic = logic;
    // The delayed block holds the logic weakly and the screen not at all; if the logic is gone
    // when the delay ends, no update starts.
    platform::Queue::main().after(kRefreshDelay, [weakLogic] {
        if (auto delayed = weakLogic.lock())
            delayed->updateCurrencyRates();
    });
}

// Gives up the delegate role after an answer, so later updates started elsewhere are not reported
// to this screen.
void CurrencyConverterViewController::endRefresh() {
    if (auto logic = logic_.lock())
        logic->setDelegate({});
}

// The rate is read again from the currencies held here; the sums are not converted again. The view
// may not have loaded, hence the check.
void CurrencyConverterViewController::currencyRatesUpdateDidDidFinish() {
    if (rateCell_)
        showRate();
    hideConverterDownloadIndicators();
    endRefresh();
}

void CurrencyConverterViewController::currencyRatesUpdateDidFailWithError(
    const std::string& error) {
    hideConverterDownloadIndicators();
    // The alert gets no delegate because its single button needs no follow-up. The rate row keeps
    // its value.
    auto alert = std::make_shared<UICustomAlertView>(localizedString("ErrorDialogTitle"), error,
                                                     std::weak_ptr<platform::AlertViewDelegate>{},
                                                     localizedString("OkButtonTitle"));
    alert->show();
    endRefresh();
}

void CurrencyConverterViewController::saveButtonClick() {
    endEditingInCells();
    auto receiver = delegate();
    // Without a receiver, or before the cells exist, the screen neither sends anything nor closes.
    if (!receiver || !outputSumCell_)
        return;
    // Keeps the screen alive to the end of the method, since the receiver's reaction or the pop
    // may drop its last other owner.
    const auto keep = shared_from_this();
    // No conversion runs here: the sum sent is the one the output row holds, without its currency.
    notifyItemSelected(outputSumCell_->value());
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Closes the screen without notifying the delegate.
void CurrencyConverterViewController::cancelButtonClick() {
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
