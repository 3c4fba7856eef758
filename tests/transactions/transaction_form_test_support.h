// Fixture of the transaction screens' tests: the headless application with an opened profile, a
// navigation stack whose root records what the screens hand back, and accounts made on request.
#pragma once

#include "lists/guide_screens_test_support.h"

#include "transactions/select_balance_list_view_controller.h"
#include "transactions/transaction_edit_view_controller.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "ui/platform_services.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/services/image_picker_controller.h"
#include "platform/services/service_folders.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ledrix::test {

// The helpers work on the store, root and navigation stack of the base fixture. Those that use
// ASSERT or FAIL return void, as googletest requires, and such a failure ends only the helper: the
// calling test runs on unless it checks for it.
class TransactionScreensTest : public GuideScreensTest {
protected:
    // The base runs first because it provides the store that the three logic objects come from.
    void SetUp() override {
        GuideScreensTest::SetUp();
        accounts = store->getLogicForType<Balance>();
        transactions = store->getLogicForType<Transaction>();
        types = store->getLogicForType<TransactionType>();
        // Drops the events raised during the setup, so alerts() reports only those of the test.
        storeEvents().takeEvents();
    }
    // The pointers are released before the base tears down, so the fixture no longer holds logic
    // objects when their store goes.
    void TearDown() override {
        accounts.reset();
        transactions.reset();
        types.reset();
        GuideScreensTest::TearDown();
    }

