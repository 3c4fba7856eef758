// The export filter on the headless host with an opened profile: what it shows with nothing
// stored, every restriction picker storing only under the export keys (the report filter's
// entries of the settings file stay byte for byte), the period, the QIF date form and account type
// stored and shown, and the QIF date form the next QIF export writes.
#include "reports/report_filter_test_support.h"

#include "exchange/export/export_filter_screen.h"
#include "exchange/export/export_logic.h"
#include "exchange/export/export_screen.h"

#include "reports/select_category_list_view_controller.h"
#include "reports/select_guides_list_view_controller.h"

#include "ui/image_button.h"
#include "ui/list_cells.h"

#include "logic/reference/category_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/property_list.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/label.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

using test::ReportFilterScreensTest;
using Row = ExportFilterViewController::Row;

// Opens the export filter on top of the report filter's screens and settings, so that both sets of
// stored keys live in one settings file and a write to the wrong one can be noticed.
class ExportFilterScreenTest : public ReportFilterScreensTest {
protected:
    // The pointer is kept by the tests to check later that a picker returned to this same screen
    // and not to a new one.
    std::shared_ptr<ExportFilterViewController> openFilter() {
        auto filter = std::make_shared<ExportFilterViewController>();
        push(filter);
        return filter;
    }
    static std::string rowText(const ExportFilterViewController& filter,
                               const platform::IndexPath& path) {
        return filter.itemCell(path)->name()->text();
    }
    // The settings file's entries of the report filter, written out as one XML property list.
    std::string reportEntriesOfSettingsFile() const {
        // Read from the disk and not from the settings object, so that the comparison covers what
        // was really written. A file that is not a dictionary gives the text of an empty list of
        // entries.
        const auto file = platform::readPropertyListFile(settings->path());
        platform::PropertyListDictionary reports;
        if (const auto* all = file.asDictionary())
            for (const auto& [key, value] : *all)
                if (key.starts_with("Reports"))
                    reports.set(key, value);
        // As one string the entries can be compared in a single check, whatever is nested in them.
        const auto bytes =
            platform::dataFromPropertyList(reports, platform::PropertyListFormat::Xml);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(ExportFilterScreenTest, WithNothingStoredEverythingAndTheCurrentMonthShow) {
    auto filter = openFilter();
    // Counts through the enumerators, so the restriction rows must stay consecutive from the class
    // row to the category row.
    for (int row = Row::kClassTypeRow; row <= Row::kCategoryRow; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rowText(*filter, {0, row}), localizedString("FiltrTypeAllTitle"));
        auto& cell = *filter->itemCell({0, row});
        // A row may have no clear button at all; if it has one, it must be hidden while nothing is
        // chosen.
        EXPECT_TRUE(!cell.hasClearButton() || cell.clearButton()->isHidden());
    }
    EXPECT_EQ(rowText(*filter, {1, Row::kQifDateFormatRow}),
              localizedString("QuickenDateFormatType"));
    EXPECT_EQ(rowText(*filter, {1, Row::kAccountTypeRow}), localizedString("AccountTypeCash"));
    const auto calendar = platform::Calendar::currentCalendar();
    const auto units =
        platform::CalendarUnit::year | platform::CalendarUnit::month | platform::CalendarUnit::day;
    const auto first = calendar.components(units, filter->beginDate());
    const auto last = calendar.components(units, filter->endDate());
    const auto today = calendar.components(units, platform::Date::now());
    EXPECT_EQ(first.day, 1);
    EXPECT_EQ(first.month, today.month);
    EXPECT_EQ(last.month, today.month);
    // One day after the end falls on the first of a month, so the end is on the last day of its
    // month: 31 January plus 86400 seconds is 1 February.
    EXPECT_EQ(calendar.components(units, filter->endDate().addingTimeInterval(86400)).day, 1);
    EXPECT_TRUE(showsKey("BeginPeriodTitle"));
    test::writeScreenshotIfAsked(*host, "export_filter");
}

// The report filter is filled first with values of its own, so a picker that stored under a report
// key would change the snapshot taken before the loop.
TEST_F(ExportFilterScreenTest, EachPickerStoresOnlyItsExportKey) {
    const auto home = addClass("Home");
    const auto grocer = addPayee("Grocer");
    const auto wallet = addAccount("Wallet", Balance::kCash);
    const auto type = store->getLogicForType<TransactionType>()->arrayObject().front();
    settings->setReportsClassType({home});
    settings->setReportsPayee({grocer});
    settings->setReportsCashFlow({wallet});
    settings->setReportsTransactionType({type});
    settings->setReportsCategory({});
    settings->setReportsClearedType(2);
    // Taken after the setters above; from here on these entries must not change by a byte.
    const std::string reportsBefore = reportEntriesOfSettingsFile();

    struct Case {
        const char* name;
        int row;
        // The getter of the key the picker must fill. An empty optional means that nothing is
        // stored under it.
        std::optional<BaseSettingsHandler::Records> (BaseSettingsHandler::*exportKey)() const;
    };
    const Case cases[] = {
        {"classes", Row::kClassTypeRow, &BaseSettingsHandler::exportClassType},
        {"accounts", Row::kCashFlowRow, &BaseSettingsHandler::exportCashFlow},
        {"payees", Row::kPayeeRow, &BaseSettingsHandler::exportPayee},
        {"types", Row::kTransactionTypeRow, &BaseSettingsHandler::exportTransactionType},
        {"categories", Row::kCategoryRow, &BaseSettingsHandler::exportCategory},
    };
    auto filter = openFilter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tapRow(*filter, {0, c.row});
        // Three kinds of picker open from these rows: a grid of tiles for categories, the account
        // list, and one shared list for classes, payees and types. Each needs its own taps to
        // choose one record.
        if (c.row == Row::kCategoryRow) {
            auto grid = top<SelectCategoryListViewController>();
            ASSERT_TRUE(grid);
            EXPECT_TRUE(grid->forExport());
            // The first leaf tile of the top grid, or of the grid its first tile opens.
            host->tap(grid->itemViews().front()->convertPointToView(
                grid->itemViews().front()->bounds().center(), nullptr));
            settle();
            auto child = top<SelectCategoryListViewController>();
            // If another grid came on top, the first tile was a parent and a tile of its child
            // grid is tapped. The child is then left first, so that the back click below reaches
            // the top grid.
            if (child != grid) {
                host->tap(child->itemViews().front()->convertPointToView(
                    child->itemViews().front()->bounds().center(), nullptr));
                settle();
                child->backButtonClick();
                settle();
            }
            grid->backButtonClick();
        } else if (c.row == Row::kCashFlowRow) {
            auto accounts = top<CashFlowReportListViewController>();
            ASSERT_TRUE(accounts);
            EXPECT_TRUE(accounts->forExport());
            tapRow(*accounts, {1, 0});
            accounts->backButtonClick();
        } else {
            auto list = top<SelectGuidesListViewController>();
            ASSERT_TRUE(list);
            EXPECT_TRUE(list->forExport());
            if (c.row == Row::kTransactionTypeRow) {
                EXPECT_TRUE(showsText(TransactionType::nameForIdentifier(0)))
                    << "types are listed by their names";
            }
            tapRow(*list, {0, 1});
            list->backButtonClick();
        }
        settle();
        // The chosen record is read after the return to the filter, and it must be the same filter
        // object as before.
        ASSERT_EQ(top<ExportFilterViewController>(), filter);
        // Calls the getter of this case through its member pointer. The result is asserted before
        // it is used, since an empty optional has no size or first record.
        const auto chosen = ((*settings).*c.exportKey)();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->size(), 1u);
        // The row shows the one record it holds, with its clear button.
        const auto* type = dynamic_cast<const TransactionType*>(chosen->front().get());
        // A transaction type is tried first and names itself; other records are read as guide
        // objects. The cast to a reference throws if a record is neither, which ends the test as
        // failed.
        const std::string name =
            type ? type->name() : dynamic_cast<const BaseGuideObject&>(*chosen->front()).name();
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(rowText(*filter, {0, c.row}), name);
        EXPECT_FALSE(filter->itemCell({0, c.row})->clearButton()->isHidden());
        // Checked inside the loop, so that the trace names the picker that touched a report entry.
        EXPECT_EQ(reportEntriesOfSettingsFile(), reportsBefore);
    }
    test::writeScreenshotIfAsked(*host, "export_filter_chosen");

    // The cleared state and the clear buttons store under the export keys too.
    tapRow(*filter, {0, Row::kClearedRow});
    auto cleared = top<ReportClearedViewController>();
    ASSERT_TRUE(cleared);
    // No back click follows this choice, unlike in the loop above.
    tapRow(*cleared, {0, 1});
    EXPECT_EQ(settings->exportClearedType(), 1);
    EXPECT_EQ(rowText(*filter, {0, Row::kClearedRow}), localizedString("IsClearedCellTitle"));
    host->tap(*filter->itemCell({0, Row::kPayeeRow})->clearButton());
    settle();
    // Clearing leaves no payee under the export key, while the report filter's own payee stays, as
    // the last comparison shows.
    EXPECT_EQ(keysOf(settings->exportPayee()), std::vector<std::string>{});
    EXPECT_EQ(rowText(*filter, {0, Row::kPayeeRow}), localizedString("FiltrTypeAllTitle"));
    EXPECT_EQ(reportEntriesOfSettingsFile(), reportsBefore);
}

