/*
 * Drives the category editor and the screens around it (direction choice, parent grid, currency
 * list) on a navigation stack over a filled store, and checks both what is shown and what is
 * stored. The usual path is openEditor(), a change to the editor's fields or its item(),
 * saveButtonClick() and settle(), then a look at the top controller and the stored category. Edits
 * stay in the editor until a save is accepted, so the tests compare them with the object they
 * opened. Refusals are read from the store's event list, which SetUp empties and alerts() drains.
 */
#include "guide_screens_test_support.h"

#include "lists/category_list_view_controller.h"
#include "lists/category_view_controller.h"
#include "lists/currency_list_view_controller.h"
#include "lists/currency_table_view_cell.h"
#include "lists/icon_chooser_view_controller.h"

#include "ui/edit_cells.h"
#include "ui/image_button.h"
#include "ui/text_fields.h"

#include "logic/reference/category_logic.h"
#include "logic/reference/currency_logic.h"
#include "store/currency.h"
#include "store/settings_handler.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include <gmock/gmock.h>

namespace ledrix {
namespace {

using test::GuideScreensTest;

class CategoryEditorTest : public GuideScreensTest {
protected:
    void SetUp() override {
        GuideScreensTest::SetUp();
        logic = store->getLogicForType<Categories>();
        store->settingsHandler()->setShowCategoryListHint(false);
        // Events of the set-up are thrown away so that alerts() reports only what the test causes.
        storeEvents().takeEvents();
    }
    // Looks a category up by the localized text of its key, so the tests do not depend on one
    // language. EXPECT is used because ASSERT needs a function returning void; a failed lookup is
    // reported and null is returned.
    std::shared_ptr<Categories> named(const std::string& key) {
        const auto found = logic->getCategoryByName(localizedString(key));
        EXPECT_TRUE(found) << key;
        return found;
    }
    std::shared_ptr<CategoryViewController> openEditor(std::shared_ptr<Categories> category) {
        auto editor = std::make_shared<CategoryViewController>(std::move(category));
        push(editor);
        return editor;
    }
    void typeName(CategoryViewController& editor, const std::string& name) {
        // Puts the text straight into the field, without key events; a save takes the name from
        // there.
        editor.imageAndTextCell()->textField()->setText(name);
    }
    // Each call empties the event list, so events of other kinds are dropped and a second call
    // gives only what came since. The prefix "alert: " has 7 characters, so "alert: X" yields "X".
    std::vector<std::string> alerts() {
        std::vector<std::string> shown;
        for (auto& event : storeEvents().takeEvents())
            if (event.rfind("alert: ", 0) == 0)
                shown.push_back(event.substr(7));
        return shown;
    }
    // The parent is set before the category is stored; afterwards the child is added to the
    // parent's own array, so that the parent object in memory knows it as well. A flow type of 0
    // stands for both directions.
    std::shared_ptr<Categories> addCategory(const std::string& name, std::int32_t flowType,
                                            const std::shared_ptr<Categories>& parent = nullptr) {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setFlowType(flowType);
        if (parent)
            category->setParentCategory(parent);
        EXPECT_TRUE(logic->addObject(category));
        if (parent)
            parent->addCategory(category);
        return category;
    }

