/*
 * Drives quick entry from its modal presentation over the root controller to a save, a cancel or a
 * refusal. openQuickEntry() keeps the navigation stack that grid() and chooseCategory() work on,
 * so it has to run before either of them. The category is chosen on the stack's top screen, and
 * the quick entry controller below it then takes account and amount. Outcomes are read from
 * whether the modal is still up, from the stored transactions and from the files in the attachment
 * folder.
 */
#include "transaction_form_test_support.h"

#include "transactions/quick_transaction_view_controller.h"
#include "transactions/transaction_attachments.h"

#include "lists/category_list_view_controller.h"

#include "ui/amount_cells.h"
#include "ui/edit_cells.h"

#include "logic/reference/attachment_logic.h"
#include "store/class_type.h"

#include <gmock/gmock.h>

namespace ledrix {
namespace {

class QuickTransactionTest : public test::TransactionScreensTest {
protected:
    // Presents quick entry as the bills tab does; its category grid comes up first.
    std::shared_ptr<QuickTransactionViewController> openQuickEntry() {
        auto quick = std::make_shared<QuickTransactionViewController>();
        quick->setDelegate(root);
        quickNavigation = std::make_shared<platform::NavigationController>(quick);
        root->presentModalViewController(quickNavigation, false);
        settle();
        return quick;
    }
    std::shared_ptr<CategoryListViewController> grid() {
        // The cast yields null when another screen is on top, so grid() also tells whether the
        // category grid is showing.
        return std::dynamic_pointer_cast<CategoryListViewController>(
            quickNavigation->topViewController());
    }
    // The selection is reported before the pop because a pop without one closes quick entry. A
    // failed ASSERT_TRUE leaves only this helper, and the calling test runs on.
    void chooseCategory(const std::string& key) {
        auto categories = grid();
        ASSERT_TRUE(categories);
        categories->notifyItemSelected(categoryNamed(key));
        quickNavigation->popViewControllerAnimated(false);
        settle();
    }
    bool presented() const { return root->modalViewController() != nullptr; }

    std::shared_ptr<platform::NavigationController> quickNavigation;
};

TEST_F(QuickTransactionTest, SavesAnExpenseDatedNowWithTheDefaultClassRoundedToCents) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto quick = openQuickEntry();
    ASSERT_TRUE(grid()) << "quick entry opens onto the category grid";
    EXPECT_EQ(grid()->flowType(), Categories::kFlowExpense);
    chooseCategory("CategoryOutcome_5");
    EXPECT_EQ(quickNavigation->topViewController(), quick);
    ASSERT_TRUE(quick->item()->cashFlow()) << "the account follows the category";
    // Replaces the account that came with the category, so the sums below can be checked against
    // the wallet.
    quick->cashFlowSelected(wallet);
    // 3 x 4.125 on the calculator.
    quick->sumCell()->setValue(3 * 4.125);
    test::writeScreenshotIfAsked(*host, "quick_entry");
    const auto before = platform::Date::now();
    quick->saveButtonClick();
    settle();
    EXPECT_FALSE(presented());

    const auto saved = stored(Transaction::kRegistered);
    ASSERT_EQ(saved.size(), 1u);
    // 3 x 4.125 is 12.375, which a double holds exactly, so this is a true tie between 12.37 and
    // 12.38 and must go up.
    EXPECT_DOUBLE_EQ(saved[0]->sum(), 12.38);
    EXPECT_EQ(saved[0]->typeIdentifier(), 0);
    EXPECT_EQ(saved[0]->cashFlow()->primaryKey(), wallet->primaryKey());
    ASSERT_TRUE(saved[0]->classType());
    EXPECT_EQ(saved[0]->classType()->primaryKey(), store->defaultClassType()->primaryKey());
    // One second of slack lets a date pass that lost its fraction of a second on the way through
    // the store.
    EXPECT_GE(*saved[0]->date(), platform::Date(before.timeIntervalSince1970() - 1));
    // The account moves by the rounded amount, not by 12.375.
    EXPECT_DOUBLE_EQ(sumOf(wallet), -12.38);
    ASSERT_FALSE(root->items.empty());
    EXPECT_EQ(std::any_cast<std::shared_ptr<Transaction>>(root->items.back()), quick->item());
}

// Pops the grid without reporting a selection, which is the one difference from chooseCategory().
TEST_F(QuickTransactionTest, BackingOutOfTheGridClosesQuickEntryWithNothingStored) {
    openQuickEntry();
    ASSERT_TRUE(grid());
    quickNavigation->popViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(presented());
    EXPECT_TRUE(stored(Transaction::kRegistered).empty());
}

TEST_F(QuickTransactionTest, CancelAfterAPhotoLeavesNothingBehind) {
    preparePhotoLibrary(1);
    addAccount("Wallet", Balance::kCash);
    auto quick = openQuickEntry();
    chooseCategory("CategoryOutcome_5");
    quick->attachments()->attachmentMenuItemClicked(*quick->attachments()->menu(),
                                                    AttachmentMenu::kAlbumItem);
    settle();
    pickPhoto(*quickNavigation, 0);
    ASSERT_EQ(quick->attachments()->images().size(), 1u);
    EXPECT_EQ(quick->numberOfSectionsInTableView(*quick->tableView()), 2);
    // The path is copied while the session exists, so the same folder can be counted again after
    // the cancel.
    const std::string folder = quick->attachments()->session()->folder();
    EXPECT_EQ(filesIn(folder), 2u) << "the photo and its thumbnail";
    test::writeScreenshotIfAsked(*host, "quick_entry_photo");
    quick->cancelButtonClick();
    settle();
    EXPECT_FALSE(presented());
    EXPECT_EQ(filesIn(folder), 0u);
    EXPECT_TRUE(stored(Transaction::kRegistered).empty());
}

TEST_F(QuickTransactionTest, SavingWithoutAnAccountIsRefused) {
    auto quick = openQuickEntry();
    chooseCategory("CategoryOutcome_5");
    // Clears whatever account the category brought along, so the save has none to use.
    quick->cashFlowSelected(nullptr);
    // The result is dropped on purpose: earlier alerts must not count in the exact match after the
    // save.
    alerts();
    quick->saveButtonClick();
    settle();
    EXPECT_THAT(alerts(), testing::ElementsAre(localizedString("TransactionErrorCashFlowText")));
    EXPECT_TRUE(presented());
}

TEST_F(QuickTransactionTest, TheKeyboardComingUpLowersTheAccountWheel) {
    addAccount("Wallet", Balance::kCash);
    auto quick = openQuickEntry();
    chooseCategory("CategoryOutcome_5");
    // Focus is given up first, so the later becomeFirstResponder() is a real change and not a
    // repeat.
    quick->sumCell()->resignFirstResponder();
    settle();
    const platform::IndexPath accountRow{0, 1};
    quick->tableView()->selectRowAtIndexPath(accountRow, false,
                                             platform::TableViewScrollPosition::None);
    // Selecting a row from code does not notify the table's delegate, so the tap handler is called
    // by hand.
    quick->tableViewDidSelectRowAtIndexPath(*quick->tableView(), accountRow);
    settle();
    ASSERT_TRUE(quick->isCashFlowPickerShown());

    quick->sumCell()->becomeFirstResponder();
    settle();
    EXPECT_FALSE(quick->isCashFlowPickerShown());
    // The row's selection has to go together with the wheel, or the account row would stay
    // highlighted with no picker open.
    EXPECT_FALSE(quick->tableView()->indexPathForSelectedRow());
}

} // namespace
} // namespace ledrix
