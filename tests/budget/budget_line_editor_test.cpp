// The budget line editor and its period screens: the proposed line is stored only on Save,
// Delete removes every line of the category, a new line starts from the category grid, and the
// period screens move the first and last period by whole periods.
// The virtual clock stands at Wednesday 2013-01-16 10:00 in New York.
#include "budget_screens_test_support.h"

#include "budget/budget_item_edit_view_controller.h"
#include "budget/budget_list_view_controller.h"
#include "budget/budget_periodicity_view_controller.h"

#include "lists/category_list_view_controller.h"

#include "ui/amount_cells.h"
#include "ui/edit_cells.h"
#include "ui/image_button.h"
#include "ui/text_fields.h"

#include "logic/rules/period_methods.h"
#include "store/budget_info.h"

#include "platform/uikit/label.h"

#include "support/view_tree_check.h"
#include "ui/ui_test_support.h"

#include "platform/graphics/font.h"
#include "platform/graphics/text.h"

namespace ledrix {
namespace {

using platform::Date;

// Holds a copy of a budget line's values, so that the stored state before and after an edit can be
// compared with ==, field by field. An empty end stands for a line that runs on without limit.
struct StoredLine {
    double sum;
    Date begin;
    std::optional<Date> end;
    std::int32_t type;
    int count;
    bool operator==(const StoredLine&) const = default;
};

// Gives the editor tests a snapshot of the stored lines, a way to open the editor on a proposed
// line, and typed access to the screen on top. The editor and its period screens work on one
// shared plan item, so changes show in editor->planItem() at once, while storedLines() changes
// only after a save or a deletion.
class BudgetLineEditorTest : public test::BudgetScreensTest {
protected:
    std::vector<StoredLine> storedLines(const std::shared_ptr<Categories>& category) {
        std::vector<StoredLine> lines;
        // Collects the lines by the category's key. Each one is reloaded before it is copied, so
        // edits to an object in memory are not mistaken for stored values. Each line needs a begin
        // date, since it is read without a check.
        for (const auto& line : plans->getArrayForPlanner(Date(), Date(), category->primaryKey())) {
            plans->reloadObject(*line);
            lines.push_back({line->sum(), *line->beginDate(), line->endDate(),
                             line->periodicity()->periodicityType(), line->periodicity()->count()});
        }
        return lines;
    }
    std::shared_ptr<BudgetItemEditViewController>
    openEditor(const std::shared_ptr<Categories>& category, Date at = Date::now()) {
        // The plan item is the proposal for the category at the given date; opening the editor on
        // it stores nothing yet.
        auto editor = std::make_shared<BudgetItemEditViewController>(
            plans->planItemForCategory(*category, at), category);
        push(editor);
        return editor;
    }
    // The path is looked up because a row's place depends on what the editor shows, and it may be
    // absent. A failed assertion here leaves only this helper, so the calling test still goes on
    // to its next line.
    void tapRow(BudgetItemEditViewController& editor, BudgetItemEditViewController::Row row) {
        const auto path = editor.indexPathOfRow(row);
        ASSERT_TRUE(path);
        editor.tableViewDidSelectRowAtIndexPath(*editor.tableView(), *path);
        settle();
    }
    // Gives null when another kind of screen is on top. Callers assert the result, which also
    // proves that the expected screen has opened.
    template <class Screen> std::shared_ptr<Screen> top() {
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    }
    // Steps forward by whole months from the clock's month: 0 is 1 January 2013 and 3 is 1 April.
    // A negative number does not go back; it gives January too.
    static Date monthStart(int monthsFromJanuary2013) {
        Date date = PeriodMethods::beginPeriodDate(Date::now(), platform::CalendarUnit::month);
        for (int i = 0; i < monthsFromJanuary2013; ++i)
            date = PeriodMethods::nextPeriodDate(date, platform::CalendarUnit::month);
        return date;
    }
};

// The editor's title is the category's full name: whole where the bar has room for it (shrunk
// toward 14 points first), and never over Cancel or Save, for every sub-category of the books
// ("Food & Dining: Groceries" among them).
TEST_F(BudgetLineEditorTest, TitlesShowWholeAndClearOfTheBarButtons) {
    std::vector<std::shared_ptr<Categories>> named;
    // Only sub-categories are collected, as their full names put the parent's name in front and
    // are the longest titles the bar has to hold.
    for (const auto& parent : categories->arrayOutcomeCategory())
        if (parent->hasSubcategories())
            for (const auto& child : categories->arrayChildCategory(*parent))
                named.push_back(child);
    // Guards against an empty or nearly empty list, with which the loop below would pass without
    // checking much.
    ASSERT_GE(named.size(), 5u);
    bool groceries = false;
    for (const auto& category : named) {
        auto editor = openEditor(category);
        const std::string title = category->fullNameWithoutDescription();
        groceries = groceries || title == "Food & Dining: Groceries";
        if (title == "Food & Dining: Groceries")
            test::writeScreenshotIfAsked(*host, "budget_line_editor_groceries");
        // The whole window is examined, so a title running under a button is found as well as one
        // that is cut.
        const auto faults = test::viewTreeFaults(host->window());
        // Only a name too long for the title's 160 points (less a gap of 4 before each button)
        // even at 14 points is cut; none touches a button.
        const bool tooLong =
            platform::sizeWithFont(title, platform::Font::boldSystemFontOfSize(14)).width >
            160 - 2 * 4;
        // One kind of fault is excused: a cut of this very title when it is too long. Any other
        // text, any overlap, or a cut of a title that would fit still fails.
        for (const auto& fault : faults)
            EXPECT_TRUE(tooLong && fault.find("\"" + title + "\"") != std::string::npos &&
                        fault.ends_with(" is cut"))
                << fault;
        navigation->popViewControllerAnimated(false);
        settle();
    }
    // Makes sure the category named above was really among those opened, and not silently missing
    // from the books.
    EXPECT_TRUE(groceries);
}

TEST_F(BudgetLineEditorTest, CancelAfterChangingThePeriodsKeepsEveryStoredLine) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    saveLine(food, 120);
    // The snapshot is taken before the editor opens and compared after Cancel, so a single changed
    // amount, date or repeat rule would show.
    const auto before = storedLines(food);
    ASSERT_EQ(before.size(), 1u);

