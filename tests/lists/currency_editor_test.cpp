// The currency editor: the value row holds 1 / rate, Save stores its inverse, values that give no
// usable rate are refused, the base switch rebases every rate once (also when Save follows at
// once), and the base currency's own editor.
#include "lists/currency_view_controller.h"

#include "lists/currency_test_support.h"

#include "ui/amount_cells.h"
#include "ui/edit_cells.h"

#include "store/text_lookup.h"

#include "platform/uikit/label.h"
#include "platform/uikit/text_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ledrix {
namespace {

// Tests compare the editor's rows with the rates in the database, read through storedRate() and
// single(), because a correct row does not prove that Save wrote the right number.
class CurrencyEditorTest : public test::CurrencyScreenTest {
protected:
    std::shared_ptr<CurrencyViewController> showEditor(const std::string& code) {
        auto editor = std::make_shared<CurrencyViewController>(currencies->currency(code));
        pushOnStack(editor);
        return editor;
    }
    // Both the alert's class name and the text must be in the dump, so a message that merely
    // appears in some row of the screen does not count.
    bool alertShows(const std::string& key) {
        const std::string tree = host->dumpViewTree();
        return tree.find("UICustomAlertView") != std::string::npos &&
               tree.find(localizedString(key)) != std::string::npos;
    }
};

TEST_F(CurrencyEditorTest, AcceptableValuesGiveARateTheServiceCouldBring) {
    struct Case {
        const char* name;
        double value;
        bool accepted;
    };
    // The range is checked on the inverse and includes both ends: 1e9 gives the rate 1e-9 and 1e-9
    // gives 1e9, while 1e12 and 1e-12 fall outside. Not-a-number needs its own row because every
    // ordering comparison with it is false.
    const Case cases[] = {
        {"ordinary", 1.25, true},
        {"smallest rate", 1e9, true},
        {"largest rate", 1e-9, true},
        {"zero", 0, false},
        {"negative", -1, false},
        {"infinite", std::numeric_limits<double>::infinity(), false},
        {"not a number", std::nan(""), false},
        {"rate below the range", 1e12, false},
        {"rate above the range", 1e-12, false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(CurrencyViewController::isAcceptableRateValue(row.value), row.accepted)
            << row.name;
}

TEST_F(CurrencyEditorTest, SaveStoresTheInverseOfTheTypedValue) {
    setRate("EUR", 0.77);
    auto editor = showEditor("EUR");
    EXPECT_EQ(editor->titleText(), "EUR");
    EXPECT_EQ(editor->sumEditCell()->textString(), "1 \u20AC / 1 $");
    // 1 / 0.77 is 1.298701..., which a list row shows as 1.2987. If the editor held the rounded
    // number, opening and saving it untouched would shift the stored rate.
    EXPECT_NEAR(editor->sumEditCell()->value(), 1 / 0.77, 1e-12) << "all digits are kept";
    EXPECT_TRUE(editor->sumEditCell()->textField()->isUserInteractionEnabled());
    test::writeScreenshotIfAsked(*host, "currency_editor");

    editor->textEditCell()->textField()->setText("");
    // 1 / 1.25 = 0.8 is the rate expected in the store.
    editor->sumEditCell()->setValue(1.25);
    editor->isFavoriteSwitchCell()->setOn(true);
    ASSERT_TRUE(host->tap(*editor->rightButton()));
    settle();
    EXPECT_DOUBLE_EQ(storedRate("EUR"), 0.8);
    // Joining with || gives NULL as soon as one part is NULL, so "|1" proves that the name is an
    // empty string and not a missing value.
    EXPECT_EQ(single("SELECT name || '|' || isFavorite FROM currency WHERE key='EUR'"), "|1")
        << "an emptied name is stored empty";
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(CurrencyEditorTest, ValuesWithoutAUsableRateAreRefused) {
    setRate("EUR", 0.8);
    auto editor = showEditor("EUR");
    // 0 has no inverse and -1 would give a negative rate. After each refusal the old 0.8 must
    // still be stored.
    for (double value : {0.0, -1.0}) {
        SCOPED_TRACE(value);
        editor->sumEditCell()->setValue(value);
        ASSERT_TRUE(host->tap(*editor->rightButton()));
        settle();
        EXPECT_TRUE(alertShows("CurrencyErrorNullRate"));
        test::writeScreenshotIfAsked(*host, "currency_editor_refused");
        EXPECT_DOUBLE_EQ(storedRate("EUR"), 0.8);
        EXPECT_EQ(navigation->topViewController(), editor) << "the editor stays open";
        // The alert has to be closed before the next value, otherwise the following tap would meet
        // the alert and its check could pass on the old one.
        ASSERT_TRUE(host->tapText(localizedString("OkButtonTitle")));
        settle();
    }
}

TEST_F(CurrencyEditorTest, SaveRightAfterTheBaseSwitchWaitsForIt) {
    setRate("EUR", 0.8);
    setRate("GBP", 0.6);
    auto editor = showEditor("EUR");
    // Row 0 of section 1 makes the currency the base. The rows change at once, while the stored
    // rates wait for queued work, which is why the switch is still pending on the next line.
    editor->tableViewDidSelectRowAtIndexPath(*editor->tableView(), {1, 0});
    EXPECT_TRUE(editor->isBaseSwitchPending());
    EXPECT_EQ(editor->sumEditCell()->textString(), "1 \u20AC / 1 \u20AC");
    EXPECT_FALSE(editor->sumEditCell()->textField()->isUserInteractionEnabled());
    EXPECT_TRUE(editor->isFavoriteSwitchCell()->on());
    // No settle() comes between the row tap and this one, so Save meets an unfinished switch and
    // has to be carried out after it.
    ASSERT_TRUE(host->tap(*editor->rightButton())); // before the switch has run
    settle();

    // The same rates as a switch done alone: every rate divided by the euro's old rate.
    EXPECT_DOUBLE_EQ(storedRate("EUR"), 1);
    // 1 / 0.8 = 1.25 for the dollar and 0.6 / 0.8 = 0.75 for the pound. Dividing by 0.8 a second
    // time would leave the dollar at 1.5625.
    EXPECT_DOUBLE_EQ(storedRate("USD"), 1.25);
    EXPECT_DOUBLE_EQ(storedRate("GBP"), 0.75);
    // group_concat joins the keys of all rows marked as base, so the bare "EUR" also shows that
    // the dollar has lost its mark.
    EXPECT_EQ(single("SELECT group_concat(key) FROM currency WHERE isDefault=1"), "EUR");
    EXPECT_EQ(store->defaultCurrency()->key(), "EUR");
    EXPECT_EQ(navigation->topViewController(), root) << "the deferred Save pops the editor";
}

TEST_F(CurrencyEditorTest, TheBaseCurrencyKeepsRateOneAndMayLeaveTheFavourites) {
    auto editor = showEditor("USD");
    EXPECT_DOUBLE_EQ(editor->sumEditCell()->value(), 1);
    EXPECT_FALSE(editor->sumEditCell()->textField()->isUserInteractionEnabled());
    EXPECT_EQ(editor->isDefaultCell()->accessoryType(),
              platform::TableViewCellAccessoryType::Checkmark);
    editor->tableViewDidSelectRowAtIndexPath(*editor->tableView(), {1, 0});
    EXPECT_FALSE(editor->isBaseSwitchPending()) << "tapping the base row of the base does nothing";
    test::writeScreenshotIfAsked(*host, "currency_editor_base");

    // Making a currency the base turns its favourite switch on, but that is not a lock: the base
    // can be taken out of the favourites afterwards.
    editor->isFavoriteSwitchCell()->setOn(false);
    ASSERT_TRUE(host->tap(*editor->rightButton()));
    settle();
    // The three parts are rate, base mark and favourite mark. The rate is a real number, hence
    // "1.0" and not "1".
    EXPECT_EQ(single("SELECT rate || '|' || isDefault || '|' || isFavorite FROM currency "
                     "WHERE key='USD'"),
              "1.0|1|0");
}

} // namespace
} // namespace ledrix
