// The currency converter: the rate between two currencies rounded to 4 places, forward and back
// conversion, a typed rate of 0, a new source currency, Save and Cancel, and a rate refresh.
#include "lists/converter_view_controller.h"
#include "lists/currency_list_view_controller.h"
#include "lists/currency_table_view_cell.h"

#include "lists/currency_test_support.h"

#include "store/text_lookup.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

// Two kinds of currencies are used: ones made by hand, for rates that need not be in the store,
// and stored ones from the base fixture, for tests that also look at what was saved.
class ConverterTest : public test::CurrencyScreenTest {
protected:
    // The result belongs to no store, so a case can hold a rate of 0 without changing what other
    // currencies are stored with.
    static std::shared_ptr<Currency> currencyWithRate(const std::string& code,
                                                      const std::string& symbol, double rate) {
        auto currency = std::make_shared<Currency>();
        currency->setKey(code);
        currency->setSymbol(symbol);
        currency->setRate(rate);
        return currency;
    }
    // A filled input sum makes the converter work forward; an input sum of 0 with an output sum
    // makes it work back to the source amount. Everything is set before the push, so the first
    // calculation sees the complete set.
    std::shared_ptr<CurrencyConverterViewController>
    showConverter(std::shared_ptr<Currency> input, std::shared_ptr<Currency> output,
                  double inputSum, double outputSum, bool withDelegate = true) {
        auto converter = std::make_shared<CurrencyConverterViewController>();
        if (withDelegate)
            converter->setDelegate(receiver);
        // The value itself has no meaning here; the Save test expects it back as the sender's tag,
        // which shows who reported the amount.
        converter->setTag(7);
        converter->setInputCurrency(std::move(input));
        converter->setOutputCurrency(std::move(output));
        converter->setInputSum(inputSum);
        converter->setOutputSum(outputSum);
        pushOnStack(converter);
        return converter;
    }
};