// Both dates are changed through the method the date panel reports to, without turning a wheel.
// The begin date moves first, and the end date's panel must then be bounded by the moved date and
// not by the one the screen opened with.
TEST_F(ExportFilterScreenTest, ThePeriodIsStoredAsThePickerTurnsAndTheDatesBoundEachOther) {
    auto filter = openFilter();
    const Date begin = filter->beginDate();
    const Date end = filter->endDate();
    tapRow(*filter, {0, 0});
    ASSERT_TRUE(filter->dateView());
    EXPECT_EQ(filter->dateView()->datePicker()->maximumDate(), end);
    // The begin is the first of a month, so 40 days back leaves that month: from 1 March 2013 it
    // is 20 January 2013.
    const Date earlier = begin.addingTimeInterval(-40 * 86400);
    filter->dateTimeValueChanges(*filter->dateView(), earlier);
    // Stored at once, while the panel is still open.
    EXPECT_EQ(settings->exportBeginDate(), earlier);
    test::writeScreenshotIfAsked(*host, "export_filter_date_panel");
    tapRow(*filter, {0, 1});
    ASSERT_TRUE(filter->dateView());
    EXPECT_EQ(filter->dateView()->tag(), 1);
    EXPECT_EQ(filter->dateView()->datePicker()->minimumDate(), earlier);
    const Date later = end.addingTimeInterval(3 * 86400);
    filter->dateTimeValueChanges(*filter->dateView(), later);
    // Leaving closes the panel and keeps both dates; the report period is not touched.
    const Date reportBegin = settings->reportsBeginDate();
    filter->backButtonClick();
    settle();
    EXPECT_FALSE(filter->dateView());
    EXPECT_EQ(settings->exportBeginDate(), earlier);
    EXPECT_EQ(settings->exportEndDate(), later);
    EXPECT_EQ(settings->reportsBeginDate(), reportBegin);
    // A new filter screen reads what was stored.
    auto again = openFilter();
    EXPECT_EQ(again->beginDate(), earlier);
    EXPECT_EQ(again->endDate(), later);
}

