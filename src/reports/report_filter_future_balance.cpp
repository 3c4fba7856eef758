/*
 * Fills the legend rows and turns taps on them, and on the switch above them, into stored choices.
 * A row's cell is built from the series at the row's index, and a tap flips the flag in that same
 * shared object before the row is reloaded, so the new tick comes from the flag and not from the
 * store. The settings handler is fetched afresh for each use; without one the screen still reacts
 * and notifies, but stores nothing. Both kinds of change notify last, so a listener finds the new
 * state already in place.
 */
#include "reports/report_filter_future_balance.h"

#include "reports/report_items.h"

#include "lists/icon_images.h"

#include "ui/custom_segmented_control.h"

#include "store/balance.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/graphics/font.h"
#include "platform/uikit/label.h"

namespace ledrix {

namespace {

// Gives null when there is no data provider, so callers test the result before using it.
std::shared_ptr<SettingsHandler> futureBalanceFilterSettings() {
    const auto provider = guideDataProvider();
    return provider ? provider->settingsHandler() : nullptr;
}

} // namespace

// --- LegendTableViewCell -----------------------------------------------------------------------

LegendTableViewCell::LegendTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    // Only the size matters here; layoutSubviews moves the square into place from the row's
    // height.
    colorView_ = std::make_shared<platform::View>(platform::Rect{0, 0, kSquareSide, kSquareSide});
    contentView()->addSubview(colorView_);
}

// Sets tick, text and colour on each call, so a reused cell keeps none of them from its former
// row. A null series gives no tick, an empty text and a clear square; a series without an account
// keeps its tick and colour and loses only the text.
void LegendTableViewCell::setItem(std::shared_ptr<FutureBalanceReportItem> series) {
    series_ = std::move(series);
    UIBaseTableViewCell::setItem(series_ ? series_->item : nullptr);
    const bool checked = series_ && series_->isChecked;
    setAccessoryType(checked ? platform::TableViewCellAccessoryType::Checkmark
                             : platform::TableViewCellAccessoryType::None);
    textLabel()->setText(series_ && series_->item ? series_->item->name() : std::string());
    textLabel()->setFont(platform::Font::boldSystemFontOfSize(15));
    colorView_->setBackgroundColor(series_ ? series_->color : platform::Color::clearColor());
    setNeedsLayout();
}

void LegendTableViewCell::layoutSubviews() {
    // The base layout has to run first, because the label's y and height are read back from its
    // result. In a content area of 320 by 44 the square lands at x 10, y 12, and the label starts
    // at 10 + 20 + 10 = 40 with a width of 320 - 10 - 40 = 270.
    UIBaseTableViewCell::layoutSubviews();
    const platform::Rect content = contentView()->bounds();
    colorView_->setFrame({10, (content.size.height - kSquareSide) / 2, kSquareSide, kSquareSide});
    const platform::Rect text = textLabel()->frame();
    const double x = colorView_->frame().origin.x + kSquareSide + 10;
    textLabel()->setFrame({x, text.origin.y, content.size.width - 10 - x, text.size.height});
}

// --- FutureBalanceFiltrViewController ----------------------------------------------------------

FutureBalanceFiltrViewController::FutureBalanceFiltrViewController()
    : UIBaseTableViewController(1, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("FutureBalanceReportTitle"));
}

void FutureBalanceFiltrViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const double width = tableView()->bounds().size.width;
    auto header = std::make_shared<platform::View>(platform::Rect{0, 0, width, 56});
    mergeSegmentControll_ =
        std::make_shared<UICustomSegmentedControl>(platform::Rect{5, 15, width - 10, 30});
    mergeSegmentControll_->setItems(
        {localizedString("FiltrTypeAllTitle"), localizedString("MergeDataTitle")});
    const auto settings = futureBalanceFilterSettings();
    // Segment 1 is the merged line, segment 0 the separate accounts, which is also the choice when
    // there are no settings.
    mergeSegmentControll_->setSelectedIndex(
        settings && settings->futureBalanceShowMergedData() ? 1 : 0);
    // The screen owns the switch and the switch holds this action, so a strong pointer in the
    // lambda would keep both alive for good.
    const std::weak_ptr<FutureBalanceFiltrViewController> weakSelf =
        std::static_pointer_cast<FutureBalanceFiltrViewController>(sharedFromThis());
    mergeSegmentControll_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->changeMergeClick();
        },
        platform::ControlEventValueChanged, this);
    header->addSubview(mergeSegmentControll_);
    tableView()->setTableHeaderView(header);
    tableView()->reloadData();
}

// Flips the stored flag without looking at the selected segment. The two agree because viewDidLoad
// starts them equal, so this must run exactly once for each change of the switch.
void FutureBalanceFiltrViewController::changeMergeClick() {
    const auto keep = sharedFromThis();
    if (const auto settings = futureBalanceFilterSettings())
        settings->setFutureBalanceShowMergedData(!settings->futureBalanceShowMergedData());
    notifyItemSelected(std::any());
}

std::shared_ptr<platform::TableViewCell>
FutureBalanceFiltrViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) {
    static const std::string identifier = "BalanceTableViewCell";
    auto cell = std::dynamic_pointer_cast<LegendTableViewCell>(
        table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = std::make_shared<LegendTableViewCell>(identifier);
    // at() throws for a row outside the list, a negative one included, since the cast turns it
    // into a huge index.
    cell->setItem(itemsArray_.at(static_cast<std::size_t>(path.row)));
    customizeCell(*cell, path);
    return cell;
}

void FutureBalanceFiltrViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    const auto keep = sharedFromThis();
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= itemsArray_.size())
        return;
    // A copy of the pointer, so the series outlives a listener that replaces the list.
    const auto series = itemsArray_[static_cast<std::size_t>(path.row)];
    series->isChecked = !series->isChecked;
    if (const auto settings = futureBalanceFilterSettings(); settings && series->item) {
        if (series->isChecked)
            settings->futureBalanceArrayAddItem(series->item);
        else
            settings->futureBalanceArrayRemoveItem(series->item);
    }
    table.deselectRowAtIndexPath(path, true);
    // Must follow the flip above: the reload asks for the cell again, and its setItem reads
    // isChecked.
    table.reloadRowsAtIndexPaths({path}, platform::TableViewRowAnimation::Fade);
    notifyItemSelected(series);
}

} // namespace ledrix
