// The bills row: group colour and pay/undo button by class type and date, amount colours by
// kind, the date-and-type line, the system row of opening balances and adjustments, and the
// layout of the texts beside the picture.
#include "bills_test_support.h"

#include "budget/pay_cue_transaction_cell.h"

#include "ui/image_button.h"

#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace ledrix {
namespace {

// Puts single transactions into bill cells and reads back the group number, button, colours, texts
// and frames that result. show() adds the cell to the root view, sets the item and forces a
// layout, so a test can check labels and frames straight away. Times are given in seconds relative
// to now through at(), because the group of a planned occurrence depends on which side of now it
// lies.
class PayCueTransactionCellTest : public test::BillsScreensTest {
protected:
    // The cell type is a parameter so that system rows go through the same steps. Layout comes
    // last because the frames depend on the item. Cells stay in the root view until the caller
    // removes them; `y` keeps several apart.
    template <class Cell = PayCueTransactionTableViewCell>
    std::shared_ptr<Cell> show(const std::shared_ptr<Transaction>& t, double y = 0) {
        auto cell = std::make_shared<Cell>("PayCueTransactionTableViewCell");
        cell->setFrame({0, 50 + y, 320, 65});
        root->view()->addSubview(cell);
        cell->setItem(t);
        cell->layoutIfNeeded();
        return cell;
    }
    static platform::Color colorOf(const platform::Label& label) { return label.textColor(); }
};

TEST_F(PayCueTransactionCellTest, GroupAndButtonFollowTheClassTypeAndDate) {
    // The plans start 40 days back, so the occurrences used below, from a day ago to a minute
    // ahead, all lie after the start.
    auto plan = addPlan(Transaction::kPlanned, at(-40 * 86400));
    auto automatic = addPlan(Transaction::kAutomatic, at(-40 * 86400));
    auto gonePlan = addPlan(Transaction::kPlanned, at(-40 * 86400));
    auto paidOfPlan = make(0, 10, at(-3600));
    // A payment is tied to its plan by key alone, so the link can outlive the plan.
    paidOfPlan->setPlanPrimaryKey(plan->primaryKey());
    auto paidOfGonePlan = make(0, 10, at(-3600));
    paidOfGonePlan->setPlanPrimaryKey(gonePlan->primaryKey());
    // Deleted after its key was copied: the payment still names a plan, but that plan no longer
    // exists.
    ASSERT_TRUE(transactions->deleteObject(gonePlan));
    auto imported = make(0, 10, at(-3600), Transaction::kImported);
    auto templ = make(0, 10, at(-3600), Transaction::kTemplate);

    struct Case {
        const char* name;
        std::shared_ptr<Transaction> item;
        int sectionType;
        bool button;
    };
    // Posted and imported rows are group 0, and a posted one has a button only while its plan
    // exists. A planned occurrence changes from 1 to 2 once its time has passed, as the pair at 60
    // and -60 seconds shows. An automatic one stays in group 1 even a day late.
    const std::vector<Case> cases = {
        {"posted without plan", make(0, 10, at(-3600)), 0, false},
        {"posted from a live plan", paidOfPlan, 0, true},
        {"posted from a deleted plan", paidOfGonePlan, 0, false},
        {"imported", imported, 0, false},
        {"template", templ, 1, true},
        {"automatic, past", occurrence(automatic, at(-86400)), 1, true},
        {"planned, a minute ago", occurrence(plan, at(-60)), 2, true},
        {"planned, in a minute", occurrence(plan, at(60)), 1, true},
    };
    for (const auto& c : cases) {
        auto cell = show(c.item);
        EXPECT_EQ(cell->shownSectionType(), c.sectionType) << c.name;
        EXPECT_EQ(!cell->registerCheckButton()->isHidden(), c.button) << c.name;
        // Group and item are passed to the button even where it is hidden.
        EXPECT_EQ(cell->registerCheckButton()->sectionType(), c.sectionType) << c.name;
        EXPECT_EQ(cell->registerCheckButton()->item(), c.item) << c.name;
        // A button that is not offered also shrinks to width 0, so it takes no room in the row.
        if (c.button)
            EXPECT_GT(cell->registerCheckButton()->frame().size.width, 0) << c.name;
        else
            EXPECT_EQ(cell->registerCheckButton()->frame().size.width, 0) << c.name;
        cell->removeFromSuperview();
    }
    // A template shows its type's name instead of a date.
    EXPECT_EQ(show(templ)->otherLabel()->text(), templ->transactionType()->name());
    const auto posted = make(0, 10, at(-3600));
    // The expected text uses the same formatter as a fixed string would not follow the locale.
    EXPECT_EQ(show(posted)->otherLabel()->text(),
              Formatters::shared().shortDateTimeString(*posted->date()) + " - " +
                  posted->transactionType()->name());
}

TEST_F(PayCueTransactionCellTest, AmountsAreColouredByKind) {
    const platform::Color red = platform::Color::rgba(150.0 / 255, 0, 0);
    const platform::Color green = platform::Color::rgba(0, 123.0 / 255, 0);
    const platform::Color blue = platform::Color::rgba(0, 0, 123.0 / 255);
    const std::vector<std::pair<int, platform::Color>> kinds = {
        {0, red}, {3, red}, {6, red}, {1, green}, {4, green}, {5, green}, {2, blue}};
    for (const auto& [kind, color] : kinds)
        EXPECT_EQ(PayCueTransactionTableViewCell::sumColorForTypeIdentifier(kind), color) << kind;
    // Type 7 gets no colour from this function; the system cell below chooses the colours of types
    // 7 and 8 itself.
    EXPECT_FALSE(PayCueTransactionTableViewCell::sumColorForTypeIdentifier(7));

    auto expense = show(make(0, 12.5, at(-3600)));
    EXPECT_EQ(colorOf(*expense->sumLabel()), red);
    EXPECT_EQ(expense->sumLabel()->text(), RoundingMethods::bankingRoundingString(12.5, "$"));

    // System rows: opening balances blue, adjustments red below zero and green otherwise, the
    // account's name as the title followed by the description; never a button.
    auto adjustment = make(8, -20, at(-3600));
    adjustment->setDescription("Counted");
    auto down = show<PayCueSystemTransactionTableViewCell>(adjustment);
    EXPECT_EQ(colorOf(*down->sumLabel()), red);
    // rfind with position 0 can only match at the very start, so a result of 0 means the title
    // begins with the account's name.
    EXPECT_EQ(down->titleLabel()->text().rfind("Wallet", 0), 0u) << down->titleLabel()->text();
    EXPECT_NE(down->titleLabel()->text().find("Counted"), std::string::npos);
    // The system row makes its button invisible through alpha, so isHidden() would not be the
    // property to ask here.
    EXPECT_EQ(down->registerCheckButton()->alpha(), 0);
    auto upAdjustment = make(8, 20, at(-3600));
    EXPECT_EQ(colorOf(*show<PayCueSystemTransactionTableViewCell>(upAdjustment)->sumLabel()),
              green);
    auto opening = make(7, 100, at(-3600));
    EXPECT_EQ(colorOf(*show<PayCueSystemTransactionTableViewCell>(opening)->sumLabel()), blue);
}

TEST_F(PayCueTransactionCellTest, TextStartsBesideThePicture) {
    auto withPicture = make(0, 10, at(-3600));
    withPicture->setCategory(categoryNamed("CategoryOutcome_1"));
    auto cell = show(withPicture);
    // The picture sits 3 points into the content; the text starts its width plus 9 further in.
    ASSERT_TRUE(cell->imageButton()->image());
    const platform::Rect picture = cell->imageButton()->frame();
    // For example, a picture 30 wide at x = 10 puts the text at 10 - 3 + 30 + 9 = 46.
    EXPECT_DOUBLE_EQ(cell->titleLabel()->frame().origin.x,
                     picture.origin.x - 3 + picture.size.width + 9);
    auto transfer = make(2, 10, at(-3600));
    auto plain = show(transfer, 70);
    plain->imageButton()->setImage(nullptr);
    // show() has already laid the cell out, so without this mark the next call would keep the old
    // frames.
    plain->setNeedsLayout();
    plain->layoutIfNeeded();
    // The indent without a picture, 7 + 4 + 3 = 14, is checked only if the button still has no
    // picture after the layout.
    if (!plain->imageButton()->image()) {
        EXPECT_DOUBLE_EQ(plain->titleLabel()->frame().origin.x, 7 + 4 + 3);
    }

    // Without indent the row fills the cell.
    plain->setIndent(false);
    // No setNeedsLayout() here: setIndent() has to request the new layout itself.
    plain->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(plain->background()->frame().origin.x, 0);
    EXPECT_DOUBLE_EQ(plain->background()->frame().size.width, 320);
}

// Offsets grow by 65, the cell height, so the rows sit directly below one another. They cover a
// paid, an overdue and an upcoming bill, an income and an opening balance.
TEST_F(PayCueTransactionCellTest, Screenshot) {
    auto plan = addPlan(Transaction::kPlanned, at(-40 * 86400));
    auto paid = post(0, 42.5, at(-3600), "Groceries");
    show(paid, 0);
    show(occurrence(plan, at(-86400)), 65);
    show(occurrence(plan, at(86400 * 3)), 130);
    show(make(1, 1200, at(-7200)), 195);
    show<PayCueSystemTransactionTableViewCell>(make(7, 100, at(-86400 * 30)), 260);
    settle();
    test::writeScreenshotIfAsked(*host, "bills_cells");
}

} // namespace
} // namespace ledrix