// Goes from the two pickers to the file: the picked rows are stored as their row numbers, and an
// export made afterwards must show both choices. The date form is then set back to row 0 and the
// same expense is exported again.
TEST_F(ExportFilterScreenTest, TheQifListsStoreThePickedRowAndTheNextQifExportUsesTheDateForm) {
    auto filter = openFilter();
    tapRow(*filter, {1, Row::kQifDateFormatRow});
    auto dates = top<QIFDateFormatListViewController>();
    ASSERT_TRUE(dates);
    // Reads the check mark from the table's cell, that is from what the list shows and not from
    // the setting.
    const auto checked = [](UIBaseTableViewController& list, int row) {
        return list.tableView()->cellForRowAtIndexPath({0, row})->accessoryType() ==
               platform::TableViewCellAccessoryType::Checkmark;
    };
    // Nothing has been stored yet, so row 0 is the one marked.
    EXPECT_TRUE(checked(*dates, 0));
    EXPECT_FALSE(checked(*dates, 1));
    EXPECT_TRUE(showsKey("QuickenDateFormatType"));
    test::writeScreenshotIfAsked(*host, "export_qif_date_format_list");
    tapRow(*dates, {0, 1});
    EXPECT_EQ(top<ExportFilterViewController>(), filter);
    EXPECT_EQ(settings->qifDateFormatType(), 1);
    EXPECT_EQ(rowText(*filter, {1, Row::kQifDateFormatRow}), qifDateFormatText(1));

    tapRow(*filter, {1, Row::kAccountTypeRow});
    auto types = top<QifAccountTypeListViewController>();
    ASSERT_TRUE(types);
    EXPECT_TRUE(checked(*types, 0));
    test::writeScreenshotIfAsked(*host, "export_qif_account_type_list");
    tapRow(*types, {0, 2});
    EXPECT_EQ(settings->qifAccountType(), 2);
    EXPECT_EQ(rowText(*filter, {1, Row::kAccountTypeRow}), localizedString("AccountTypeCCard"));

    // An expense of 5 January 2013 exported as QIF: the regional short date and the card type.
    const auto wallet = addAccount("Wallet", Balance::kCash);
    auto expense = std::make_shared<Transaction>();
    expense->setTransactionType(
        store->getLogicForType<TransactionType>()->getTransactionTypeByIdentifier(0));
    expense->setCashFlow(wallet);
    expense->setSum(12.5);
    // Noon keeps the expense clear of midnight, and the period set below reaches one day to each
    // side of it.
    const Date day = *platform::Calendar::currentCalendar().dateFromComponents(
        {.year = 2013, .month = 1, .day = 5, .hour = 12});
    expense->setDate(day);
    ASSERT_TRUE(store->getLogicForType<Transaction>()->addObject(expense));
    settings->setExportBeginDate(day.addingTimeInterval(-86400));
    settings->setExportEndDate(day.addingTimeInterval(86400));
    // Exports, closes the alert and returns the text of the written file. Without a .qif file the
    // text is empty and the matchers below fail.
    const auto read = [&] {
        ExportLogic(store).exportDataWithType(ExportLogic::kQif, ExportLogic::kToDocuments, 0);
        settle();
        EXPECT_TRUE(tapFrontmostKey("OkButtonTitle")) << "the saved alert";
        settle();
        auto names = platform::FileManager::defaultManager()
                         .contentsOfDirectoryAtPath(BaseProvider::documentsPath())
                         .value_or(std::vector<std::string>{});
        std::string text;
        for (const auto& name : names)
            if (name.ends_with(".qif")) {
                const std::string path =
                    platform::appendingPathComponent(BaseProvider::documentsPath(), name);
                std::ifstream in(path);
                std::stringstream content;
                content << in.rdbuf();
                text = content.str();
                // Deleted after reading, so that the second call cannot return the file of the
                // first.
                platform::FileManager::defaultManager().removeItemAtPath(path);
            }
        return text;
    };
    // The expected date is formatted here with the short style, because its form depends on the
    // region the test runs in.
    platform::DateFormatter shortDate;
    shortDate.setDateStyle(platform::DateFormatterStyle::shortStyle);
    shortDate.setTimeStyle(platform::DateFormatterStyle::noStyle);
    const std::string regional = read();
    // Wallet is a cash account, so the card type in this header comes from the stored account
    // type, row 2, and not from the account.
    EXPECT_THAT(regional, testing::StartsWith("!Type:Ccard\n"));
    EXPECT_THAT(regional, testing::HasSubstr("\nD" + shortDate.stringFromDate(day) + "\n"));

    tapRow(*filter, {1, Row::kQifDateFormatRow});
    ASSERT_TRUE(top<QIFDateFormatListViewController>());
    tapRow(*top<QIFDateFormatListViewController>(), {0, 0});
    EXPECT_EQ(settings->qifDateFormatType(), 0);
    // Row 0 writes the month without a leading zero and the day with two digits, so 5 January
    // gives 1/05/2013. The line breaks around it make sure the whole line is matched.
    EXPECT_THAT(read(), testing::HasSubstr("\nD1/05/2013\n"));
}

} // namespace
} // namespace ledrix