    auto editor = openEditor(food);
    EXPECT_DOUBLE_EQ(editor->sumCell()->value(), 120);
    EXPECT_TRUE(editor->deleteButton());
    test::writeScreenshotIfAsked(*host, "budget_line_editor");
    tapRow(*editor, BudgetItemEditViewController::Row::period);
    auto periods = top<BudgetPeriodicityViewController>();
    ASSERT_TRUE(periods);
    // Row 2 is the last period. Selecting it gives the open line an end and shows the picker; row
    // 0, used below, opens the repeat rule.
    periods->tableViewDidSelectRowAtIndexPath(*periods->tableView(), {0, 2});
    settle();
    EXPECT_TRUE(periods->pickerShown());
    EXPECT_TRUE(editor->planItem()->endDate());
    periods->pickRow(3);
    periods->tableViewDidSelectRowAtIndexPath(*periods->tableView(), {0, 0});
    settle();
    auto repeat = top<BudgetPeriodicitySelectViewController>();
    ASSERT_TRUE(repeat);
    // The arguments are row, then component. Row 2 of component 0 stands for a count of 3, as
    // counts start at 1.
    repeat->pickerView()->selectRowInComponent(2, 0, false);
    // In component 1, row 2 is yearly, after weekly and monthly. The callback is called by hand,
    // as the picker would do after a person turned its wheel.
    repeat->pickerViewDidSelectRowInComponent(*repeat->pickerView(), 2, 1);
    repeat->saveButtonClick();
    settle();
    // Saving the repeat screen changes the editor's proposed line at once. It does not store
    // anything, which the comparison after Cancel confirms.
    EXPECT_EQ(editor->planItem()->periodicity()->periodicityType(), Periodicity::kYearly);
    EXPECT_EQ(editor->planItem()->periodicity()->count(), 3);
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(editor->periodicityCell()->textLabel()->text(),
              PlanItemPeriods(*editor->planItem()).description());

    editor->sumCell()->setValue(999);
    editor->cancelButtonClick();
    settle();
    EXPECT_EQ(storedLines(food), before);
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(BudgetLineEditorTest, ASaveThatCutsALineShowsOnTheTabAtOnce) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    saveLine(food, 100, Periodicity::kMonthly, monthStart(0));
    // The tab is opened and loaded before the edit, so the new sums it shows later must come from
    // a refresh and not from a first load.
    auto tab = std::make_shared<BudgetListViewController>();
    push(tab);
    tab->viewDidAppear(false);
    settle();
    tab->editButtonClick();
    settle();
    const auto row = tab->rowOfSection(1);
    ASSERT_TRUE(row);
    // In edit mode, the row's accessory button leads to the line editor, which opens in its own
    // editing state with two rows in the first section.
    tab->budgetSectionHeaderViewAccessoryButtonClick(*row);
    settle();
    auto editor = top<BudgetItemEditViewController>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isEditing());
    EXPECT_EQ(editor->tableView()->numberOfRowsInSection(0), 2);

