/*
 * Runs the payee, class and transaction type lists and their editors against an opened profile,
 * from a tap on a row to the record in the store. A tap on a row hands the record to the root
 * screen and closes the list, while a tap on the row's accessory opens the record's editor above
 * it. Editors save through the logic objects, and the lists beneath are then expected to show the
 * change without being reopened. Records are shared objects, so a test can watch the one it added
 * while a screen works on it.
 */
#include "guide_screens_test_support.h"

#include "lists/payee_list_view_controller.h"
#include "lists/payee_view_controller.h"

#include "ui/edit_cells.h"
#include "ui/image_button.h"
#include "ui/list_cells.h"
#include "ui/text_fields.h"

#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"

#include "platform/uikit/button.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace ledrix {
namespace {

using test::GuideScreensTest;

class PayeeListsTest : public GuideScreensTest {
protected:
    // The base set-up comes first because it opens the store from which the three logic objects
    // are taken.
    void SetUp() override {
        GuideScreensTest::SetUp();
        payees = store->getLogicForType<Payee>();
        classes = store->getLogicForType<ClassType>();
        types = store->getLogicForType<TransactionType>();
    }
    std::shared_ptr<Payee> addPayee(const std::string& name) {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        payee->setImageName("112");
        // EXPECT is used because ASSERT returns without a value and so compiles only in a void
        // function. A failed insert is reported, and the caller still gets its object.
        EXPECT_TRUE(payees->addObject(payee));
        return payee;
    }
    std::shared_ptr<ClassType> addClass(const std::string& name) {
        auto added = std::make_shared<ClassType>();
        added->setName(name);
        EXPECT_TRUE(classes->addObject(added));
        return added;
    }
    template <class Screen> std::shared_ptr<Screen> openList() {
        auto list = std::make_shared<Screen>();
        // With the root screen as delegate, a chosen record can be read from root->items after the
        // list has closed.
        list->setDelegate(root);
        push(list);
        return list;
    }
    // Gives null when the top screen is of another type, so a test checks the pointer to learn
    // whether the expected screen came up.
    template <class Screen> std::shared_ptr<Screen> top() const {
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    }
    // Scrolls first, because a table has cells only for rows on or near the screen and a distant
    // row would give none. The assertions end this helper only, not the test that calls it.
    void tapRow(UIBaseTableViewController& list, const platform::IndexPath& path) {
        list.tableView()->scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle,
                                                 false);
        settle();
        const auto cell = list.tableView()->cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(host->tap(*cell));
        settle();
    }
    void tapAccessory(UIBaseTableViewController& list, const platform::IndexPath& path) {
        list.tableView()->scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle,
                                                 false);
        settle();
        // The accessory button belongs to the application's own cell class, so the plain cell from
        // the table has to be cast before the button can be tapped.
        const auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
            list.tableView()->cellForRowAtIndexPath(path));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(host->tap(*cell->accessoryButton()));
        settle();
    }

    std::shared_ptr<PayeeLogic> payees;
    std::shared_ptr<ClassTypeLogic> classes;
    std::shared_ptr<TransactionTypeLogic> types;
};

TEST_F(PayeeListsTest, APayeeRowHandsThePayeeBackAndDeletedOnesAreNotOffered) {
    addPayee("Grocer");
    auto baker = addPayee("Baker");
    auto gone = addPayee("Chemist");
    // Marks the record as deleted and stores the mark; the row itself stays in the store. The list
    // has to leave it out, which gives two items from three payees.
    gone->setIsDeleted(true);
    ASSERT_TRUE(payees->editObject(gone));
    auto list = openList<PayeeListViewController>();
    ASSERT_EQ(list->itemsArray().size(), 2u);
    EXPECT_TRUE(showsText("Baker"));
    EXPECT_FALSE(showsText("Chemist"));
    test::writeScreenshotIfAsked(*host, "payee_list");
    // Baker was added second but is in row 0, because the list is sorted by name.
    tapRow(*list, {0, 0});
    EXPECT_EQ(depth(), 1u);
    ASSERT_EQ(root->items.size(), 1u);
    EXPECT_EQ(root->senders.back(), list.get());
    // Compares pointers, not names: the list must hand back the very object that was added. The
    // cast also requires the std::any to hold exactly a shared_ptr<Payee>.
    EXPECT_EQ(root->last<std::shared_ptr<Payee>>(), baker);
}

