/*
 * Walks through the report list, the filter screen and the pickers it opens, checking row texts,
 * stored settings and the notices sent on leaving. A picker writes its setting on a tap, the
 * filter rows show the result, and a change to the filter reaches the tab once, when the list is
 * left. Picking a report kind sends the kind in place of that notice. Report and export choices
 * live under separate keys, and the parameterized test at the end runs each picker against both.
 * Many checks distinguish a setting with no value from one holding an empty list.
 */
#include "report_filter_test_support.h"

#include "reports/select_guides_list_view_controller.h"

#include "ui/image_button.h"
#include "ui/list_cells.h"

#include "logic/reference/transaction_type_logic.h"
#include "store/transaction_type.h"

#include "platform/foundation/calendar.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/label.h"

#include <gmock/gmock.h>

namespace ledrix {
namespace {

using test::ReportFilterScreensTest;

class ReportListAndFilterTest : public ReportFilterScreensTest {
protected:
    void SetUp() override {
        // The base fixture is set up first; the tab is made anew for each test, so its counters
        // start fresh.
        ReportFilterScreensTest::SetUp();
        tab = std::make_shared<test::ReportsTabStandIn>();
    }
    std::shared_ptr<ReportsListViewController> openList() {
        auto list = std::make_shared<ReportsListViewController>();
        list->setReportsListDelegate(tab);
        push(list);
        return list;
    }
    // Reaches the filter by tapping the first row of the list, so leaving it returns to a real
    // list. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::shared_ptr<ReportsFilterViewController> openFilter() {
        auto list = openList();
        tapRow(*list, {0, 0});
        auto filter = top<ReportsFilterViewController>();
        EXPECT_TRUE(filter);
        return filter;
    }
    // Value rows are numbered across sections, not by index path: the payee row at {1, 2} is row
    // 2, and the grouping row at {2, 0} is row 6.
    std::string rowText(ReportsFilterViewController& filter, int row) {
        return filter.valueCell(row)->name()->text();
    }
    // A row without a clear button counts as not showing one, and the test for it comes first so
    // that the button is not read in that case.
    bool clearShown(ReportsFilterViewController& filter, int row) {
        const auto& cell = *filter.valueCell(row);
        return cell.hasClearButton() && !filter.valueCell(row)->clearButton()->isHidden();
    }
    std::shared_ptr<test::ReportsTabStandIn> tab;
};

TEST_F(ReportListAndFilterTest, WithNoStoredFilterTheCurrentMonthAndNoRestrictionShow) {
    auto list = openList();
    test::writeScreenshotIfAsked(*host, "report_list");
    const Date begin = settings->reportsBeginDate();
    const Date end = settings->reportsEndDate();
    EXPECT_THAT(list->filterSummaryText(), testing::HasSubstr(localizedString("ReportFiltrTitle")));
    EXPECT_NE(list->filterSummaryText().find('('), std::string::npos);
    // An empty result means the script met no failure. Its tap on the summary row also opens the
    // filter, which the lines below then take from the top of the stack.
    EXPECT_EQ(
        runScript("expect \"" + list->filterSummaryText() +
                  "\"\nexpect @ReportTypePlanFactInOutcomeName\nexpect @ReportTypeBudgetName\n"
                  "tap \"" +
                  list->filterSummaryText() +
                  "\"\nwait 1\n"
                  "expect @BeginPeriodTitle\nexpect @CategoryTypeName\ndump\n"),
        "");
    auto filter = top<ReportsFilterViewController>();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->beginDate(), begin);
    EXPECT_EQ(filter->endDate(), end);
    const auto calendar = platform::Calendar::currentCalendar();
    const auto units = platform::CalendarUnit::month | platform::CalendarUnit::day;
    const auto first = calendar.components(units, begin);
    // The default period starts on the first day of the present month, so both the day and the
    // month are compared.
    EXPECT_EQ(first.day, 1);
    EXPECT_EQ(first.month, calendar.components(units, platform::Date::now()).month);
    // Rows 0 to 5 hold restrictions and start without one. Row 6 is the grouping, which has a
    // value even by default, so it is checked apart.
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rowText(*filter, row), localizedString("FiltrTypeAllTitle"));
        EXPECT_FALSE(clearShown(*filter, row));
    }
    EXPECT_EQ(rowText(*filter, 6), localizedString("CategoryTypeName"));
    test::writeScreenshotIfAsked(*host, "report_filter_empty");
}

