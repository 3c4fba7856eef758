/*
 * Builds the export form and turns its two segmented choices into one run of the export driver or
 * of the printer. Button handlers reach the screen through a weak reference, while the delayed
 * export job holds it strongly until the work has run. A change in the format row comes back
 * through setSelectedIndex, which swaps the stored channel cell and reloads the table; the two
 * stored cells are where the choices live, and they are read when the export starts. The paths
 * that start behind the wait window also end in code that hides it. The lower half is a generic
 * tick list that notifies its delegate before it pops itself, and the function that hooks the
 * export screen into the shell.
 */
#include "exchange/export/export_screen.h"

#include "exchange/export/diagram_report_pdf.h"
#include "exchange/export/export_filter_screen.h"
#include "exchange/export/export_logic.h"

#include "shell/shell_screens.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"
#include "ui/help_view.h"
#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "logic/rules/formatters.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/image.h"
#include "platform/services/print_interaction_controller.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_item.h"

namespace ledrix {

namespace {

// Row 0 takes the first height both for the row and for its label, so the two stay in step; the
// two segmented rows share the second.
constexpr double kExportPeriodRowHeight = 48;
constexpr double kExportChoiceRowHeight = 70;

// Gives an empty weak pointer when no store is open, so callers hand it on without a check of
// their own and whoever locks it has to expect null.
std::weak_ptr<BaseProvider> exportScreenProvider() {
    const auto store = openDataStore();
    return store ? store->dataProvider() : nullptr;
}

void showExportWaitWindow() {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->showWaitWindowWithType(kWaitViewTypeExport);
}

// Replaces the first "%@" and leaves later ones alone: "No %@ in %@" with "a" becomes "No a in
// %@". A format without the mark comes back unchanged. The 2 is the length of the mark.
std::string replaceFirstPlaceholderOfExportScreen(std::string format, const std::string& value) {
    const auto at = format.find("%@");
    if (at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

} // namespace

// Passed as a plain function pointer to the account type picker, which calls it with row numbers.
// The case values are therefore row positions too, and a new type needs both a case here and a
// higher kAccountTypeCount.
std::string qifAccountTypeText(int accountType) {
    switch (accountType) {
    case 0:
        return localizedString("AccountTypeCash");
    case 1:
        return localizedString("AccountTypeBank");
    case 2:
        return localizedString("AccountTypeCCard");
    default:
        return {};
    }
}

// --- ExportListViewController ------------------------------------------------------------------

ExportListViewController::ExportListViewController() : UIBaseTableViewController(0, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("ExportPageTitle"));
    setTabBarItem(std::make_shared<platform::TabBarItem>(localizedString("ExportPageTitle"),
                                                         platform::Image::imageNamed("2.png"), 0));
}

// Needs a shared_ptr that already owns the screen. None exists while the constructor runs, so the
// handlers and the cell delegate are set up in viewDidLoad instead.
std::shared_ptr<ExportListViewController> ExportListViewController::self() {
    return std::static_pointer_cast<ExportListViewController>(sharedFromThis());
}

// Segment positions and driver kinds are numbered differently, so a segment index must pass
// through here before it reaches ExportLogic. An index outside the three segments, such as -1,
// ends up as QIF.
int ExportListViewController::driverTypeForFormat(int format) {
    switch (format) {
    case kFormatPdf:
        return ExportLogic::kPdf;
    case kFormatCsv:
        return ExportLogic::kCsv;
    default:
        return ExportLogic::kQif;
    }
}

// The order of the segments has to match kChannelEmail, kChannelFileSharing and kChannelPrint,
// since the selected index is later used directly as the channel. Print comes last so that adding
// or dropping it leaves the first two indexes as they were.
std::shared_ptr<UISegmentedControlCell> ExportListViewController::makeMethodCell(bool withPrint,
                                                                                 int selected) {
    auto cell =
        UISegmentedControlCell::make(platform::TableViewCellStyle::Default, "ExportMethodCell");
    cell->textLabel()->setText(localizedString("ExportMethodTitle"));
    // The shared documents folder is what the desktop calls file sharing.
    std::vector<std::string> channels = {localizedString("EmailButtonClick"),
                                         localizedString("iTunes")};
    if (withPrint)
        channels.push_back(localizedString("PrintPieChartReportTitle"));
    cell->segmentedControl()->setItems(std::move(channels));
    cell->segmentedControl()->setSelectedIndex(selected);
    cell->setShowLine(false);
    return cell;
}

void ExportListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The controls live in views this screen owns, so a strong reference in their handlers would
    // form a cycle and keep the screen alive. `step` wraps a member function in a handler that
    // locks the weak reference first and does nothing once the screen is gone.
    const std::weak_ptr<ExportListViewController> weakSelf = self();
    const auto step = [weakSelf](void (ExportListViewController::*action)()) {
        return [weakSelf, action](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                ((*screen).*action)();
        };
    };
    const platform::Rect bounds = view()->bounds();
    const double width = bounds.size.width;
    const double height = bounds.size.height;