TEST_F(PayeeListsTest, TheAccessoryOfRow1003OfALongListEditsThatPayee) {
    // The 1200 inserts share one transaction instead of each having its own.
    ASSERT_TRUE(payees->performInTransaction([&] {
        for (int i = 0; i < 1200; ++i) {
            char name[16];
            // Four padded digits make name order equal number order, so row 1003 holds Payee 1003.
            // Unpadded, "Payee 1003" would sort before "Payee 2". The longest text has 10
            // characters and fits the buffer with its end mark.
            std::snprintf(name, sizeof name, "Payee %04d", i);
            auto payee = std::make_shared<Payee>();
            payee->setName(name);
            if (!payees->addObject(payee))
                return false;
        }
        return true;
    }));
    auto list = openList<PayeeListViewController>();
    ASSERT_EQ(list->itemsArray().size(), 1200u);
    tapAccessory(*list, {0, 1003});
    auto editor = top<PayeeViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->item()->name(), "Payee 1003");
    // The accessory only opens the editor; nothing may be handed to the opener as if the row had
    // been chosen.
    EXPECT_TRUE(root->items.empty());
}

TEST_F(PayeeListsTest, AddingAPayeeShowsItInTheListSortedByName) {
    addPayee("Zoo");
    auto list = openList<PayeeListViewController>();
    ASSERT_TRUE(host->tap(*list->addButton()));
    settle();
    auto editor = top<PayeeViewController>();
    ASSERT_TRUE(editor);
    // A payee not yet stored has nothing to delete, so the editor has no footer button. For a
    // stored payee that button is there, as the deletion test relies on.
    EXPECT_FALSE(editor->canDelete());
    EXPECT_FALSE(editor->footerButton());
    EXPECT_TRUE(showsKey("NewGuideItemDialogTitle"));
    test::writeScreenshotIfAsked(*host, "payee_editor_new");
    editor->itemCell()->textField()->setText("Apothecary");
    editor->emailCell()->textField()->setText("shop@example.org");
    ASSERT_TRUE(host->tapText(localizedString("SaveButtonTitle")));
    settle();
    EXPECT_EQ(navigation->topViewController(), list);
    // The list has read the new payee in by itself and put it before Zoo, which was stored
    // earlier.
    ASSERT_EQ(list->itemsArray().size(), 2u);
    const auto first = std::dynamic_pointer_cast<Payee>(list->itemsArray().front());
    EXPECT_EQ(first->name(), "Apothecary");
    EXPECT_EQ(first->email(), "shop@example.org");
    // Saving a new payee returns to the list without choosing it, so the opener has received
    // nothing yet.
    EXPECT_TRUE(root->items.empty());
}