TEST_F(ReportListAndFilterTest, SummariesCompareChoicesWithTheWholeTable) {
    const auto home = addClass("Home");
    const auto work = addClass("Work");
    // The second argument makes this class soft-deleted. It is not among the chosen ones but still
    // weighs in the comparison for row 0.
    addClass("Old", true);
    const auto cash = addAccount("Wallet", Balance::kCash);
    const auto card = addAccount("Visa", Balance::kCreditCard);
    const auto grocer = addPayee("Grocer");
    settings->setReportsClassType({home, work});
    settings->setReportsCashFlow({cash, card});
    settings->setReportsPayee({grocer});
    settings->setReportsTransactionType(store->getLogicForType<TransactionType>()->arrayObject());
    // The value 2 selects the uncleared transactions, 1 the cleared ones, and 0 means no
    // restriction, which is what the clear button stores.
    settings->setReportsClearedType(2);
    // Grouping 1 is by payee, 2 by class, and the default shows the category title.
    settings->setReportsGroup(1);
    auto filter = openFilter();
    // Soft-deleted classes count in the total: every live class is not all of them.
    EXPECT_EQ(rowText(*filter, 0), localizedString("SeveralTitle"));
    EXPECT_TRUE(clearShown(*filter, 0));
    // Accounts are never compared with a total.
    EXPECT_EQ(rowText(*filter, 1), localizedString("SeveralTitle"));
    // A single choice shows its own name instead of the text for several.
    EXPECT_EQ(rowText(*filter, 2), "Grocer");
    EXPECT_TRUE(clearShown(*filter, 2));
    // Every transaction type is all of them.
    EXPECT_EQ(rowText(*filter, 3), localizedString("FiltrTypeAllTitle"));
    EXPECT_FALSE(clearShown(*filter, 3));
    EXPECT_EQ(rowText(*filter, 4), localizedString("ReportTransactionClearedOffName"));
    EXPECT_TRUE(clearShown(*filter, 4));
    EXPECT_EQ(rowText(*filter, 6), localizedString("PayeeTitle"));
    test::writeScreenshotIfAsked(*host, "report_filter_summaries");

    // Clear buttons lift the restriction, store it and report the change.
    host->tap(*filter->valueCell(4)->clearButton());
    settle();
    host->tap(*filter->valueCell(0)->clearButton());
    settle();
    EXPECT_EQ(settings->reportsClearedType(), 0);
    // Clearing stores an empty list, which reads as no restriction in the row but is still a value
    // in the settings.
    EXPECT_EQ(keysOf(settings->reportsClassType()), std::vector<std::string>{});
    EXPECT_EQ(rowText(*filter, 0), localizedString("FiltrTypeAllTitle"));
    EXPECT_FALSE(clearShown(*filter, 4));
    filter->backButtonClick();
    settle();
    top<ReportsListViewController>()->backButtonClick();
    settle();
    // Two rows were cleared, yet the tab hears of one change: the list gathers them and reports
    // when it is left.
    EXPECT_EQ(tab->filterChanges, 1);
}

TEST_F(ReportListAndFilterTest, TheDatePanelStoresBothDatesWhenItCloses) {
    auto filter = openFilter();
    const Date begin = filter->beginDate();
    const Date end = filter->endDate();
    tapRow(*filter, {0, 0});
    ASSERT_TRUE(filter->dateView());
    // The begin date cannot be picked past the current end date, which keeps the period in order.
    EXPECT_EQ(filter->dateView()->datePicker()->maximumDate(), end);
    const Date earlier = begin.addingTimeInterval(-10 * 86400);
    // Calls the panel's callback directly, as a turn of the wheel would. The new date, ten days or
    // 864000 seconds earlier, is held by the screen until the panel closes.
    filter->dateTimeValueChanges(*filter->dateView(), earlier);
    EXPECT_EQ(settings->reportsBeginDate(), begin); // not before the panel closes

    // Another date row: the dates are stored, the panel replaced by one for the end date.
    const auto first = filter->dateView();
    tapRow(*filter, {0, 1});
    ASSERT_TRUE(filter->dateView());
    EXPECT_NE(filter->dateView(), first);
    EXPECT_EQ(filter->dateView()->tag(), 1);
    // The lower bound for the end date is the begin date just chosen, not the one the screen
    // opened with.
    EXPECT_EQ(filter->dateView()->datePicker()->minimumDate(), earlier);
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(settings->reportsBeginDate(), earlier);
    test::writeScreenshotIfAsked(*host, "report_filter_date_panel");

    // Leaving with the panel open stores both dates and marks the list as changed.
    const Date later = end.addingTimeInterval(5 * 86400);
    filter->dateTimeValueChanges(*filter->dateView(), later);
    filter->backButtonClick();
    settle();
    EXPECT_EQ(settings->reportsEndDate(), later);
    auto list = top<ReportsListViewController>();
    ASSERT_TRUE(list);
    // The filter marks the list on leaving, and the list acts on that mark only when it is left in
    // turn.
    EXPECT_TRUE(list->filterChanged());
    list->backButtonClick();
    settle();
    EXPECT_EQ(tab->filterChanges, 1);
    EXPECT_TRUE(tab->kinds.empty());
}

