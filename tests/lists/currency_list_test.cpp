// The currency row and the currency list: the row's code, name and value in the base currency;
// the three groups filled on the load queue and installed on the main queue; the update line;
// the rate download against a local server, its failure, and the row tap and accessory button in
// picker and plain mode.
#include "lists/converter_view_controller.h"
#include "lists/currency_list_view_controller.h"
#include "lists/currency_table_view_cell.h"
#include "lists/currency_view_controller.h"

#include "lists/currency_test_support.h"
#include "support/temporary_folder.h"

#include "ui/image_button.h"

#include "store/text_lookup.h"

#include "platform/foundation/locale.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/reachability.h"
#include "platform/graphics/font.h"
#include "platform/graphics/font_set.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <fstream>
#include <set>
#include <sstream>

namespace ledrix {
namespace {

using test::CurrencyScreenTest;

// The helpers find rows by currency code, because a currency's section and row depend on its group
// and move when the favourites change.
class CurrencyListTest : public CurrencyScreenTest {
protected:
    // Having a delegate is what makes the list a picker: a row tap then hands back the currency,
    // and without one it opens the editor.
    std::shared_ptr<CurrencyListViewController> showList(bool asPicker) {
        auto list = std::make_shared<CurrencyListViewController>();
        if (asPicker)
            list->setDelegate(receiver);
        pushOnStack(list);
        return list;
    }
    // The row the list shows for a currency, found by its code.
    std::shared_ptr<CurrencyTableViewCell> rowOf(CurrencyListViewController& list,
                                                 const std::string& code) {
        for (int section = 0; section < 3; ++section) {
            const int rows = list.tableViewNumberOfRowsInSection(*list.tableView(), section);
            for (int row = 0; row < rows; ++row) {
                auto currency = list.currencyAtIndexPath({section, row});
                // The cell is requested from the list itself, not from the table's visible cells,
                // so a row that is scrolled out of view can be checked too. A code that no group
                // holds gives null.
                if (currency && currency->key() == code)
                    return std::dynamic_pointer_cast<CurrencyTableViewCell>(
                        list.tableViewCellForRowAtIndexPath(*list.tableView(), {section, row}));
            }
        }
        return nullptr;
    }
    // Gives the first place where the code is found, or nullopt. Sections follow the groups: 0
    // holds the favourites, then come the general and the other currencies. A path is valid only
    // until the lists load again.
    std::optional<platform::IndexPath> pathOf(CurrencyListViewController& list,
                                              const std::string& code) {
        for (int section = 0; section < 3; ++section)
            for (int row = 0; row < list.tableViewNumberOfRowsInSection(*list.tableView(), section);
                 ++row)
                if (list.currencyAtIndexPath({section, row})->key() == code)
                    return platform::IndexPath{section, row};
        return std::nullopt;
    }
};

TEST_F(CurrencyListTest, RowShowsTheBaseMarkAndTheValueOfOneUnitInTheBaseCurrency) {
    setRate("EUR", 0.77);
    struct Case {
        const char* code;
        double rate;
        const char* key;
        const char* rateText;
    };
    // The text shows 1 / rate with four decimals: 1 / 0.77 = 1.2987 and 1 / 2 = 0.5000. The mark
    // before USD shows that it is the base currency.
    const Case cases[] = {
        {"USD", 1, "\u00BB USD", "1 $ = 1.0000 $"},
        {"EUR", 0.77, "EUR", "1 \u20AC = 1.2987 $"},
        {"GBP", 2, "GBP", "1 \u00A3 = 0.5000 $"},
        // A stored rate that cannot divide counts as 1.
        {"JPY", 0, "JPY", "1 \u00A5 = 1.0000 $"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        auto currency = currencies->currency(row.code);
        ASSERT_TRUE(currency);
        // Changes just the object in memory, so the cell, which is built without a table, is
        // tested on exactly the rate of this row.
        currency->setRate(row.rate);
        CurrencyTableViewCell cell("CurrencyCell");
        cell.setCurrency(currency);
        EXPECT_EQ(cell.keyLabel()->text(), row.key);
        EXPECT_EQ(cell.symbolLabel()->text(), row.rateText);
        EXPECT_EQ(cell.nameLabel()->text(), currency->name());
        EXPECT_TRUE(cell.imageButton()->image()) << "every ISO currency has its flag";
    }
}

// The characters of `text` that the fonts of `context` have no glyph for (pango would draw each
// as a box holding its hex code).
std::vector<std::string> missingGlyphs(PangoContext* context, const std::string& text,
                                       const platform::Font& font) {
    auto& set = platform::detail::FontSet::shared();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = set.describe(font);
    pango_layout_set_font_description(layout, description);
    // The layout keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    std::vector<std::string> missing;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        // The run belongs to the layout and must not be freed here. Pango gives a null run at the
        // end of each line.
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        // In a do-while loop, continue jumps to the condition, which moves the iterator on, so an
        // empty run is skipped without looping forever.
        if (!run)
            continue;
        for (int i = 0; i < run->glyphs->num_glyphs; ++i)
            if (run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                // log_clusters holds byte offsets within the run's item, so the item's own offset
                // is added to get the position in the whole text.
                const int at = run->item->offset + run->glyphs->log_clusters[i];
                missing.push_back(text.substr(static_cast<std::size_t>(at), 4));
            }
    } while (pango_layout_iter_next_run(iter));
    // The iterator is freed before the layout it walks over; the result holds copies of the text
    // and needs neither.
    pango_layout_iter_free(iter);
    g_object_unref(layout);
    return missing;
}

std::vector<std::string> missingGlyphs(const std::string& text, const platform::Font& font) {
    auto& set = platform::detail::FontSet::shared();
    // The context is shared by the whole program, so the lock has to be held until the measuring
    // is finished. It needs a name for that: an unnamed lock would be released at the end of its
    // own statement.
    auto lock = set.lock();
    return missingGlyphs(set.context(), text, font);
}

// Every symbol of the currency table is drawn with a glyph of the program's fonts, in the
// regular and the bold face the lists use, among them the scripts Liberation Sans and DejaVu
// Sans lack. The table takes its symbols from the region's locale: those of the Chinese,
// Japanese and Korean regions (元, ￥, ￦) are drawn too.
TEST_F(CurrencyListTest, EveryCurrencySymbolHasAGlyph) {
    const auto all = currencies->getArray();
    // Several currencies can share a symbol, and the set makes each one be measured once per font.
    std::set<std::string> symbols;
    for (const auto& currency : all)
        symbols.insert(currency->symbol());
    // Guards against an empty or nearly empty table, with which the glyph loop below would pass
    // without having checked much.
    ASSERT_GT(symbols.size(), 100u);
    // These symbols must really be among those collected, otherwise the test could pass without
    // touching the scripts it is meant to cover.
    for (const char* symbol : {"\u060B", "\u058F", "\u20BC", "\u20BE", "\u09F3"})
        EXPECT_TRUE(symbols.count(symbol)) << symbol;
    std::set<std::string> regional;
    // The regions are named outright, so their symbols are collected whatever locale the test runs
    // in. A code without a symbol for the region is skipped.
    for (const char* identifier : {"ja_JP", "zh_CN", "zh_TW", "ko_KR"}) {
        const platform::Locale locale(identifier);
        for (const auto& code : platform::Locale::ISOCurrencyCodes())
            if (auto symbol = locale.displayNameForCurrencySymbol(code))
                regional.insert(*symbol);
    }
    for (const char* symbol : {"\u5143", "\uFFE5", "\uFFE6"})
        EXPECT_TRUE(regional.count(symbol)) << symbol;
    symbols.insert(regional.begin(), regional.end());
    // Comparing with an empty list, not just asking whether it is empty, makes a failure print the
    // characters that have no glyph.
    for (const auto& symbol : symbols)
        for (const auto& font :
             {platform::Font::systemFontOfSize(15), platform::Font::boldSystemFontOfSize(15)})
            EXPECT_EQ(missingGlyphs(symbol, font), std::vector<std::string>{})
                << symbol << (font.isBold() ? " bold" : "");
}

// A fallback font that is not installed is skipped: its characters are boxes, and the rest of the
// text is laid out as before.
TEST_F(CurrencyListTest, WithoutTheFallbackFontASymbolIsABox) {
    test::TemporaryFolder folder;
    const std::string configuration = folder.path("fonts.conf");
    {
        // Starts from the configuration the program really uses and changes one directory, so the
        // result can differ only through that font.
        std::ifstream in(platform::detail::FontSet::shared().configurationPath());
        std::stringstream text;
        text << in.rdbuf();
        std::string conf = text.str();
        const std::string dir = "/usr/share/fonts/truetype/wqy";
        // If the directory were not mentioned, the replacement below would have no valid position,
        // and the test would have no font to take away.
        ASSERT_NE(conf.find(dir), std::string::npos);
        conf.replace(conf.find(dir), dir.size(), folder.path("missing"));
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before the context reads it.
        std::ofstream(configuration) << conf;
    }
    // A context of its own leaves the shared one untouched. It is passed straight to the first
    // helper, needs no lock, and is released at the end of the test.
    PangoContext* context = platform::detail::FontSet::makeContext(configuration);
    const auto font = platform::Font::systemFontOfSize(15);
    // Exactly one entry is expected: the digit and the space before the symbol still have glyphs.
    EXPECT_EQ(missingGlyphs(context, "1 \u5143", font), std::vector<std::string>{"\u5143"});
    // The lari sign comes from another font, so it must survive the loss of this one.
    EXPECT_EQ(missingGlyphs(context, "1 \u20BE", font), std::vector<std::string>{});
    g_object_unref(context);
}

TEST_F(CurrencyListTest, ThreeGroupsAreInstalledFromTheLoadQueueAndFollowChanges) {
    auto list = std::make_shared<CurrencyListViewController>();
    list->setDelegate(receiver);
    // Pushed by hand, with no settle() in between, so that the arrays can be seen before the load
    // has delivered anything.
    navigation->pushViewController(list, false);
    EXPECT_TRUE(list->favoriteArray().empty()) << "nothing is read on the main thread";
    settle();

    std::set<std::string> seen;
    std::size_t listed = 0;
    // The counter takes every entry and the set only distinct codes. A total equal to the table's
    // size means that no currency is missing, and a set of the same size that none appears twice.
    for (const auto* group : {&list->favoriteArray(), &list->generalArray(), &list->otherArray()})
        for (const auto& currency : *group) {
            seen.insert(currency->key());
            ++listed;
        }
    EXPECT_EQ(listed, currencies->getArray().size());
    EXPECT_EQ(seen.size(), listed) << "every currency is listed in exactly one group";
    ASSERT_FALSE(list->favoriteArray().empty());
    EXPECT_EQ(list->favoriteArray()[0]->key(), "USD");
    EXPECT_FALSE(list->generalArray().empty()) << "the string table names the general ones";
    EXPECT_FALSE(list->otherArray().empty());
    EXPECT_EQ(list->promtLabel()->text(), localizedString("NeedToUpdate"));
    EXPECT_EQ(rowOf(*list, "USD")->keyLabel()->text(), "\u00BB USD");
    test::writeScreenshotIfAsked(*host, "currency_list");

    auto euro = currencies->currency("EUR");
    euro->setIsFavorite(true);
    // Saving through the logic object is what sends the change notice; setting the flag on the
    // currency alone would not tell the list.
    currencies->editObject(euro);
    settle();
    EXPECT_TRUE(pathOf(*list, "EUR"));
    // Section 0 is the favourites group, so the euro has moved there without the list being opened
    // again.
    EXPECT_EQ(pathOf(*list, "EUR")->section, 0) << "a change notice loads the lists again";
}

TEST_F(CurrencyListTest, RefreshDownloadsTheRatesAndShowsTheUpdateTime) {
    serveRates({.body = "EUR=0.77;GBP=0.5;"});
    auto list = showList(false);
    ASSERT_TRUE(host->tap(*list->refreshButton()));
    // Checked straight after the tap, while the delay is still running: the indicator is on and
    // the list is registered as delegate before any request goes out.
    EXPECT_TRUE(platform::Application::sharedApplication().isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(currencies->hasDelegate());
    // The download starts after this delay. Advancing past it and settling brings the request, the
    // new rates and the reloaded rows.
    host->advance(CurrencyListViewController::kRefreshDelay);
    settle();

    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_DOUBLE_EQ(currencies->currency("EUR")->rate(), 0.77);
    EXPECT_EQ(rowOf(*list, "EUR")->symbolLabel()->text(), "1 \u20AC = 1.2987 $");
    // rfind with position 0 can match only at the very start, so this is a prefix test. The rest
    // of the line is the time, which differs from run to run.
    EXPECT_EQ(list->promtLabel()->text().rfind(localizedString("LastUpdate") + " ", 0), 0u)
        << list->promtLabel()->text();
    EXPECT_FALSE(platform::Application::sharedApplication().isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(currencies->hasDelegate());
    test::writeScreenshotIfAsked(*host, "currency_list_updated");

    // An answer that brings no usable rate sets no date: the line stays.
    const std::string line = list->promtLabel()->text();
    // A minute passes so that a wrongly recorded update would show a different time; without it
    // the line could look the same by chance.
    host->advance(60);
    serveRates({.body = "nothing useful"});
    ASSERT_TRUE(host->tap(*list->refreshButton()));
    host->advance(CurrencyListViewController::kRefreshDelay);
    settle();
    EXPECT_EQ(list->promtLabel()->text(), line);
}

TEST_F(CurrencyListTest, FailedDownloadLeavesTheListAndSaysWhy) {
    struct Case {
        const char* name;
        bool networkReachable;
        std::string expectedMessagePart;
    };
    const Case cases[] = {
        {"server error", true, localizedString("CurrencyErrorServiceAnswerMessage")},
        {"no network", false, localizedString("CurrencyErrorNotInternetMessage")},
    };
    setRate("EUR", 0.8);
    auto list = showList(false);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The failed answer carries a rate all the same. EUR must stay at 0.8, because a body that
        // comes with status 500 is not to be read as rates.
        serveRates({.status = 500, .body = "EUR=9;"});
        // The override makes the program believe the network is there or gone, whatever the
        // machine has. It is shared by the whole process and is therefore taken back before the
        // checks.
        platform::Reachability::setOverride(row.networkReachable);
        ASSERT_TRUE(host->tap(*list->refreshButton()));
        host->advance(CurrencyListViewController::kRefreshDelay);
        settle();
        platform::Reachability::setOverride(std::nullopt);
        const std::string tree = host->dumpViewTree();
        EXPECT_NE(tree.find("UICustomAlertView"), std::string::npos);
        EXPECT_NE(tree.find(localizedString("ErrorDialogTitle")), std::string::npos);
        EXPECT_NE(tree.find(row.expectedMessagePart), std::string::npos) << tree;
        EXPECT_DOUBLE_EQ(currencies->currency("EUR")->rate(), 0.8);
        // A failure records no update time, so the line still asks for an update. The delegate and
        // the network indicator are released just as after a success.
        EXPECT_EQ(list->promtLabel()->text(), localizedString("NeedToUpdate"));
        EXPECT_FALSE(currencies->hasDelegate());
        EXPECT_FALSE(
            platform::Application::sharedApplication().isNetworkActivityIndicatorVisible());
        test::writeScreenshotIfAsked(*host, std::string("currency_list_failed_") +
                                                (row.networkReachable ? "server" : "offline"));
        // Closes the alert so that the next case finds only its own message in the tree.
        ASSERT_TRUE(host->tapText(localizedString("OkButtonTitle")));
        settle();
    }
}

TEST_F(CurrencyListTest, RowTapChoosesInPickerModeAndTheAccessoryAlwaysEdits) {
    auto picker = showList(true);
    auto path = pathOf(*picker, "EUR");
    ASSERT_TRUE(path);
    // The table gives cells only for rows on screen, so the euro has to be scrolled into view
    // before its cell can be fetched. Without animation the row is in place at once.
    picker->tableView()->scrollToRowAtIndexPath(*path, platform::TableViewScrollPosition::Middle,
                                                false);
    settle();
    auto row = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        picker->tableView()->cellForRowAtIndexPath(*path));
    // The cell is null if the row is not visible or is of another type; both that and a missing
    // button stop the test here, before they are dereferenced.
    ASSERT_TRUE(row && row->accessoryButton());
    ASSERT_TRUE(host->tap(*row->accessoryButton()));
    settle();
    EXPECT_TRUE(receiver->items.empty()) << "the accessory button does not choose";
    auto editor =
        std::dynamic_pointer_cast<CurrencyViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->currency()->key(), "EUR");
    // Back to the picker, which is still on the stack: editing a currency does not end the
    // choosing.
    navigation->popViewControllerAnimated(false);
    settle();

    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), *path);
    settle();
    ASSERT_EQ(receiver->items.size(), 1u);
    EXPECT_EQ(std::any_cast<std::shared_ptr<Currency>>(receiver->items[0])->key(), "EUR");
    EXPECT_EQ(navigation->topViewController(), root) << "the picker pops itself";

    auto plain = showList(false);
    plain->tableViewDidSelectRowAtIndexPath(*plain->tableView(), *pathOf(*plain, "GBP"));
    settle();
    // Still the one item from the picker: without a delegate the same row tap opens the editor and
    // reports nothing.
    EXPECT_EQ(receiver->items.size(), 1u);
    editor = std::dynamic_pointer_cast<CurrencyViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->currency()->key(), "GBP");
}