// The payee and class editors refuse a name that is empty or another record's, with the text
// of the check, and leave the stored record as it was.
TEST_F(PayeeListsTest, EditorsRefuseEmptyAndRepeatedNamesAndKeepTheStoredRecord) {
    addPayee("Baker");
    auto grocer = addPayee("Grocer");
    struct Case {
        const char* typed;
        const char* alertKey; // "" for a save that passes
    };
    // All three cases edit Grocer. Its own name must pass, so the check for repeated names has to
    // leave out the record being edited; otherwise no unchanged name could be saved.
    const Case cases[] = {
        {"", "ErrorEmptyGuideItem"}, {"Baker", "ErrorRepeatGuideItem"}, {"Grocer", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto editor = std::make_shared<PayeeViewController>(grocer);
        push(editor);
        editor->itemCell()->textField()->setText(c.typed);
        editor->saveButtonClick();
        settle();
        // An empty key means that the save should pass. The editor then closes itself, while after
        // a refusal it stays open and the test has to cancel it, so both ways end at depth 1.
        if (*c.alertKey) {
            EXPECT_TRUE(showsKey(c.alertKey));
            ASSERT_TRUE(tapFrontmostKey("OkButtonTitle"));
            settle();
            EXPECT_EQ(navigation->topViewController(), editor);
            // The typed text must stay in the field until the checks pass. Were it written to the
            // shared object first, other holders of the payee would see the refused name.
            EXPECT_EQ(grocer->name(), "Grocer");
            editor->cancelButtonClick();
            settle();
        }
        EXPECT_EQ(depth(), 1u);
    }
    // A new payee may not take a stored name either.
    auto fresh = std::make_shared<PayeeViewController>(nullptr);
    push(fresh);
    fresh->itemCell()->textField()->setText("Baker");
    fresh->saveButtonClick();
    settle();
    EXPECT_TRUE(showsKey("ErrorRepeatGuideItem"));
    // Still the two payees from the start, so the refused save added no row.
    EXPECT_EQ(payees->getArray().size(), 2u);
}

TEST_F(PayeeListsTest, DeletingAnUnusedPayeeRemovesItAndRestoreBringsADeletedOneBack) {
    auto grocer = addPayee("Grocer");
    auto editor = std::make_shared<PayeeViewController>(grocer);
    push(editor);
    ASSERT_TRUE(editor->footerButton());
    ASSERT_TRUE(host->tap(*editor->footerButton()));
    settle();
    // The editor's own button has the same title as the one that confirms the deletion. Searching
    // for the frontmost view finds the confirming button, which lies above it.
    ASSERT_TRUE(tapFrontmostKey("DeleteItemButtonTitle"));
    settle();
    EXPECT_EQ(depth(), 1u);
    // Unused and never synchronised: the row goes.
    EXPECT_FALSE(payees->checkPayeeForExisting("Grocer"));

    auto baker = addPayee("Baker");
    baker->setIsDeleted(true);
    ASSERT_TRUE(payees->editObject(baker));
    // For a payee marked as deleted, the editor offers to restore it. The flag is then cleared on
    // this same object, as the check below shows.
    auto restorer = std::make_shared<PayeeViewController>(baker);
    push(restorer);
    ASSERT_TRUE(host->tapText(localizedString("RestoreItemButtonTitle")));
    settle();
    EXPECT_FALSE(baker->isDeleted());
    EXPECT_EQ(depth(), 1u);
}

TEST_F(PayeeListsTest, DeletingTheDefaultClassMovesTheDefaultAndTheLastClassIsOnlyMarked) {
    const auto start = classes->arrayObject();
    ASSERT_EQ(start.size(), 2u);
    auto list = openList<ClassTypeListViewController>();
    ASSERT_EQ(list->itemsArray().size(), 2u);
    test::writeScreenshotIfAsked(*host, "class_list");
    auto byDefault = classes->getDefaultClassType();
    ASSERT_TRUE(byDefault);
    // The default class may be in either row, so its row is looked up by the object the logic
    // returns, not assumed.
    const auto row = static_cast<int>(
        std::find(list->itemsArray().begin(), list->itemsArray().end(), byDefault) -
        list->itemsArray().begin());
    tapAccessory(*list, {0, row});
    auto editor = top<ClassTypeViewController>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(host->tap(*editor->footerButton()));
    settle();
    ASSERT_TRUE(tapFrontmostKey("DeleteItemButtonTitle"));
    settle();
    // With one of two classes deleted, the default must pass to the one that is left. The pointer
    // is kept to see what happens when that one is deleted too.
    const auto other = classes->getDefaultClassType();
    ASSERT_TRUE(other);
    EXPECT_NE(other->primaryKey(), byDefault->primaryKey());
    EXPECT_EQ(list->itemsArray().size(), 1u);

    // The last live class.
    tapAccessory(*list, {0, 0});
    editor = top<ClassTypeViewController>();
    ASSERT_TRUE(host->tap(*editor->footerButton()));
    settle();
    ASSERT_TRUE(tapFrontmostKey("DeleteItemButtonTitle"));
    settle();
    EXPECT_TRUE(other->isDeleted());
    // There is no other class to take over, so the last one stays the default although it is
    // marked as deleted. The list hides it all the same and becomes empty.
    EXPECT_TRUE(classes->isDefault(*other));
    EXPECT_TRUE(list->itemsArray().empty());
}

TEST_F(PayeeListsTest, CancelAfterChangingAClassLeavesItInEveryList) {
    auto business = addClass("Business");
    auto list = openList<ClassTypeListViewController>();
    auto editor = std::make_shared<ClassTypeViewController>(business);
    push(editor);
    editor->itemCell()->textField()->setText("Hobby");
    // Plays the part of the icon chooser, which reports a chosen name through this call. Cancel
    // then has two pending changes to drop, the name and the icon.
    editor->baseViewControllerItemSelected(*editor, std::string("133"));
    ASSERT_TRUE(host->tapText(localizedString("CancelButtonTitle")));
    settle();
    EXPECT_EQ(business->name(), "Business");
    // addClass() sets no icon, so an empty name here means that icon 133 never reached the record.
    EXPECT_EQ(business->imageName(), "");
    EXPECT_TRUE(showsText("Business"));
    EXPECT_FALSE(showsText("Hobby"));

    // The same change with Save is the counterpart: the record takes the name, and the list that
    // was open all along shows it.
    auto saver = std::make_shared<ClassTypeViewController>(business);
    push(saver);
    saver->itemCell()->textField()->setText("Hobby");
    saver->saveButtonClick();
    settle();
    EXPECT_EQ(business->name(), "Hobby");
    EXPECT_TRUE(showsText("Hobby"));
}

TEST_F(PayeeListsTest, TheTypeListOffersSevenTypesBehindAMoreRow) {
    auto list = openList<TransactionTypeListViewController>();
    ASSERT_EQ(list->itemsArray().size(), 7u);
    // Three types stand in the first section and the other four are folded behind the single row
    // of the second. Opened, that section has 1 + 4 = 5 rows.
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 0), 3);
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 1), 1);
    EXPECT_TRUE(showsKey("MoreControllerTitle"));
    // This row only unfolds the section. The list stays open, and nothing is chosen by this tap.
    tapRow(*list, {1, 0});
    EXPECT_TRUE(list->moreCell()->open());
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 1), 5);
    test::writeScreenshotIfAsked(*host, "transaction_type_list_open");
    for (const auto& record : list->itemsArray())
        EXPECT_FALSE(std::dynamic_pointer_cast<TransactionType>(record)->isSystemTransactionType());
    // Row 4 counts the unfolding row as 0, so it is the fourth folded type and the seventh in all.
    // Its identifier is 6.
    tapRow(*list, {1, 4});
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(root->last<std::shared_ptr<TransactionType>>()->identifier(), 6);

    auto again = openList<TransactionTypeListViewController>();
    // The unfolded state belongs to one list screen; a newly opened one starts folded.
    EXPECT_FALSE(again->moreCell()->open());
}