TEST_F(ReportListAndFilterTest, PickingAKindAfterAChangeReportsOnlyTheKind) {
    auto filter = openFilter();
    tapRow(*filter, {2, 0});
    auto group = top<ReportGroupViewController>();
    ASSERT_TRUE(group);
    tapRow(*group, {0, 2});
    EXPECT_EQ(settings->reportsGroup(), 2);
    // The grouping choice closes its screen by itself, so the filter is on top again without a
    // back click.
    ASSERT_EQ(top<ReportsFilterViewController>(), filter);
    EXPECT_EQ(rowText(*filter, 6), localizedString("ClassTypeName"));
    filter->backButtonClick();
    settle();
    auto list = top<ReportsListViewController>();
    tapRow(*list, {1, 3});
    // The grouping was changed before the kind was picked, so a notice for it was pending. The
    // kind takes its place: kinds holds 3 and filterChanges stays at 0.
    EXPECT_EQ(tab->kinds, std::vector<int>{3});
    EXPECT_EQ(tab->filterChanges, 0);
    EXPECT_EQ(navigation->topViewController(), root);
}

// The counterpart of the change tests: opening the filter and going back must not count as a
// change in itself.
TEST_F(ReportListAndFilterTest, LeavingWithoutAChangeSendsNothing) {
    auto filter = openFilter();
    filter->backButtonClick();
    settle();
    top<ReportsListViewController>()->backButtonClick();
    settle();
    EXPECT_EQ(tab->filterChanges, 0);
    EXPECT_TRUE(tab->kinds.empty());
}

TEST_F(ReportListAndFilterTest, PickerResultsReachTheFilterRows) {
    const auto grocer = addPayee("Grocer");
    addPayee("Baker");
    auto filter = openFilter();
    tapRow(*filter, {1, 2});
    auto picker = top<SelectGuidesListViewController>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->titleText(), localizedString("PayeeTitle"));
    const auto& items = picker->items();
    // The payee is looked up instead of assuming an order for the list.
    const auto at = std::find(items.begin(), items.end(), grocer);
    ASSERT_NE(at, items.end());
    // Row 0 is the All row, so records start one lower: a payee at index 1 is tapped at row 2.
    tapRow(*picker, {0, static_cast<int>(at - items.begin()) + 1});
    test::writeScreenshotIfAsked(*host, "report_filter_payee_picker");
    picker->backButtonClick();
    settle();
    EXPECT_EQ(rowText(*filter, 2), "Grocer");
    test::writeScreenshotIfAsked(*host, "report_filter_one_payee");

    tapRow(*filter, {1, 4});
    auto cleared = top<ReportClearedViewController>();
    ASSERT_TRUE(cleared);
    test::writeScreenshotIfAsked(*host, "report_cleared_choice");
    tapRow(*cleared, {0, 1});
    // The tap alone stores the choice and updates the row; no back click is needed first, unlike
    // with the payee picker above.
    EXPECT_EQ(settings->reportsClearedType(), 1);
    EXPECT_EQ(rowText(*filter, 4), localizedString("IsClearedCellTitle"));
}

// --- The pickers ---------------------------------------------------------------------------------

class GuidesPickerTest : public ReportFilterScreensTest {};