TEST_F(CurrencyListTest, ALanguageChangeSetsTheTextsOfTheCurrencyScreensAgain) {
    auto list = showList(false);
    // Three screens lie on one another, and only the converter is visible. The covered list and
    // editor have to follow the change as well, since they are shown again when the screens above
    // are popped.
    auto editor = std::make_shared<CurrencyViewController>(currencies->currency("EUR"));
    pushOnStack(editor);
    auto converter = std::make_shared<CurrencyConverterViewController>();
    converter->setInputCurrency(currencies->currency("USD"));
    converter->setOutputCurrency(currencies->currency("EUR"));
    pushOnStack(converter);
    // The language itself does not change in this test, so the right texts would be there from the
    // start. Overwriting them first makes it visible that each one is really set again.
    list->setTitleText("stale");
    list->promtLabel()->setText("stale");
    editor->isDefaultCell()->textLabel()->setText("stale");
    converter->setTitleText("stale");
    converter->rateCell()->calculateButton()->setTitle("stale", platform::ControlStateNormal);

    // The notice is posted by hand, and the screens are expected to react to it alone, without
    // being pushed or loaded again.
    platform::NotificationCenter::defaultCenter().postNotificationName("changeLanguage");
    settle();
    EXPECT_EQ(list->titleText(), localizedString("CurrencyTitle"));
    EXPECT_EQ(list->promtLabel()->text(), localizedString("NeedToUpdate"));
    EXPECT_EQ(editor->isDefaultCell()->textLabel()->text(), localizedString("SetAsBaseCurrency"));
    EXPECT_EQ(converter->titleText(), localizedString("ConvertorTitle"));
    EXPECT_EQ(converter->rateCell()->calculateButton()->titleForState(platform::ControlStateNormal),
              localizedString("CalculateButton"));
}

} // namespace
} // namespace ledrix