    // The light form of the info button: the dark one is lost on the textured background.
    auto info = platform::Button::buttonWithType(platform::ButtonType::InfoLight);
    info->setFrame({286, height - 29, 24, 24});
    info->addAction(step(&ExportListViewController::infoButtonClick),
                    platform::ControlEventTouchUpInside, this);
    view()->addSubview(info);

    // Mirrors the back button: as far from the right edge as it is from the left.
    platform::Rect back = backButton() ? backButton()->frame() : platform::Rect{10, 12, 70, 24};
    // With a 320 wide view and a back button at x 10, 70 wide, x is 320 - 70 - 10 = 240; the
    // button ends at 310 and leaves the same 10 on the right.
    auto filter = UIConfiguration::buttonIPadWithFrame(
        {width - back.size.width - back.origin.x, back.origin.y, back.size.width, back.size.height},
        localizedString("ReportFiltrTitle"));
    filter->addAction(step(&ExportListViewController::filterButtonClick),
                      platform::ControlEventTouchUpInside, this);
    setRightButton(filter);

    // Starts without the print segment because the format row below starts at QIF. The two
    // starting values must agree, or the channel row would offer printing for a format that has
    // none.
    exportMethodCell_ = makeMethodCell(false, kChannelEmail);
    exportTypeCell_ =
        UISegmentedControlCell::make(platform::TableViewCellStyle::Default, "ExportTypeCell");
    exportTypeCell_->textLabel()->setText(localizedString("ExportTypeTitle"));
    exportTypeCell_->segmentedControl()->setItems({"PDF", "QIF", "CSV"});
    exportTypeCell_->segmentedControl()->setSelectedIndex(kFormatQif);
    exportTypeCell_->setShowLine(false);
    // This cell reports its changes to setSelectedIndex. The channel cell gets no delegate here,
    // as its choice is read when the export starts.
    exportTypeCell_->setCellDelegate(
        std::static_pointer_cast<UISegmentedControlCellDelegate>(self()));

    auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, 306, 200});
    auto exportButton = UIConfiguration::buttonIPadWithFrame(
        {(footer->frame().size.width - 249) / 2 + 2, 38, 247, 30},
        localizedString("ExportPageTitle"));
    exportButton->addAction(step(&ExportListViewController::exportButtonPressed),
                            platform::ControlEventTouchUpInside, this);
    footer->addSubview(exportButton);
    tableView()->setTableFooterView(footer);
    tableView()->setScrollEnabled(false);
    tableView()->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);

    // Added after the info button so that it lies above it. It starts both hidden and fully
    // transparent: infoButtonClick unhides it first and then fades it in from 0.
    helpView_ =
        std::make_shared<UIHelpView>(bounds, platform::Rect{20, 20, width - 40, height - 40});
    helpView_->setTitle(localizedString("HelpButtonTitle"));
    helpView_->setText(localizedString("iTunesExportHelpText"));
    helpView_->addCloseTarget(step(&ExportListViewController::closeHelp),
                              platform::ControlEventTouchUpInside, this);
    helpView_->setAlpha(0);
    helpView_->setHidden(true);
    view()->addSubview(helpView_);
}

// Row 0 is built from the settings on each reload, so returning from the filter screen shows the
// new period.
void ExportListViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    if (tableView())
        tableView()->reloadData();
}

// The table width goes along to the formatter with the period's dates; 306 stands in while there
// is no table. Without a settings handler the period stays empty and the text ends in "()".
std::string ExportListViewController::filterSummaryText() const {
    std::string period;
    if (const auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
        const double width = tableView() ? tableView()->bounds().size.width : 306;
        period = Formatters::shared().stringFromBeginDate(
            std::optional(settings->exportBeginDate()), std::optional(settings->exportEndDate()),
            width);
    }
    return localizedString("ReportFiltrTitle") + " (" + period + ")";
}