    // Stores an account and gives it a computed sum at once, so tests can show or compare it right
    // away. The limit matters for credit cards.
    std::shared_ptr<Balance> addAccount(const std::string& name, std::int32_t kind,
                                        double limit = 0) {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setBalanceType(kind);
        account->setLimit(limit);
        // The number of accounts so far puts the new one last: the third account gets 2.
        account->setIndexNumber(static_cast<std::int32_t>(accounts->arrayObject().size()));
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(accounts->addObject(account));
        accounts->recountNow(*account);
        settle();
        return account;
    }
    std::shared_ptr<TransactionType> type(std::int32_t identifier) {
        return types->getTransactionTypeByIdentifier(identifier);
    }
    // A new transaction of the type, as the bills tab's "+" makes it.
    std::shared_ptr<Transaction> newTransaction(std::int32_t identifier) {
        auto transaction = std::make_shared<Transaction>();
        transaction->setTransactionType(type(identifier));
        return transaction;
    }
    // Opens the form with the root as its delegate, so the date of a saved new transaction ends up
    // in root->items.
    std::shared_ptr<TransactionEditViewController> openForm(std::shared_ptr<Transaction> t,
                                                            bool isEditing = false) {
        auto form = std::make_shared<TransactionEditViewController>(std::move(t), isEditing);
        form->setDelegate(root);
        push(form);
        return form;
    }
    // Taps a row of the form by what it shows.
    void tapRow(TransactionEditViewController& form, TransactionEditViewController::Row row) {
        const auto path = form.indexPathOfRow(row);
        // A row that the form does not show, such as repeat on an unplanned one, has no path;
        // stopping here avoids reading an empty optional.
        ASSERT_TRUE(path) << static_cast<int>(row);
        // Calls the table's delegate method directly, so the row need not be scrolled into view.
        form.tableViewDidSelectRowAtIndexPath(*form.tableView(), *path);
        settle();
    }
    // Picks `account` in the account picker the form opened for `row`.
    void pickAccount(TransactionEditViewController& form, TransactionEditViewController::Row row,
                     const std::shared_ptr<Balance>& account) {
        tapRow(form, row);
        auto picker = std::dynamic_pointer_cast<SelectBalanceListViewController>(
            navigation->topViewController());
        // The cast gives null when the row opened some other screen or none at all.
        ASSERT_TRUE(picker);
        // Looks through every section and matches by pointer, so pass the object from
        // addAccount(), not an equal copy.
        for (int section = 0; section < static_cast<int>(picker->sectionKinds().size()); ++section)
            for (int r = 0;
                 r < picker->tableViewNumberOfRowsInSection(*picker->tableView(), section); ++r)
                if (picker->balanceAtIndexPath({section, r}) == account) {
                    // Selecting closes the picker, hence the return right after it: the loops must
                    // not go on over a screen that has left the stack.
                    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {section, r});
                    settle();
                    return;
                }
        FAIL() << "not listed: " << account->name();
    }
    // Takes the whole event list and keeps the alerts without their prefix of 7 characters:
    // "alert: Hello" gives "Hello". Other events are dropped as well, so a second call returns
    // only what came in between.
    std::vector<std::string> alerts() {
        std::vector<std::string> shown;
        for (auto& event : storeEvents().takeEvents())
            if (event.rfind("alert: ", 0) == 0)
                shown.push_back(event.substr(7));
        return shown;
    }
    // Recounts before reading, so the result reflects the stored transactions and not a sum left
    // from earlier. It overwrites a sum set by hand.
    double sumOf(const std::shared_ptr<Balance>& account) {
        accounts->recountNow(*account);
        return account->sum();
    }
    // The stored transactions of a class type, without the accounts' opening balances.
    std::vector<std::shared_ptr<Transaction>> stored(std::int32_t classType) {
        std::vector<std::shared_ptr<Transaction>> found;
        // Types from 7 up are passed over, which is what keeps opening balances out of the tests'
        // counts.
        for (const auto& t : transactions->getArrayOfType(classType))
            if (t->typeIdentifier() < 7)
                found.push_back(t);
        return found;
    }
    // Categories are looked up by their translated name, so the key must resolve in the language
    // the profile was made in.
    std::shared_ptr<Categories> categoryNamed(const std::string& key) {
        return store->getLogicForType<Categories>()->getCategoryByName(localizedString(key));
    }

    // A photo library folder with `count` pictures, for the shared image picker.
    void preparePhotoLibrary(int count) {
        installPlatformServices(app.get());
        const std::string pictures = documentsPath("Pictures");
        ASSERT_TRUE(platform::FileManager::defaultManager().createDirectoryAtPath(pictures, true));
        // The image picker learns its folder from this setting, so it must be written before a
        // picker opens.
        platform::UserDefaults::standardUserDefaults()->setObject(
            pictures, platform::kPhotoLibraryFolderSetting);
        for (int i = 0; i < count; ++i) {
            auto context = platform::GraphicsContext::makeBitmap({120, 90}, 1);
            // Each picture gets its own red value, 60, 100, 140 and so on, which tells them apart;
            // up to five pictures stay within 255.
            context->setFillColor(platform::Color::rgba255(60 + 40 * i, 110, 160));
            context->beginPath();
            context->addRect({0, 0, 120, 90});
            context->fillPath();
            ASSERT_TRUE(platform::FileManager::defaultManager().writeAtomically(
                pictures + "/photo" + std::to_string(i) + ".png", context->makeImage()->pngData()));
        }
    }
    // Picks picture `index` in the image picker presented over `presenter`.
    void pickPhoto(platform::ViewController& presenter, int index) {
        // The picker is presented modally, so it is reached through its presenter and not through
        // the navigation stack.
        auto picker = std::dynamic_pointer_cast<platform::ImagePickerController>(
            presenter.modalViewController());
        ASSERT_TRUE(picker);
        picker->pickImageAtIndex(index);
        settle();
    }
    // Counts regular files at any depth; the folders themselves do not count, and a missing folder
    // gives 0. The error codes keep the opening of the folder from throwing.
    static std::size_t filesIn(const std::string& folder) {
        std::error_code error;
        if (!std::filesystem::exists(folder, error))
            return 0;
        std::size_t count = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            if (it->is_regular_file())
                ++count;
        return count;
    }

    // Set from the store in SetUp() and released in TearDown(), so these three are valid only
    // while a test runs.
    std::shared_ptr<BalanceLogic> accounts;
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<TransactionTypeLogic> types;
};

} // namespace ledrix::test