TEST_F(PayeeListsTest, TheTypeEditorChangesOnlyTheIcon) {
    auto list = openList<TransactionTypeListViewController>();
    // Row 1 of the first section holds the type with identifier 1, which is fetched below to
    // compare with the editor's title.
    tapAccessory(*list, {0, 1});
    auto editor = top<TransactionTypeViewController>();
    ASSERT_TRUE(editor);
    const auto income = types->getTransactionTypeByIdentifier(1);
    EXPECT_EQ(editor->titleText(), income->name());
    EXPECT_FALSE(editor->itemCell()->textField()->isUserInteractionEnabled());
    editor->baseViewControllerItemSelected(*editor, std::string("135"));
    ASSERT_TRUE(host->tapText(localizedString("SaveButtonTitle")));
    settle();
    EXPECT_EQ(income->imageName(), "135");
    // Reads the record again from the store. The check before it sees only the object in memory
    // and would pass even if the icon had never been saved.
    types->reloadObject(*income);
    EXPECT_EQ(income->imageName(), "135");
}

TEST_F(PayeeListsTest, ScriptedRunsShowTheListsAndEditorsTexts) {
    addPayee("Baker");
    // The returned pointer can be dropped because the navigation stack holds the screen. The list
    // is fetched again through top() when it is needed.
    openList<PayeeListViewController>();
    EXPECT_EQ(runScript("expect @PayeeTitle\nexpect \"Baker\"\n"), "");
    tapAccessory(*top<PayeeListViewController>(), {0, 0});
    EXPECT_EQ(runScript("expect @EmailButtonClick\nexpect @DescriptionCellTitle\n"
                        "expect @DeleteItemButtonTitle\ntap @CancelButtonTitle\n"),
              "");
    // The script's last step cancels the editor. The closing has to finish before the next list is
    // pushed, and that list then stands above the payee list.
    settle();
    openList<ClassTypeListViewController>();
    EXPECT_EQ(runScript("expect @ClassTypeName\n"), "");
    openList<TransactionTypeListViewController>();
    EXPECT_EQ(runScript("expect @TransactionTypeName\nexpect @MoreControllerTitle\n"), "");
}

} // namespace
} // namespace ledrix