    std::shared_ptr<CategoryLogic> logic;
};

TEST_F(CategoryEditorTest, ANewCategoryChoosesItsDirectionOnTheFlowTypeScreen) {
    auto editor = openEditor(nullptr);
    EXPECT_FALSE(editor->isEditingCategory());
    EXPECT_FALSE(editor->footerButton());
    EXPECT_EQ(editor->flowTypeCell()->textLabel()->text(), localizedString("FlowTypeOutTitle"));
    test::writeScreenshotIfAsked(*host, "category_editor_new");
    // Section 1, row 0 is the direction row.
    editor->tableViewDidSelectRowAtIndexPath(*editor->tableView(), {1, 0});
    settle();
    auto flow = std::dynamic_pointer_cast<FlowTypeViewController>(navigation->topViewController());
    ASSERT_TRUE(flow);
    EXPECT_TRUE(showsKey("FlowTypeDialogTitle"));
    EXPECT_TRUE(showsKey("FlowTypeInDialogItem"));
    test::writeScreenshotIfAsked(*host, "category_flow_type");
    ASSERT_TRUE(host->tapText(localizedString("FlowTypeInDialogItem")));
    settle();
    EXPECT_EQ(navigation->topViewController(), editor);
    // The choice closes the direction screen by itself and lands in the editor's item; the store
    // is checked after the save.
    EXPECT_EQ(editor->item()->flowType(), Categories::kFlowIncome);
    EXPECT_EQ(editor->flowTypeCell()->textLabel()->text(), localizedString("FlowTypeInTitle"));

    typeName(*editor, "Royalties");
    editor->saveButtonClick();
    settle();
    // Depth 1 means that only the root screen is left, so the save closed the editor.
    EXPECT_EQ(depth(), 1u);
    const auto saved = logic->getCategoryByName("Royalties");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->flowType(), Categories::kFlowIncome);
}

TEST_F(CategoryEditorTest, ACategoryWithoutDirectionShowsBothAndNoCheckmark) {
    auto both = addCategory("Transfers", 0);
    auto editor = openEditor(both);
    EXPECT_EQ(editor->flowTypeCell()->textLabel()->text(), localizedString("FlowTypeBothTitle"));
    // An existing category's direction is not changed here.
    editor->tableViewDidSelectRowAtIndexPath(*editor->tableView(), {1, 0});
    settle();
    EXPECT_EQ(navigation->topViewController(), editor);

    // The editor does not open this screen for an existing category, so it is pushed directly.
    auto flow = std::make_shared<FlowTypeViewController>(both);
    push(flow);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(
            flow->tableViewCellForRowAtIndexPath(*flow->tableView(), {0, row})->accessoryType(),
            platform::TableViewCellAccessoryType::None);
}

// The refusals come in the order of the checks, each with its text, and leave the editor open
// with the stored category unchanged.
struct RefusalCase {
    // Becomes part of the test's name, where gtest allows only letters, digits and underscores.
    const char* name;
    // Taken as typed, or as a category name key after a leading @.
    const char* typedName;
    const char* parentKey; // the parent chosen (a category name key), or ""
    // Takes the first sub-category of that parent instead of the parent itself.
    bool parentIsSubcategory;
    const char* expectedKey;
};

class CategoryRefusalTest : public CategoryEditorTest,
                            public testing::WithParamInterface<RefusalCase> {};

TEST_P(CategoryRefusalTest, SaveIsRefusedWithTheTextOfTheFirstFailedCheck) {
    const RefusalCase& c = GetParam();
    auto edited = named("CategoryOutcome_5"); // Education: expense, no sub-categories
    auto editor = openEditor(edited);
    // "@CategoryOutcome_6" becomes the localized name of that key and "Courses" stays as it is.
    // For "" the first character is the terminating zero, so the name stays empty.
    typeName(*editor, c.typedName[0] == '@' ? localizedString(c.typedName + 1) : c.typedName);
    if (c.parentKey[0]) {
        auto parent = named(c.parentKey);
        if (c.parentIsSubcategory)
            parent = parent->categoryArray().front();
        // Set on the editor's item and not through the parent grid, which is opened for one
        // direction only.
        editor->item()->setParentCategory(parent);
    }
    editor->saveButtonClick();
    settle();
    // Exactly one alert: saving stops at the first failed check.
    EXPECT_THAT(alerts(), testing::ElementsAre(localizedString(c.expectedKey)));
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(edited->name(), localizedString("CategoryOutcome_5"));
    EXPECT_FALSE(edited->hasParent());
}

// The first row breaks two rules at once, an empty name and a sub-category as parent, and expects
// only the message about the name, which fixes their order. The namesake is a top-level expense
// category like the edited one. In the last row an income parent meets an expense category.
INSTANTIATE_TEST_SUITE_P(
    Checks, CategoryRefusalTest,
    testing::Values(RefusalCase{"EmptyNameBeforeEverything", "", "CategoryOutcome_1", true,
                                "ErrorEmptyGuideItem"},
                    RefusalCase{"NamesakeOfTheSameParentAndDirection", "@CategoryOutcome_6", "",
                                false, "ErrorRepeatGuideItem"},
                    RefusalCase{"ASubCategoryAsParent", "Courses", "CategoryOutcome_1", true,
                                "DontSelectCurrentParentCategoryMessage"},
                    RefusalCase{"AParentOfTheOtherDirection", "Courses", "CategoryIncome_1", false,
                                "CategoryParentNotComplite"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CategoryEditorTest, TheParentRowPicksATopLevelCategoryOfTheDirection) {
    auto edited = named("CategoryOutcome_5");
    auto editor = openEditor(edited);
    ASSERT_EQ(editor->rowAt(2), CategoryViewController::Row::parent);
    editor->tableViewDidSelectRowAtIndexPath(*editor->tableView(), {1, 2});
    settle();
    auto grid =
        std::dynamic_pointer_cast<CategoryListViewController>(navigation->topViewController());
    ASSERT_TRUE(grid);
    // As a chooser the grid does not open a tapped category but hands it back, and it leaves out
    // the edited one, which cannot be its own parent.
    EXPECT_FALSE(grid->canOpenCategory());
    EXPECT_EQ(grid->dontShowCategory(), edited);
    EXPECT_EQ(grid->flowType(), Categories::kFlowExpense);
    const auto home = named("CategoryOutcome_2");
    // The cell's centre is converted to window coordinates for the tap; the null view stands for
    // the window.
    for (const auto& cell : grid->itemViews())
        if (cell->item() == home)
            host->tap(cell->convertPointToView(cell->bounds().center(), nullptr));
    settle();
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(editor->item()->parentCategory(), home);
    EXPECT_EQ(editor->parentCategoryCell()->textString(), home->name());
    EXPECT_FALSE(editor->parentCategoryCell()->clearButton()->isHidden());
    test::writeScreenshotIfAsked(*host, "category_editor_parent");

    editor->saveButtonClick();
    settle();
    EXPECT_THAT(alerts(), testing::IsEmpty());
    // The save links both ways: the child names its parent and the parent's array holds the child.
    EXPECT_EQ(edited->parentCategory(), home);
    EXPECT_THAT(home->categoryArray(), testing::Contains(edited));
}

TEST_F(CategoryEditorTest, CancelLeavesTheStoredCategoryAsItWas) {
    auto edited = named("CategoryOutcome_5");
    auto editor = openEditor(edited);
    typeName(*editor, "Schooling");
    // Reports a picture choice to the editor as the icon screen would; the controller made here
    // only serves as the sender.
    editor->baseViewControllerItemSelected(*std::make_shared<SelectImageViewController>(),
                                           std::string("117"));
    editor->clearButtonClick();
    ASSERT_TRUE(host->tapText(localizedString("CancelButtonTitle")));
    settle();
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(edited->name(), localizedString("CategoryOutcome_5"));
    EXPECT_NE(edited->imageName(), "117");
}

TEST_F(CategoryEditorTest, SubCategoriesOfTheOtherDirectionAreAskedAbout) {
    auto food = named("CategoryOutcome_1");
    auto odd = food->categoryArray().front();
    // One child is turned to income while its parent stays an expense category, which is the state
    // the question is about.
    odd->setFlowType(Categories::kFlowIncome);
    ASSERT_TRUE(logic->editObject(odd));
    auto editor = openEditor(food);
    editor->saveButtonClick();
    settle();
    EXPECT_TRUE(showsKey("SubCategoryNotComplite"));
    test::writeScreenshotIfAsked(*host, "category_editor_question");
    // The editor has a cancel button of its own with the same text, so the tap must go to the
    // frontmost one, the question's.
    ASSERT_TRUE(tapFrontmostKey("CancelButtonTitle"));
    settle();
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(odd->flowType(), Categories::kFlowIncome);

    typeName(*editor, "Food");
    editor->saveButtonClick();
    settle();
    ASSERT_TRUE(tapFrontmostKey("OkButtonTitle"));
    settle();
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(odd->flowType(), Categories::kFlowExpense);
    EXPECT_EQ(food->name(), "Food");
    // Reads the object again from the store, so the last check does not rest on the value in
    // memory.
    logic->reloadObject(*odd);
    EXPECT_EQ(odd->flowType(), Categories::kFlowExpense);
}

TEST_F(CategoryEditorTest, ANewChildSavedUnderASubGridShowsThereAtOnce) {
    auto food = named("CategoryOutcome_1");
    auto grid = std::make_shared<CategoryListViewController>(nullptr, Categories::kFlowExpense);
    // Each grid reports to the screen below it on the stack: the sub-grid to the grid, the grid to
    // the root.
    grid->setDelegate(root);
    push(grid);
    auto subGrid = std::make_shared<CategoryListViewController>(food, Categories::kFlowExpense);
    subGrid->setDelegate(grid);
    push(subGrid);
    const std::size_t before = subGrid->itemViews().size();
    ASSERT_TRUE(host->tap(*subGrid->addButton()));
    settle();
    auto editor =
        std::dynamic_pointer_cast<CategoryViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    // An editor opened from a sub-grid starts with that grid's category as parent.
    EXPECT_EQ(editor->parentCategoryCell()->textString(), food->name());
    typeName(*editor, "Bakery");
    ASSERT_TRUE(host->tapText(localizedString("SaveButtonTitle")));
    settle();
    EXPECT_EQ(navigation->topViewController(), subGrid);
    ASSERT_EQ(subGrid->itemViews().size(), before + 1);
    bool shown = false;
    for (const auto& cell : subGrid->itemViews())
        shown = shown || cell->item()->name() == "Bakery";
    EXPECT_TRUE(shown);
}

TEST_F(CategoryEditorTest, ClearingTheParentTurnsTheSubGridToTheTopLevel) {
    auto food = named("CategoryOutcome_1");
    auto child = food->categoryArray().front();
    auto subGrid = std::make_shared<CategoryListViewController>(food, Categories::kFlowExpense);
    push(subGrid);
    auto editor = openEditor(child);
    editor->clearButtonClick();
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), subGrid);
    // The sub-grid no longer stands for the old parent: with a null category it lists the top
    // level, where the child now belongs.
    EXPECT_FALSE(subGrid->category());
    EXPECT_FALSE(child->hasParent());
    bool listed = false;
    for (const auto& cell : subGrid->itemViews())
        listed = listed || cell->item() == child;
    EXPECT_TRUE(listed);
}

TEST_F(CategoryEditorTest, DeleteAndRestoreFollowTheSubCategories) {
    auto food = named("CategoryOutcome_1");
    auto parentEditor = openEditor(food);
    // This category has sub-categories, so the editor offers neither deletion nor a parent: there
    // is no footer button, and row 2 is the description, where Education has its parent row.
    EXPECT_FALSE(parentEditor->footerButton());
    EXPECT_EQ(parentEditor->tableViewNumberOfRowsInSection(*parentEditor->tableView(), 1), 4);
    EXPECT_EQ(parentEditor->rowAt(2), CategoryViewController::Row::description);
    navigation->popViewControllerAnimated(false);

    auto lonely = addCategory("Lonely", Categories::kFlowExpense);
    auto child = addCategory("Only child", Categories::kFlowExpense, lonely);
    // A sub-category that is in use is only marked deleted.
    child->setIsDeleted(true);
    ASSERT_TRUE(logic->editObject(child));
    // The parent is marked deleted as well, so the test can see that restoring the child brings
    // its parent back too; otherwise the child would hang under a deleted category.
    lonely->setIsDeleted(true);
    ASSERT_TRUE(logic->editObject(lonely));

    auto childEditor = openEditor(child);
    ASSERT_TRUE(childEditor->footerButton());
    EXPECT_EQ(childEditor->footerButton()->titleForState(platform::ControlStateNormal),
              localizedString("RestoreItemButtonTitle"));
    ASSERT_TRUE(host->tapText(localizedString("RestoreItemButtonTitle")));
    settle();
    EXPECT_FALSE(child->isDeleted());
    EXPECT_FALSE(lonely->isDeleted());

    auto deleter = openEditor(named("CategoryOutcome_5"));
    ASSERT_TRUE(deleter->footerButton());
    ASSERT_TRUE(host->tap(*deleter->footerButton()));
    settle();
    test::writeScreenshotIfAsked(*host, "category_editor_delete");
    // The footer button has the same text as the confirmation, so the frontmost one is tapped.
    ASSERT_TRUE(tapFrontmostKey("DeleteItemButtonTitle"));
    settle();
    EXPECT_EQ(depth(), 1u);
    EXPECT_FALSE(logic->getCategoryByName(localizedString("CategoryOutcome_5")));
}

TEST_F(CategoryEditorTest, TheCurrencyRowShowsTheCurrencyAsTheCurrencyListDoes) {
    auto currencies = store->getLogicForType<Currency>();
    auto euro = currencies->currency("EUR");
    ASSERT_TRUE(euro);
    // With this rate one euro is 1 / 0.77 = 1.2987 dollars, the figure expected in the row below.
    euro->setRate(0.77);
    ASSERT_TRUE(currencies->editObject(euro));
    auto editor = openEditor(named("CategoryOutcome_5"));
    // A reference to the editor's one currency cell; it is refilled after the choice, so the later
    // checks read the new texts through it.
    const auto& row = editor->currencyCell();
    ASSERT_EQ(editor->tableViewCellForRowAtIndexPath(*editor->tableView(), {1, 3}), row);
    EXPECT_EQ(row->keyLabel()->text(), "\u00BB USD"); // the base currency, when none is set
    EXPECT_EQ(row->nameLabel()->text(), store->defaultCurrency()->name());
    EXPECT_EQ(row->symbolLabel()->text(), "1 $ = 1.0000 $");

    // The row opens the currency list; the list's row and the editor's show the same texts.
    editor->tableViewDidSelectRowAtIndexPath(*editor->tableView(), {1, 3});
    settle();
    auto list =
        std::dynamic_pointer_cast<CurrencyListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    std::optional<platform::IndexPath> path;
    for (int section = 0; section < 3 && !path; ++section)
        for (int r = 0; r < list->tableViewNumberOfRowsInSection(*list->tableView(), section); ++r)
            if (list->currencyAtIndexPath({section, r})->key() == "EUR")
                path = platform::IndexPath{section, r};
    ASSERT_TRUE(path);
    // The list's cell is fetched while the list is still on the stack, because selecting the row
    // returns to the editor.
    auto listed = std::dynamic_pointer_cast<CurrencyTableViewCell>(
        list->tableViewCellForRowAtIndexPath(*list->tableView(), *path));
    ASSERT_TRUE(listed);
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), *path);
    settle();
    ASSERT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(row->currency(), euro);
    EXPECT_EQ(row->keyLabel()->text(), "EUR");
    EXPECT_EQ(row->symbolLabel()->text(), "1 \u20AC = 1.2987 $");
    for (const auto& [shown, inList] : {std::pair{row->keyLabel(), listed->keyLabel()},
                                        {row->nameLabel(), listed->nameLabel()},
                                        {row->symbolLabel(), listed->symbolLabel()}})
        EXPECT_EQ(shown->text(), inList->text());
    test::writeScreenshotIfAsked(*host, "category_editor_currency");
}

TEST_F(CategoryEditorTest, AScriptedRunShowsTheEditorTexts) {
    openEditor(named("CategoryOutcome_5"));
    // An empty result means that the expectations held; @ marks a text key. The texts are those of
    // an existing expense category, since the editor has no delete button for a new one.
    EXPECT_EQ(runScript("expect @CancelButtonTitle\nexpect @SaveButtonTitle\n"
                        "expect @FlowTypeOutTitle\nexpect @DeleteItemButtonTitle\n"),
              "");
}

} // namespace
} // namespace ledrix