// Row 0 gets a new cell on each call, with its text read afresh. Rows 1 and 2 hand out the stored
// cells, so the selected segments survive a reload. The cell is dereferenced below, so viewDidLoad
// must have created both before the table asks for them.
std::shared_ptr<platform::TableViewCell>
ExportListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    if (path.row == 0) {
        cell = std::make_shared<UIBaseTableViewCell>("");
        auto label = std::make_shared<platform::Label>(
            platform::Rect{0, 0, table.bounds().size.width - 12, kExportPeriodRowHeight});
        label->setBackgroundColor(platform::Color::clearColor());
        label->setTextColor(UIConfiguration::systemWhiteColor());
        label->setFont(UIConfiguration::systemFont());
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setText(filterSummaryText());
        cell->contentView()->addSubview(label);
    } else {
        cell = path.row == 1 ? exportTypeCell_ : exportMethodCell_;
    }
    customizeCell(*cell, path);
    cell->setShowLine(false);
    return cell;
}

std::optional<double>
ExportListViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath& path) {
    return path.row == 0 ? kExportPeriodRowHeight : kExportChoiceRowHeight;
}

// A tap on a row just clears the highlight; choices are made on the segmented controls inside the
// cells.
void ExportListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
}

void ExportListViewController::filterButtonClick() {
    if (const auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<ExportFilterViewController>(), true);
}

// `work` has to hide the wait window on each way out, including its error paths, because nothing
// here does so afterwards. The delay lets the main loop draw the window before the work occupies
// the main thread.
void ExportListViewController::runBehindWaitWindow(void (ExportListViewController::*work)()) {
    showExportWaitWindow();
    // The screen is held until the work ran: whoever shows the wait window hides it again.
    platform::Queue::main().after(kExportDelaySeconds,
                                  [screen = self(), work] { ((*screen).*work)(); });
}

void ExportListViewController::exportButtonPressed() {
    runBehindWaitWindow(&ExportListViewController::exportSelected);
}

void ExportListViewController::exportSelected() {
    exportWithChannel(exportMethodCell_ ? exportMethodCell_->segmentedControl()->selectedIndex()
                                        : kChannelEmail);
}

// Print is split off first because it has its own route and hides the wait window itself. Of the
// remaining values, e-mail goes by mail and anything else goes to the documents folder. Before
// viewDidLoad has made the format cell, QIF is assumed.
void ExportListViewController::exportWithChannel(int channel) {
    if (channel == kChannelPrint) {
        printButtonPressed();
        return;
    }
    const int format =
        exportTypeCell_ ? exportTypeCell_->segmentedControl()->selectedIndex() : kFormatQif;
    // The local pointer is dropped when this method returns, so a driver that has to outlive the
    // call must keep itself alive.
    auto exporter = std::make_shared<ExportLogic>(exportScreenProvider());
    exporter->setDelegate(self());
    // The driver holds itself while a composer it opened is up.
    exporter->exportDataWithType(
        driverTypeForFormat(format),
        channel == kChannelEmail ? ExportLogic::kByMail : ExportLogic::kToDocuments, 0);
    hideWaitWindowForAlert();
}

// Prints the PDF report without looking at the format row, which is why the print segment is
// offered for PDF alone. The wait window is taken down before an alert or the print panel comes
// up, so that they don't compete with it.
void ExportListViewController::printButtonPressed() {
    if (!platform::PrintInteractionController::isPrintingAvailable()) {
        hideWaitWindowForAlert();
        Messager::showErrorAlertWihMessage(localizedString("PrinterNotAvailable"));
        return;
    }
    const auto provider = exportScreenProvider();
    auto exporter = std::make_shared<ExportLogic>(provider);
    exporter->setDelegate(self());
    auto* printer = exporter->printReport();
    hideWaitWindowForAlert();
    // A null printer means there is nothing to present; the message then names the PDF file in its
    // placeholder.
    if (!printer) {
        Messager::showErrorAlertWihMessage(replaceFirstPlaceholderOfExportScreen(
            localizedString("ExportWriteFailedMessage"), DiagramReportPdf::kPdfFileName));
        return;
    }
    // The handler captures the weak provider and not the screen, so a finished print job doesn't
    // depend on the screen still existing. completePrint runs after success, failure and
    // cancelling alike; a cancelled job without an error shows no alert.
    printer->presentAnimated(true, [provider](platform::PrintInteractionController&, bool completed,
                                              const std::optional<platform::ServiceError>& error) {
        // A job the print system refused is said so, not passed over as printed.
        if (!completed && error)
            Messager::showErrorAlertWihMessage(error->localizedDescription);
        DiagramReportPdf(provider).completePrint();
    });
}

// Names its channel directly, so the selection in the channel row is ignored; the format row still
// decides the kind of file.
void ExportListViewController::iTunesButtonPressed() {
    exportWithChannel(kChannelFileSharing);
}