TEST_F(ConverterTest, ConvertsWithTheRateRoundedToFourPlaces) {
    struct Case {
        const char* name;
        double inputRate, outputRate, inputSum, outputSum;
        double rate, amount, converted;
    };
    // The rate is output rate / input rate, rounded before it is used: 1 / 3 becomes 0.3333, so
    // 300 gives 99.99 and not 100. Backward, 154 / 0.77 = 200. With an input rate of 0 taken as 1,
    // the rate is 2 / 1 and 10 becomes 20.
    const Case cases[] = {
        {"forward", 1, 0.77, 100, 0, 0.77, 100, 77},
        {"rounded rate", 3, 1, 300, 0, 0.3333, 300, 99.99},
        {"back from the converted amount", 1, 0.77, 0, 154, 0.77, 200, 154},
        // A stored rate that cannot divide counts as 1.
        {"unusable stored rate", 0, 2, 10, 0, 2, 10, 20},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto converter = showConverter(currencyWithRate("AAA", "a", row.inputRate),
                                       currencyWithRate("BBB", "b", row.outputRate), row.inputSum,
                                       row.outputSum);
        EXPECT_EQ(converter->rateCell()->textString(), "a/b");
        EXPECT_DOUBLE_EQ(converter->rateCell()->value(), row.rate);
        EXPECT_DOUBLE_EQ(converter->inputSumCell()->value(), row.amount);
        EXPECT_DOUBLE_EQ(converter->outputSumCell()->value(), row.converted);
        // Each row starts from the same stack; without the pop the converters would pile up on one
        // another.
        navigation->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(ConverterTest, ATypedRateOfZeroNeverDividesAndTypedRatesAreNotStored) {
    setRate("EUR", 0.77);
    auto converter =
        showConverter(currencies->currency("USD"), currencies->currency("EUR"), 100, 0);
    test::writeScreenshotIfAsked(*host, "converter");
    // Working backward divides the converted amount by the rate, so 77 / 0 would put infinity in
    // the source row. Both amounts have to stay as they were.
    converter->rateCell()->setValue(0);
    converter->convertBackward();
    EXPECT_DOUBLE_EQ(converter->inputSumCell()->value(), 100);
    EXPECT_DOUBLE_EQ(converter->outputSumCell()->value(), 77);

    converter->rateCell()->setValue(0.5);
    // Calculate works forward from the source amount with the rate in the row: 100 * 0.5 = 50. The
    // stored rate and the shared currency object both keep 0.77.
    ASSERT_TRUE(host->tap(*converter->rateCell()->calculateButton()));
    EXPECT_DOUBLE_EQ(converter->outputSumCell()->value(), 50) << "the typed rate is used";
    EXPECT_DOUBLE_EQ(storedRate("EUR"), 0.77);
    EXPECT_DOUBLE_EQ(currencies->currency("EUR")->rate(), 0.77);
}

TEST_F(ConverterTest, ANewSourceCurrencyRefreshesTheRateButNotTheConvertedAmount) {
    setRate("EUR", 0.77);
    setRate("GBP", 0.5);
    auto converter =
        showConverter(currencies->currency("USD"), currencies->currency("EUR"), 100, 0);
    // Row 1 of section 0 is the source currency. The delegate calls that follow are made by hand,
    // so the list stays on the stack and serves as the sender.
    converter->tableViewDidSelectRowAtIndexPath(*converter->tableView(), {0, 1});
    settle();
    auto list =
        std::dynamic_pointer_cast<CurrencyListViewController>(navigation->topViewController());
    ASSERT_TRUE(list) << "the source row opens the currency list";

    // The converter compares the sender with the list it opened; an item from another screen must
    // not replace the currency, even if it is a valid one.
    converter->baseViewControllerItemSelected(*root, currencies->currency("JPY"));
    EXPECT_EQ(converter->inputCurrency()->key(), "USD") << "only the currency list is heard";
    converter->baseViewControllerItemSelected(*list, currencies->currency("GBP"));
    EXPECT_EQ(converter->inputCurrency()->key(), "GBP");
    EXPECT_EQ(converter->inputCurrencyCell()->keyLabel()->text(), "GBP");
    // 0.77 / 0.5 = 1.54. The converted amount is left over from the old rate until a calculation
    // is asked for, and then 100 * 1.54 = 154.
    EXPECT_DOUBLE_EQ(converter->rateCell()->value(), 1.54);
    EXPECT_DOUBLE_EQ(converter->outputSumCell()->value(), 77) << "kept until Calculate";
    converter->convertForward();
    EXPECT_DOUBLE_EQ(converter->outputSumCell()->value(), 154);
}

TEST_F(ConverterTest, SaveHandsBackTheConvertedAmountCancelDoesNot) {
    setRate("EUR", 0.77);
    auto loner =
        showConverter(currencies->currency("USD"), currencies->currency("EUR"), 100, 0, false);
    // The right button saves and the left one cancels. With nobody to take the amount, Save does
    // not even close the screen, so the test pops it itself.
    ASSERT_TRUE(host->tap(*loner->rightButton()));
    settle();
    EXPECT_EQ(navigation->topViewController(), loner) << "without a delegate Save does nothing";
    navigation->popViewControllerAnimated(false);
    settle();

    auto cancelled =
        showConverter(currencies->currency("USD"), currencies->currency("EUR"), 100, 0);
    ASSERT_TRUE(host->tap(*cancelled->leftButton()));
    settle();
    // Cancel closes the converter just as Save does; the empty list of received items is what
    // tells the two apart.
    EXPECT_TRUE(receiver->items.empty());
    EXPECT_EQ(navigation->topViewController(), root);

    auto converter =
        showConverter(currencies->currency("USD"), currencies->currency("EUR"), 100, 0);
    ASSERT_TRUE(host->tap(*converter->rightButton()));
    settle();
    ASSERT_EQ(receiver->items.size(), 1u);
    // The amount travels in a std::any, so it must be held as exactly a double: any_cast throws
    // for any other type, even a float or an int.
    EXPECT_DOUBLE_EQ(std::any_cast<double>(receiver->items[0]), 77);
    EXPECT_EQ(receiver->senderTags[0], 7);
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(ConverterTest, RefreshTakesTheDownloadedRatesOrSaysWhyNot) {
    setRate("EUR", 0.77);
    serveRates({.body = "EUR=0.8;"});
    auto converter =
        showConverter(currencies->currency("USD"), currencies->currency("EUR"), 100, 0);
    ASSERT_TRUE(host->tap(*converter->rateCell()->refreshButton()));
    // The refresh begins only after this delay, so without the advance there would be no new rate
    // to check.
    host->advance(CurrencyConverterViewController::kRefreshDelay);
    settle();
    EXPECT_DOUBLE_EQ(converter->rateCell()->value(), 0.8);
    // At the new rate 100 would be 80; 77 shows that a refresh changes the rate row alone. The
    // released delegate checked next lets another screen start its own download.
    EXPECT_DOUBLE_EQ(converter->outputSumCell()->value(), 77) << "not recomputed";
    EXPECT_FALSE(currencies->hasDelegate());

    // The second answer fails, so the rate must stay at the 0.8 that the first one brought, and
    // the delegate has to be released on this path as well.
    serveRates({.status = 503});
    ASSERT_TRUE(host->tap(*converter->rateCell()->refreshButton()));
    host->advance(CurrencyConverterViewController::kRefreshDelay);
    settle();
    const std::string tree = host->dumpViewTree();
    EXPECT_NE(tree.find(localizedString("ErrorDialogTitle")), std::string::npos);
    EXPECT_NE(tree.find(localizedString("CurrencyErrorServiceAnswerMessage")), std::string::npos)
        << tree;
    EXPECT_EQ(tree.find("503"), std::string::npos) << "the words, not the status code";
    EXPECT_DOUBLE_EQ(converter->rateCell()->value(), 0.8);
    EXPECT_FALSE(currencies->hasDelegate());
}

} // namespace
} // namespace ledrix
