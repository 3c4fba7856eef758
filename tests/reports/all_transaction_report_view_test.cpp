// The all-transactions report: grouping by kind in the fixed order, the total rows, the texts of
// transfers and untitled rows, row heights, and the empty cases.
#include "chart_test_support.h"
#include "support/device_settings.h"

#include "reports/all_transaction_report_view.h"

#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/graphics/font.h"
#include "platform/graphics/text.h"
#include "platform/uikit/label.h"

namespace ledrix {
namespace {

class AllTransactionReportViewTest : public test::ChartTest {
protected:
    std::shared_ptr<Transaction> transaction(std::int32_t kind, double sum,
                                             const std::string& category = "Food") {
        auto made = Transaction::initClear();
        auto type = std::make_shared<TransactionType>();
        type->setIdentifier(kind);
        made->setTransactionType(type);
        made->setSum(sum);
        made->setDate(platform::Date(1370000000));
        made->setCashFlow(wallet);
        if (!category.empty()) {
            auto record = std::make_shared<Categories>();
            record->setName(category);
            made->setCategory(record);
        }
        return made;
    }
    std::shared_ptr<AllTransactionReportView>
    report(std::vector<std::shared_ptr<Transaction>> list) {
        auto view = std::make_shared<AllTransactionReportView>(platform::Rect{7, 39, 306, 400});
        view->setItems(std::move(list));
        place(view);
        return view;
    }
    std::string cellText(AllTransactionView& table, int section, int row, int column) {
        auto cell = table.tableViewCellForRowAtIndexPath(table, {section, row});
        if (auto line = std::dynamic_pointer_cast<AllTransactionReportTableViewCell>(cell)) {
            const std::shared_ptr<platform::Label> labels[] = {
                line->dateLabel(), line->objectLabel(), line->cashLabel(), line->amountLabel()};
            return labels[column]->text();
        }
        if (auto total = std::dynamic_pointer_cast<AllTransactionReportTotalTableViewCell>(cell))
            return column == 0 ? total->totalLabel()->text() : total->amountLabel()->text();
        return "<none>";
    }
    static std::string money(double value) {
        return RoundingMethods::bankingRoundingString(value,
                                                      AllTransactionView::defaultCurrencySymbol());
    }