TEST_F(GuidesPickerTest, TheAllRowAndTheRecordRowsShareOneCheckMarkRule) {
    const auto home = addClass("Home");
    const auto work = addClass("Work");
    // An empty choice means no restriction, which is why the All row starts with the check mark.
    auto picker = std::make_shared<SelectGuidesListViewController>(BaseSettingsHandler::Records{});
    // The tag selects which kind of record is listed, 0 being classes, and must be set before the
    // push starts the load.
    picker->setTag(0);
    picker->setTitleText(localizedString("ClassTypeName"));
    picker->setDelegate(root);
    push(picker);
    const auto& items = picker->items();
    ASSERT_EQ(items.size(), store->getLogicForType<ClassType>()->arrayObject().size());
    const auto checked = [&](int row) {
        return picker->tableView()->cellForRowAtIndexPath({0, row})->accessoryType() ==
               platform::TableViewCellAccessoryType::Checkmark;
    };
    // Turns a record into its table row, one past its index because of the All row. The record
    // must be in the list, or the result lies beyond the last row.
    const auto rowOf = [&](const std::shared_ptr<ClassType>& record) {
        return static_cast<int>(std::find(items.begin(), items.end(), record) - items.begin()) + 1;
    };
    EXPECT_TRUE(checked(0));
    tapRow(*picker, {0, rowOf(home)});
    tapRow(*picker, {0, rowOf(work)});
    EXPECT_FALSE(checked(0));
    EXPECT_TRUE(checked(rowOf(home)));
    // The keys come back sorted, and which of the two is smaller is not known beforehand, so the
    // expected pair is built with min and max.
    EXPECT_EQ(keysOf(settings->reportsClassType()),
              (std::vector<std::string>{std::min(home->primaryKey(), work->primaryKey()),
                                        std::max(home->primaryKey(), work->primaryKey())}));
    test::writeScreenshotIfAsked(*host, "report_class_picker");
    // Unticking the records one by one has to end in the same state as tapping the All row: All
    // checked and an empty list stored.
    tapRow(*picker, {0, rowOf(home)});
    tapRow(*picker, {0, rowOf(work)});
    EXPECT_TRUE(checked(0));
    EXPECT_EQ(keysOf(settings->reportsClassType()), std::vector<std::string>{});
    tapRow(*picker, {0, rowOf(home)});
    // Here a choice is dropped through the All row itself, which must also take the mark off the
    // record.
    tapRow(*picker, {0, 0});
    EXPECT_TRUE(checked(0));
    EXPECT_FALSE(checked(rowOf(home)));
    EXPECT_EQ(keysOf(settings->reportsClassType()), std::vector<std::string>{});
    // Every tap hands the chosen records over.
    ASSERT_EQ(root->items.size(), 6u);
    EXPECT_TRUE(root->last<BaseSettingsHandler::Records>().empty());
}

TEST_F(GuidesPickerTest, UntilTheLoadIsInstalledOnlyTheAllRowShows) {
    addPayee("Grocer");
    auto picker = std::make_shared<SelectGuidesListViewController>(BaseSettingsHandler::Records{});
    picker->setTag(1);
    // Pushed directly with no settle() after it, so that the state before the load is installed
    // can be seen.
    navigation->pushViewController(picker, false);
    // The list is read on the load queue; the table sees it only when it is installed whole.
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_TRUE(picker->items().empty());
    settle();
    // Once loaded, the table has a row for each payee plus the All row.
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0),
              static_cast<int>(store->getLogicForType<Payee>()->arrayObject().size()) + 1);
}

TEST_F(GuidesPickerTest, TheAccountListOffersCashAndCardsAndHandsTheChoiceBackOnLeaving) {
    const auto wallet = addAccount("Pocket", Balance::kCash);
    const auto visa = addAccount("Visa", Balance::kCreditCard);
    const auto house = addAccount("House", Balance::kAsset);
    const auto loan = addAccount("Loan", Balance::kLiability);
    // Starts with the card chosen, so the list handed back on leaving can be told from an empty
    // one.
    auto picker =
        std::make_shared<CashFlowReportListViewController>(BaseSettingsHandler::Records{visa});
    picker->setDelegate(root);
    push(picker);
    using testing::Contains;
    using testing::Not;
    EXPECT_THAT(picker->assetsArray(), Contains(wallet));
    EXPECT_THAT(picker->liabilitiesArray(), Contains(visa));
    // Assets and liabilities of the other kinds must appear in neither list, although the lists
    // are named after those two words.
    for (const auto& other : {house, loan}) {
        EXPECT_THAT(picker->assetsArray(), Not(Contains(other)));
        EXPECT_THAT(picker->liabilitiesArray(), Not(Contains(other)));
    }
    EXPECT_TRUE(showsKey("BalanceCategoryCreditCard"));
    test::writeScreenshotIfAsked(*host, "report_account_picker");
    picker->backButtonClick();
    settle();
    // This picker sends its choice when it is left, even with no tap, whereas the settings are
    // written by a tap.
    ASSERT_EQ(root->items.size(), 1u);
    EXPECT_EQ(root->last<BaseSettingsHandler::Records>(), BaseSettingsHandler::Records{visa});
    EXPECT_FALSE(settings->reportsCashFlow()); // nothing was tapped, nothing stored
}