    editor->sumCell()->setValue(250);
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), tab);
    tab->viewDidAppear(false);
    settle();
    // The proposed line covers January: the open line is split around it.
    const auto lines = storedLines(food);
    // The line of 100 that ran from January without end becomes two: 250 for January, and 100 from
    // February on, still open. Had the new line replaced the old one, the later months would have
    // lost their budget.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].sum, 250);
    EXPECT_EQ(lines[0].begin, monthStart(0));
    EXPECT_DOUBLE_EQ(lines[1].sum, 100);
    EXPECT_EQ(lines[1].begin, monthStart(1));
    EXPECT_FALSE(lines[1].end);
    ASSERT_TRUE(tab->rowOfSection(1));
    // Both the row and the header total show 250. A total of 350 would mean that January still
    // counted the old line as well.
    EXPECT_DOUBLE_EQ(tab->rowOfSection(1)->budgetItem()->planSum, 250);
    EXPECT_DOUBLE_EQ(tab->tableHeader()->planOutcomeSum(), 250);
}

TEST_F(BudgetLineEditorTest, DeleteRemovesEveryLineOfTheCategory) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    saveLine(food, 100, Periodicity::kMonthly, monthStart(0));
    // The second line takes over from April. The editor opens on January's, so deleting must reach
    // beyond the line on the screen.
    saveLine(food, 150, Periodicity::kMonthly, monthStart(3));
    ASSERT_EQ(storedLines(food).size(), 2u);
    auto editor = openEditor(food);
    ASSERT_TRUE(editor->deleteButton());

    // Cancelling the sheet changes nothing.
    editor->deleteButtonClick();
    settle();
    // The sheet's buttons are found by the key of their text, so the check does not depend on the
    // wording in a language.
    ASSERT_TRUE(tapFrontmostKey("CancelButtonTitle"));
    settle();
    EXPECT_EQ(storedLines(food).size(), 2u);

    editor->deleteButtonClick();
    settle();
    test::writeScreenshotIfAsked(*host, "budget_line_editor_delete");
    ASSERT_TRUE(tapFrontmostKey("DeleteItemButtonTitle"));
    settle();
    // Both lines are gone after one confirmation, and the editor, left with nothing to edit,
    // closes.
    EXPECT_TRUE(storedLines(food).empty());
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(BudgetLineEditorTest, NoDeleteButtonWithoutStoredLines) {
    const auto food = leafCategory(Categories::kFlowExpense);
    ASSERT_TRUE(food);
    // The editor does hold a plan item here, but only a proposed one. The delete button depends on
    // stored lines, so it is missing, as it is for an editor opened without any category.
    auto editor = openEditor(food);
    EXPECT_FALSE(editor->deleteButton());
    auto fresh = std::make_shared<BudgetItemEditViewController>(Categories::kFlowExpense);
    push(fresh);
    EXPECT_FALSE(fresh->deleteButton());
}

TEST_F(BudgetLineEditorTest, ANewLineStartsFromTheCategoryGridAndLeavesWithIt) {
    auto editor = std::make_shared<BudgetItemEditViewController>(Categories::kFlowIncome);
    push(editor);
    auto grid = top<CategoryListViewController>();
    ASSERT_TRUE(grid) << "the grid opens at once";

    // Backing out of the grid without a choice closes the editor.
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(BudgetLineEditorTest, ANewLineWithoutCategoryIsStoredUnderTheEmptyKey) {
    const auto salary = leafCategory(Categories::kFlowIncome);
    ASSERT_TRUE(salary);
    auto editor = std::make_shared<BudgetItemEditViewController>(Categories::kFlowIncome);
    push(editor);
    auto grid = top<CategoryListViewController>();
    ASSERT_TRUE(grid);
    // Delivers the choice as the grid would, before the grid is popped. The order matters: with a
    // category already chosen, the editor stays open when the grid leaves.
    editor->baseViewControllerItemSelected(*grid, salary);
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(editor->item(), salary);
    EXPECT_EQ(editor->titleText(), salary->fullNameWithoutDescription());
    ASSERT_TRUE(editor->planItem());
    EXPECT_FALSE(editor->categoryCell()->clearButton()->isHidden());
    test::writeScreenshotIfAsked(*host, "budget_line_editor_new");

    editor->categoryClearButtonClick();
    // With the category cleared, the title falls back to the general name for income, the flow the
    // editor was opened with.
    EXPECT_EQ(editor->titleText(), localizedString("TransactionType_1"));
    EXPECT_FALSE(editor->item());
    editor->sumCell()->setValue(40);
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), root);
    const auto stored = plans->lastLine("", true);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->sum(), 40);
    // No category is left to tell the direction of the line, so the income flag has to come from
    // the editor's flow.
    EXPECT_TRUE(stored->isIncome());
}