    std::shared_ptr<Balance> wallet = [] {
        auto account = std::make_shared<Balance>();
        account->setName("Wallet");
        return account;
    }();
    std::shared_ptr<Balance> bank = [] {
        auto account = std::make_shared<Balance>();
        account->setName("Bank");
        return account;
    }();
};

TEST_F(AllTransactionReportViewTest, KindsComeInTheFixedOrderEachEndingWithItsTotal) {
    auto view = report({transaction(1, 1000, "Salary"), transaction(0, 12.5), transaction(0, 30),
                        transaction(6, 80, ""), transaction(0, 7.25)});
    auto& table = *view->transactionView();
    ASSERT_EQ(table.numberOfSectionsInTableView(table), 3);
    EXPECT_EQ(table.headerArray(),
              (std::vector<std::string>{TransactionType::nameForIdentifier(0),
                                        TransactionType::nameForIdentifier(1),
                                        TransactionType::nameForIdentifier(6)}));
    // Three expenses: three rows in the order given, then the total.
    EXPECT_EQ(table.tableViewNumberOfRowsInSection(table, 0), 4);
    EXPECT_EQ(cellText(table, 0, 1, 3), RoundingMethods::bankingRoundingShortString(
                                            30, AllTransactionView::defaultCurrencySymbol()));
    EXPECT_EQ(cellText(table, 0, 3, 0), localizedString("InOutcomeTotalTitle"));
    EXPECT_EQ(cellText(table, 0, 3, 1), money(49.75));
    EXPECT_EQ(table.transactionAtIndexPath({0, 3}), nullptr);
    EXPECT_EQ(table.transactionAtIndexPath({0, 2})->sum(), 7.25);
    EXPECT_EQ(table.tableViewNumberOfRowsInSection(table, 2), 2);
    // An untitled loan payment shows its kind's name.
    EXPECT_EQ(cellText(table, 2, 0, 1), TransactionType::nameForIdentifier(6));
    EXPECT_EQ(cellText(table, 0, 0, 2), "Wallet");
    EXPECT_TRUE(host->findViewWithText(TransactionType::nameForIdentifier(1)));
    test::writeScreenshotIfAsked(*host, "all_transactions_report");
}

TEST_F(AllTransactionReportViewTest, TransfersJoinBothAccountsAndBothSums) {
    auto transfer = transaction(2, 100, "");
    transfer->setSecondCashFlow(bank);
    transfer->setSecondSum(90);
    auto view = report({transfer});
    auto& table = *view->transactionView();
    EXPECT_EQ(cellText(table, 0, 0, 2), "Wallet -> Bank");
    const auto symbol = AllTransactionView::defaultCurrencySymbol();
    EXPECT_EQ(cellText(table, 0, 0, 3),
              RoundingMethods::bankingRoundingShortString(100, symbol) + " -> " +
                  RoundingMethods::bankingRoundingShortString(90, symbol));
    EXPECT_EQ(cellText(table, 0, 0, 1), "Wallet > Bank");
    EXPECT_EQ(cellText(table, 0, 1, 1), money(100) + " -> " + money(90));
}

// Every cell shows its whole text: a date wider than its narrow column goes on in a second line
// rather than ending in "…", and a transfer's arrow goes with the account it points to.
TEST_F(AllTransactionReportViewTest, CellsShowTheirWholeTextsWrapped) {
    auto checking = std::make_shared<Balance>();
    checking->setName("Checking");
    auto card = std::make_shared<Balance>();
    card->setName("Visa card");
    auto transfer = transaction(2, 1250.75, "");
    transfer->setCashFlow(checking);
    transfer->setSecondCashFlow(card);
    transfer->setSecondSum(1250.75);
    transfer->setDate(platform::Date(1797811200)); // late December, two-figure month and day
    auto view = report({transfer, transaction(0, 12.5, "Food & Dining: Groceries")});
    auto& table = *view->transactionView();
    table.layoutIfNeeded();
    test::writeScreenshotIfAsked(*host, "all_transactions_wrapped");
    int checked = 0;
    for (int section = 0; section < 2; ++section) {
        auto cell = std::dynamic_pointer_cast<AllTransactionReportTableViewCell>(
            table.tableViewCellForRowAtIndexPath(table, {section, 0}));
        ASSERT_TRUE(cell);
        cell->setFrame({0, 0, table.frame().size.width,
                        *table.tableViewHeightForRowAtIndexPath(table, {section, 0})});
        cell->layoutIfNeeded();
        for (const auto& label :
             {cell->dateLabel(), cell->objectLabel(), cell->cashLabel(), cell->amountLabel()}) {
            EXPECT_FALSE(label->isTruncated())
                << "\"" << label->text() << "\" in " << label->frame().size.width << " x "
                << label->frame().size.height;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 8);
    const auto date = AllTransactionView::dateString(*transfer);
    ASSERT_GT(platform::sizeWithFont(date, platform::Font::systemFontOfSize(14)).width,
              AllTransactionView::columnTextWidth(306, 0.15))
        << "the date is wider than its column";

    // The account column breaks before the arrow, never inside it.
    const platform::Font font = platform::Font::systemFontOfSize(14);
    const double width = AllTransactionView::columnTextWidth(306, 0.25);
    auto drawn = [&](const std::string& text) {
        auto context = platform::GraphicsContext::makeBitmap({width, 80}, 1);
        context->drawInRect(text, {0, 0, width, 80}, font, platform::LineBreakMode::WordWrap,
                            platform::TextAlignment::Left);
        return context->makeImage()->pngData();
    };
    EXPECT_EQ(drawn("Checking -> Visa card"), drawn("Checking\n-> Visa\ncard"));
    // A transfer's title and amounts never end a line with the arrow.
    EXPECT_EQ(drawn("Cash box > Visa"), drawn("Cash box\n> Visa"));
    const double amountWidth = AllTransactionView::columnTextWidth(306, 0.35);
    EXPECT_EQ(platform::sizeWithFont("$1,250.75 -> $1,250.75", font, {amountWidth, 9999},
                                     platform::LineBreakMode::WordWrap),
              platform::sizeWithFont("$1,250.75\n-> $1,250.75", font, {amountWidth, 9999},
                                     platform::LineBreakMode::WordWrap));
}

TEST_F(AllTransactionReportViewTest, EmptyListsShowOneSectionWithoutRows) {
    {
        auto view = report({});
        auto& table = *view->transactionView();
        EXPECT_EQ(table.numberOfSectionsInTableView(table), 1);
        EXPECT_EQ(table.tableViewNumberOfRowsInSection(table, 0), 0);
        EXPECT_EQ(table.headerArray(), std::vector<std::string>{localizedString("EmptyTitle")});
        EXPECT_TRUE(host->findViewWithText(localizedString("EmptyTitle")));
        view->removeFromSuperview();
    }
    // Opening balances and adjustments are not listed: one section, untitled.
    auto view = report({transaction(7, 10, ""), transaction(8, 5, "")});
    auto& table = *view->transactionView();
    EXPECT_EQ(table.numberOfSectionsInTableView(table), 1);
    EXPECT_EQ(table.tableViewNumberOfRowsInSection(table, 0), 0);
    EXPECT_TRUE(table.headerArray().empty());
    auto header = std::dynamic_pointer_cast<AllTransactionReportHeaderView>(
        table.tableViewViewForHeaderInSection(table, 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->title(), "");
}

TEST_F(AllTransactionReportViewTest, DescriptionsFollowInParenthesesAndLongTitlesWrap) {
    auto noted = transaction(0, 5);
    noted->setCheckNumber("17");
    auto longTitle = transaction(
        0, 5, "Household repairs, garden furniture and the new kitchen cupboards for the flat");
    auto view = report({noted, longTitle, transaction(0, 1)});
    auto& table = *view->transactionView();
    EXPECT_EQ(AllTransactionView::objectString(*noted), "Food (#17)");
    const double plain = *table.tableViewHeightForRowAtIndexPath(table, {0, 2});
    const double wrapped = *table.tableViewHeightForRowAtIndexPath(table, {0, 1});
    EXPECT_EQ(plain, 44);
    EXPECT_GT(wrapped, 44);
    EXPECT_EQ(*table.tableViewHeightForRowAtIndexPath(table, {0, 3}), 44);
    EXPECT_EQ(*table.tableViewHeightForHeaderInSection(table, 0), 40);
    // Rows prepared for the table's width are taken as they are.
    auto prepared = AllTransactionView::prepareItems({longTitle}, table.frame().size.width,
                                                     AllTransactionView::defaultCurrencySymbol());
    ASSERT_EQ(prepared.sections.size(), 1u);
    EXPECT_EQ(prepared.sections[0].rows[0].height, wrapped);
    // A narrower table measures again.
    auto narrow = AllTransactionView::prepareItems({longTitle}, 200,
                                                   AllTransactionView::defaultCurrencySymbol());
    EXPECT_GT(narrow.sections[0].rows[0].height, wrapped);
    table.setPreparedItems(std::move(narrow));
    EXPECT_EQ(*table.tableViewHeightForRowAtIndexPath(table, {0, 0}), wrapped);
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

// The measurer answers most texts from glyph advances; every answer must be the height the
// layout gives. Texts mix long words (broken between characters), hyphens, dates, transfer
// arrows and the punctuation of titles, at the widths of all four columns of several tables.
TEST_F(AllTransactionReportViewTest, MeasuredRowsAreAsTallAsTheirLaidOutTexts) {
    const std::vector<std::string> words = {
        "Food:",    "Investments:",  "Household",    "Transport", "(Lunch",   "Phone)",
        "#8197",    "Gym",           "Cinema",       "Self-care", "->",       ">",
        "(>",       "$1,460.01",     "12/31/13",     "Wallet",    "Cash",     "account",
        "4",        "Subscriptions", "(Gift)",       "a",         "Parking",  "Restaurants:",
        "W",        "Tea",           "Electricity,", "$3.12",     "Mmmmmmmm", "$1,111.11",
        "11/11/11", "$711.17",       "AVAWAYTo",     "Wolf",      "(#1111",   "Travel)"};
    const platform::Font font = platform::Font::systemFontOfSize(14);
    int checked = 0;
    for (const double tableWidth : {306.0, 294.0, 200.0}) {
        AllTransactionRowMeasurer measurer(tableWidth);
        const double fractions[] = {0.15, 0.25, 0.25, 0.35};
        unsigned seed = 7;
        for (int sample = 0; sample < 400; ++sample) {
            std::string text;
            const int count = 1 + static_cast<int>(seed % 7);
            for (int word = 0; word < count; ++word) {
                seed = seed * 1103515245u + 12345u;
                text += (word ? " " : "") + words[(seed >> 8) % words.size()];
            }
            for (int column = 0; column < 4; ++column) {
                const double expected =
                    platform::sizeWithFont(
                        text, font,
                        {AllTransactionView::columnTextWidth(tableWidth, fractions[column]), 9999},
                        platform::LineBreakMode::WordWrap)
                        .height;
                ASSERT_EQ(measurer.textHeight(column, text), expected)
                    << "\"" << text << "\" column " << column << " table " << tableWidth;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 4800);
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

// Where the layout wraps a text onto one more line as the column narrows, the measurer does too,
// a hair either side of that width: texts whose lines end beside a kerned space (before "A" or
// "T", after "L").
TEST_F(AllTransactionReportViewTest, RowsWrapWhereTheLayoutWrapsAtEveryWidth) {
    const platform::Font font = platform::Font::systemFontOfSize(14);
    const std::string texts[] = {"Bills: Bills Gifts (Royal Airlines Dinner Train)",
                                 "Food: Food Online (City Airlines Books Taxi)",
                                 "Travel: Trips (North Taxi Tea Airlines Gym)",
                                 "Home: Home RoyaL Airlines TOTAL Tax"};
    auto heightAt = [&](const std::string& text, double width) {
        return platform::sizeWithFont(text, font, {width, 9999}, platform::LineBreakMode::WordWrap)
            .height;
    };
    int checked = 0;
    for (const auto& text : texts) {
        // The widths of the title column where the height changes, found to a thousandth.
        for (double width = 40; width < 160; width += 1) {
            if (heightAt(text, width) == heightAt(text, width + 1))
                continue;
            double narrow = width;
            double wide = width + 1;
            while (wide - narrow > 0.001) {
                const double middle = (narrow + wide) / 2;
                (heightAt(text, middle) == heightAt(text, narrow) ? narrow : wide) = middle;
            }
            for (const double offset : {-0.3, -0.02, 0.02, 0.3}) {
                const double column = wide + offset;
                AllTransactionRowMeasurer measurer((column + 3) / 0.25 + 6);
                ASSERT_EQ(measurer.textHeight(1, text), heightAt(text, column))
                    << "\"" << text << "\" at " << column;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 40);
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

// A date's text is that of the day its moment falls on where dates are shown: around midnights,
// a change of clocks by half an hour, and the day a zone skipped.
TEST_F(AllTransactionReportViewTest, DatesAreThoseOfTheirMomentsInEveryZone) {
    struct Case {
        const char* zone;
        double from;
    };
    const Case cases[] = {
        {"America/New_York", 1699056000},    // clocks go back on 5 November 2023
        {"Australia/Lord_Howe", 1680278400}, // half an hour back on 2 April 2023
        {"Pacific/Apia", 1325073600},        // 30 December 2011 was skipped
        {"Asia/Kathmandu", 1700000000},      // 5:45 ahead
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        std::vector<std::shared_ptr<Transaction>> list;
        // Three days every 20 minutes, a few seconds either side.
        for (int step = 0; step < 3 * 72; ++step) {
            auto made = transaction(0, 1);
            made->setDate(platform::Date(c.from + step * 1200.0 + (step % 7) - 3));
            list.push_back(made);
        }
        const auto data = AllTransactionView::prepareItems(list, 306, std::string("$"));
        ASSERT_EQ(data.sections.size(), 1u);
        for (const auto& row : data.sections[0].rows)
            ASSERT_EQ(row.date, AllTransactionView::dateString(*row.transaction))
                << c.zone << " " << row.transaction->date()->timeIntervalSince1970();
    }
}

// A table large enough to be made on several threads gives every row the texts of the column
// functions and the height a measurer of its own gives, also for a category whose parent cannot
// be found.
TEST_F(AllTransactionReportViewTest, RowsMadeOnSeveralThreadsAreThoseOfTheColumnFunctions) {
    auto household = std::make_shared<Categories>();
    household->setName("Household");
    std::vector<std::shared_ptr<Categories>> categories;
    for (int index = 0; index < 40; ++index) {
        auto category = std::make_shared<Categories>();
        category->setName("Part " + std::to_string(index) + (index % 3 ? " Tea Airlines" : ""));
        if (index % 2)
            category->setParentCategory(household);
        categories.push_back(category);
    }
    auto orphan = std::make_shared<Categories>();
    orphan->setName("Orphan");
    orphan->setParentCategoryPrimaryKey("missing");
    categories.push_back(orphan);
    std::vector<std::shared_ptr<Transaction>> list;
    for (int index = 0; index < 12000; ++index) {
        const std::int32_t kind = index % 11 == 0 ? 2 : index % 3 == 0 ? 1 : 0;
        auto made = transaction(kind, (index % 997) * 1.37 - 300, "");
        made->setCategory(categories[static_cast<std::size_t>(index) % categories.size()]);
        made->setDate(platform::Date(1370000000 + index * 5000.0));
        if (kind == 2) {
            made->setSecondCashFlow(bank);
            made->setSecondSum(index * 0.5);
        }
        if (index % 5 == 0)
            made->setCheckNumber(std::to_string(index));
        list.push_back(made);
    }
    const auto symbol = AllTransactionView::defaultCurrencySymbol();
    const auto data = AllTransactionView::prepareItems(list, 306, symbol);
    AllTransactionRowMeasurer measurer(306);
    std::size_t rows = 0;
    for (const auto& section : data.sections) {
        for (const auto& row : section.rows) {
            Transaction& made = *row.transaction;
            ASSERT_EQ(row.date, AllTransactionView::dateString(made));
            ASSERT_EQ(row.object, AllTransactionView::objectString(made));
            ASSERT_EQ(row.cash, AllTransactionView::cashString(made));
            ASSERT_EQ(row.amount, AllTransactionView::amountString(made, symbol));
            ASSERT_EQ(row.height, measurer.rowHeight(row)) << row.object;
            ++rows;
        }
    }
    EXPECT_EQ(rows, list.size());
    EXPECT_EQ(data.sections.size(), 3u);
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

// Dates and amounts are laid out once for all figures alike; every one of them must still get
// the height of its own layout.
TEST_F(AllTransactionReportViewTest, DatesAndAmountsOfEveryFigureWrapAsLaidOut) {
    const platform::Font font = platform::Font::systemFontOfSize(14);
    std::vector<std::string> texts;
    for (const int month : {1, 2, 10, 11, 12})
        for (const int day : {1, 4, 11, 17, 21, 30})
            for (const int year : {13, 21})
                texts.push_back(std::to_string(month) + "/" + std::to_string(day) + "/" +
                                std::to_string(year));
    for (int amount = 0; amount < 20; ++amount)
        texts.push_back("$" + std::to_string(amount * 37 % 9000) + "." +
                        std::to_string(10 + amount % 90) + " -> $1," +
                        std::to_string(100 + amount * 7 % 900) + ".11");
    int checked = 0;
    // Column widths a point apart and more, so that each text wraps differently at some.
    for (double tableWidth = 150; tableWidth < 330; tableWidth += 1.7) {
        AllTransactionRowMeasurer measurer(tableWidth);
        for (const auto& text : texts) {
            for (const int column : {0, 3}) {
                const double width =
                    AllTransactionView::columnTextWidth(tableWidth, column == 0 ? 0.15 : 0.35);
                ASSERT_EQ(measurer.textHeight(column, text),
                          platform::sizeWithFont(text, font, {width, 9999},
                                                 platform::LineBreakMode::WordWrap)
                              .height)
                    << "\"" << text << "\" column " << column << " table " << tableWidth;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 106 * 2 * (5 * 6 * 2 + 20));
}

} // namespace
} // namespace ledrix