// Each picker with its export flag writes only its export key, and without it only its report
// key; the other key reads exactly as before.
struct PickerKeyCase {
    const char* name;
    // Also serves as the index into the getter tables and the prepared choices, so those must keep
    // the order classes, payees, types, accounts.
    int picker; // 0..2 the list picker's tag, 3 the account list
    bool forExport;
};

class PickerKeysTest : public ReportFilterScreensTest,
                       public testing::WithParamInterface<PickerKeyCase> {
protected:
    using Getter = std::optional<BaseSettingsHandler::Records> (BaseSettingsHandler::*)() const;
    // The index is used unchecked, so a case must stay within 0 to 3; exportGetter() follows the
    // same order.
    static Getter reportGetter(int picker) {
        static const Getter getters[] = {
            &BaseSettingsHandler::reportsClassType, &BaseSettingsHandler::reportsPayee,
            &BaseSettingsHandler::reportsTransactionType, &BaseSettingsHandler::reportsCashFlow};
        return getters[picker];
    }
    static Getter exportGetter(int picker) {
        static const Getter getters[] = {
            &BaseSettingsHandler::exportClassType, &BaseSettingsHandler::exportPayee,
            &BaseSettingsHandler::exportTransactionType, &BaseSettingsHandler::exportCashFlow};
        return getters[picker];
    }
};

TEST_P(PickerKeysTest, ATapWritesOnlyItsOwnKey) {
    const auto& param = GetParam();
    const auto house = addClass("House");
    const auto grocer = addPayee("Grocer");
    const auto wallet = addAccount("Wallet", Balance::kCash);
    const auto type = store->getLogicForType<TransactionType>()->arrayObject().front();
    // Both keys hold a choice beforehand.
    const BaseSettingsHandler::Records before[] = {{house}, {grocer}, {type}, {wallet}};
    // Filling both keys with the same choice makes a write to the wrong one visible, since the All
    // row would empty it.
    switch (param.picker) {
    case 0:
        settings->setReportsClassType(before[0]);
        settings->setExportClassType(before[0]);
        break;
    case 1:
        settings->setReportsPayee(before[1]);
        settings->setExportPayee(before[1]);
        break;
    case 2:
        settings->setReportsTransactionType(before[2]);
        settings->setExportTransactionType(before[2]);
        break;
    default:
        settings->setReportsCashFlow(before[3]);
        settings->setExportCashFlow(before[3]);
        break;
    }
    // The flag swaps the roles of the two getters: an export case must write the export key and
    // leave the report key alone, and the other way round.
    const auto untouched =
        param.forExport ? reportGetter(param.picker) : exportGetter(param.picker);
    const auto written = param.forExport ? exportGetter(param.picker) : reportGetter(param.picker);
    // Read before the picker exists, so opening the screen counts as well as the tap.
    const auto untouchedBefore = keysOf(((*settings).*untouched)());

    // Held by the common base, so the delegate, the push and the tap are the same code for both
    // picker types.
    std::shared_ptr<UIBaseTableViewController> picker;
    if (param.picker == 3) {
        auto accounts = std::make_shared<CashFlowReportListViewController>(before[3]);
        accounts->setForExport(param.forExport);
        picker = accounts;
    } else {
        // The picker starts from the choice already stored, so tapping the All row is a real
        // change and not a repeat.
        auto list = std::make_shared<SelectGuidesListViewController>(before[param.picker]);
        list->setTag(param.picker);
        list->setForExport(param.forExport);
        picker = list;
    }
    picker->setDelegate(root);
    push(picker);
    tapRow(*picker, {0, 0}); // the All row
    const auto writtenKeys = keysOf(((*settings).*written)());
    // The account getter reads an empty list as none.
    EXPECT_EQ(writtenKeys.has_value(), param.picker != 3);
    // The fallback lets a missing value pass as empty, so the account case meets the same check as
    // the list pickers.
    EXPECT_TRUE(writtenKeys.value_or(std::vector<std::string>{}).empty());
    EXPECT_EQ(keysOf(((*settings).*untouched)()), untouchedBefore);
}

// Four pickers with two flags give eight cases. The names become part of the test names, so they
// must be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Pickers, PickerKeysTest,
                         testing::Values(PickerKeyCase{"ClassesReport", 0, false},
                                         PickerKeyCase{"ClassesExport", 0, true},
                                         PickerKeyCase{"PayeesReport", 1, false},
                                         PickerKeyCase{"PayeesExport", 1, true},
                                         PickerKeyCase{"TypesReport", 2, false},
                                         PickerKeyCase{"TypesExport", 2, true},
                                         PickerKeyCase{"AccountsReport", 3, false},
                                         PickerKeyCase{"AccountsExport", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ledrix