void ExportListViewController::eMailButtonPressed() {
    exportWithChannel(kChannelEmail);
}

// Print is located by its place just before the cancel button, the other two by fixed index. With
// cancel at 3, button 2 prints, 1 mails and 0 writes to the documents folder; cancel itself
// matches no branch and does nothing.
void ExportListViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet,
                                                               int index) {
    if (index == sheet.cancelButtonIndex() - 1)
        runBehindWaitWindow(&ExportListViewController::printButtonPressed);
    else if (index == 1)
        runBehindWaitWindow(&ExportListViewController::eMailButtonPressed);
    else if (index == 0)
        runBehindWaitWindow(&ExportListViewController::iTunesButtonPressed);
}

void ExportListViewController::infoButtonClick() {
    if (!helpView_)
        return;
    // Must come before the animation, since a hidden view would show nothing of the fade.
    helpView_->setHidden(false);
    platform::View::animateWithDuration(0.1, 0, platform::ViewAnimationOptionCurveEaseInOut,
                                        [help = helpView_] { help->setAlpha(1); });
}

// Hiding waits for the end of the fade and then checks the alpha again. If the help was reopened
// meanwhile, infoButtonClick has set the alpha to 1 and the late completion leaves the view
// visible.
void ExportListViewController::closeHelp() {
    if (!helpView_)
        return;
    platform::View::animateWithDuration(
        0.1, 0, platform::ViewAnimationOptionCurveEaseInOut,
        [help = helpView_] { help->setAlpha(0); },
        [help = helpView_](bool) { help->setHidden(help->alpha() == 0); });
}

// The number of segments tells whether print is already offered, so switching between QIF and CSV
// returns early and keeps the cell. Otherwise a new cell replaces the old one with the choice
// carried over: going from PDF to CSV, file sharing (1) stays 1 while print (2) becomes 0.
void ExportListViewController::setSelectedIndex(int format) {
    if (!exportMethodCell_)
        return;
    const int channels = static_cast<int>(exportMethodCell_->segmentedControl()->items().size());
    const int selected = exportMethodCell_->segmentedControl()->selectedIndex();
    if (format != kFormatPdf) {
        if (channels == 2)
            return;
        // A chosen print channel falls back to e-mail.
        exportMethodCell_ = makeMethodCell(false, selected < 2 ? selected : kChannelEmail);
    } else {
        if (channels == 3)
            return;
        exportMethodCell_ = makeMethodCell(true, selected);
    }
    // The table still shows the replaced cell until it asks for row 2 again.
    if (tableView())
        tableView()->reloadData();
}

// --- QifAccountTypeListViewController ----------------------------------------------------------

QifChoiceListViewController::QifChoiceListViewController(const char* titleKey, int count,
                                                         int chosen, std::string (*textOf)(int))
    : UIBaseTableViewController(0, 0), count_(count), chosen_(chosen), textOf_(textOf) {
    // A `chosen` outside 0 to count - 1 is allowed and leaves the list without a tick. The value
    // is fixed for the life of the screen: a tap is reported to the delegate and does not change
    // it.
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString(titleKey));
}

std::shared_ptr<platform::TableViewCell>
QifChoiceListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                            const platform::IndexPath& path) {
    // The row number is part of the identifier, so a cell is reused for its own row. Text and tick
    // are still set on each pass, because a reused cell keeps whatever it showed before.
    const std::string identifier = "ItemTableViewCell" + std::to_string(path.row);
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>(identifier);
    cell->textLabel()->setText(textOf_(path.row));
    cell->setAccessoryType(path.row == chosen_ ? platform::TableViewCellAccessoryType::Checkmark
                                               : platform::TableViewCellAccessoryType::None);
    customizeCell(*cell, path);
    return cell;
}

void QifChoiceListViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    // Popping can release the navigation stack's reference, and the delegate may drop its own;
    // this one keeps the object valid to the end of the method. The delegate is told first, while
    // the screen is still on the stack.
    const auto keep = sharedFromThis();
    table.deselectRowAtIndexPath(path, true);
    notifyItemSelected(static_cast<int>(path.row));
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// --- Registration ------------------------------------------------------------------------------

void registerExportScreens() {
    // Reads the current set of screens, changes one entry and writes the set back, so entries
    // registered by others are kept. The factory makes a new screen on each call.
    auto screens = shellScreens();
    screens.exportList = [] { return std::make_shared<ExportListViewController>(); };
    setShellScreens(std::move(screens));
}

} // namespace ledrix