TEST_F(BudgetLineEditorTest, ASaveForACategoryWithSubcategoriesIsRefusedAndTheEditorStays) {
    const auto parent = parentCategory(Categories::kFlowExpense);
    ASSERT_TRUE(parent);
    // The editor opens for a parent category without complaint; the refusal comes at Save. Nothing
    // is stored, and the amount typed in stays for another try.
    auto editor = openEditor(parent);
    editor->sumCell()->setValue(50);
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_TRUE(storedLines(parent).empty());
    EXPECT_DOUBLE_EQ(editor->sumCell()->value(), 50);
}

// --- Period screens ------------------------------------------------------------------------------

class BudgetPeriodScreensTest : public BudgetLineEditorTest {
protected:
    // The line is a proposal shared with the period screen, so each pick can be read back from it
    // directly. Its end is cleared so that the tests start with an open line. A failed assertion
    // here keeps the test body from running.
    void SetUp() override {
        BudgetLineEditorTest::SetUp();
        food = leafCategory(Categories::kFlowExpense);
        ASSERT_TRUE(food);
        line = plans->planItemForCategory(*food, Date::now());
        ASSERT_TRUE(line);
        line->setEndDate(std::nullopt);
        periods = std::make_shared<BudgetPeriodicityViewController>();
        periods->setPlanItem(line);
        push(periods);
    }
    // Rows of the period screen: 0 opens the repeat rule, 1 picks the first period and 2 the last
    // one.
    void select(int row) {
        periods->tableViewDidSelectRowAtIndexPath(*periods->tableView(), {0, row});
        settle();
    }
    std::shared_ptr<Categories> food;
    std::shared_ptr<PlanItem> line;
    std::shared_ptr<BudgetPeriodicityViewController> periods;
};

TEST_F(BudgetPeriodScreensTest, TheEndRowGivesAnOpenLineItsFirstEndAndClearingHidesThePicker) {
    // Eleven first periods are offered: the line's own at index 5, with five before and five after
    // it. The list of ends holds ten.
    EXPECT_EQ(periods->beginDatesArray().size(), 11u);
    EXPECT_EQ(periods->beginDatesArray()[5], *line->beginDate());
    EXPECT_EQ(periods->endDatesArray().size(), 10u);
    EXPECT_FALSE(line->endDate());
    EXPECT_TRUE(periods->clearEndDateButton()->isHidden());
    EXPECT_EQ(periods->cellAt(2)->textField()->text(), localizedString("EmptyTitle"));

    // An open-ended line stays open while its first period moves.
    select(1);
    // Eleven dates and a row of dots at either end make 13. The leading dots shift the dates by
    // one, so picker row 7 is index 6, one period after the start.
    EXPECT_EQ(periods->pickerViewNumberOfRowsInComponent(*periods->picker(), 0), 13);
    periods->pickRow(7);
    EXPECT_EQ(*line->beginDate(), periods->beginDatesArray()[6]);
    EXPECT_FALSE(line->endDate());

    select(2);
    // Merely selecting the row sets an end, the earliest one offered, so the picker always has a
    // date to stand on while it is shown.
    ASSERT_TRUE(line->endDate());
    EXPECT_EQ(*line->endDate(), periods->endDatesArray().front());
    EXPECT_FALSE(periods->clearEndDateButton()->isHidden());
    EXPECT_TRUE(periods->pickerShown());
    test::writeScreenshotIfAsked(*host, "budget_period_screen");
    // Clearing makes the line open again and hides the picker as well, because no end is left for
    // it to show.
    periods->clearEndDateClick();
    settle();
    EXPECT_FALSE(line->endDate());
    EXPECT_FALSE(periods->pickerShown());
    EXPECT_EQ(periods->cellAt(2)->textField()->text(), localizedString("EmptyTitle"));
}

TEST_F(BudgetPeriodScreensTest, TheDotsAddTenPeriodsAndSelectTheNeighbour) {
    select(1);
    const Date firstBefore = periods->beginDatesArray().front();
    // Row 0 is the leading dots. Ten earlier periods are put in front, 11 growing to 21, so the
    // former first date moves to index 10 and the one just before it, index 9, is selected.
    periods->pickRow(0);
    ASSERT_EQ(periods->beginDatesArray().size(), 21u);
    EXPECT_EQ(periods->beginDatesArray()[10], firstBefore);
    EXPECT_EQ(*line->beginDate(), periods->beginDatesArray()[9]);

    const Date lastBefore = periods->beginDatesArray().back();
    // With 21 dates, row 22 is the trailing dots. Ten later periods are added at the end, the
    // former last date keeps index 20, and the first new one, index 21, is selected.
    periods->pickRow(22);
    ASSERT_EQ(periods->beginDatesArray().size(), 31u);
    EXPECT_EQ(periods->beginDatesArray()[20], lastBefore);
    EXPECT_EQ(*line->beginDate(), periods->beginDatesArray()[21]);

    select(2);
    // The list of ends has no leading dots, so its rows match the indexes and the dots stand at
    // row 10, right after the ten dates. Picking them doubles the list and selects index 10, the
    // first date added.
    periods->pickRow(static_cast<int>(periods->endDatesArray().size()));
    ASSERT_EQ(periods->endDatesArray().size(), 20u);
    EXPECT_EQ(*line->endDate(), periods->endDatesArray()[10]);
}

TEST_F(BudgetPeriodScreensTest, ANewUnitMovesTheFirstPeriodToTodayAndResetsTheEnd) {
    select(1);
    // Row 1 is the earliest date offered, five months before the line's start. The begin date is
    // thus away from today when the unit changes.
    periods->pickRow(1);
    select(2);
    ASSERT_TRUE(line->endDate());
    select(0);
    auto repeat = top<BudgetPeriodicitySelectViewController>();
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->pickerView()->selectedRowInComponent(1), 1) << "monthly";
    EXPECT_EQ(repeat->pickerView()->selectedRowInComponent(0), 0) << "count 1";
    test::writeScreenshotIfAsked(*host, "budget_repeat_picker");
    // Row 0 of component 1 is weekly. The count is left at 1, which is why the rule is not marked
    // as custom afterwards.
    repeat->pickerViewDidSelectRowInComponent(*repeat->pickerView(), 0, 1);
    repeat->saveButtonClick();
    settle();
    EXPECT_EQ(line->periodicity()->periodicityType(), Periodicity::kWeekly);
    EXPECT_FALSE(line->periodicity()->isCustom());
    // Month starts do not fit a rule in weeks, so the begin date moves to the week holding today.
    // The end is taken anew from the rebuilt list, as the old one belonged to the monthly periods.
    EXPECT_EQ(*line->beginDate(),
              PeriodMethods::beginPeriodDate(Date::now(), platform::CalendarUnit::week));
    ASSERT_TRUE(line->endDate());
    EXPECT_EQ(*line->endDate(), periods->endDatesArray().front());
    EXPECT_EQ(periods->cellAt(0)->textField()->text(), line->periodicity()->description());
}

TEST_F(BudgetPeriodScreensTest, TheRepeatPickerKeepsAnUnlistedTypeAndOffersCountsUpTo31) {
    line->periodicity()->setPeriodicityType(Periodicity::kDaily);
    // Both values lie outside what the picker offers: its units have no daily row, and its counts
    // stop at 31.
    line->periodicity()->setCount(40);
    auto repeat = std::make_shared<BudgetPeriodicitySelectViewController>(line->periodicity());
    push(repeat);
    EXPECT_EQ(repeat->pickerViewNumberOfRowsInComponent(*repeat->pickerView(), 0), 31);
    // A count of 40 has no row, so the first row is shown and Save stores a count of 1. The daily
    // type survives because no unit was picked in its place.
    EXPECT_EQ(repeat->pickerView()->selectedRowInComponent(0), 0);
    repeat->saveButtonClick();
    settle();
    EXPECT_EQ(line->periodicity()->periodicityType(), Periodicity::kDaily);
    EXPECT_EQ(line->periodicity()->count(), 1);
    EXPECT_FALSE(line->periodicity()->isCustom());
}

} // namespace
} // namespace ledrix
