// The pick lists' row mapping, the popup balloon, the help overlay and drawn buttons, and the
// account wheel.
#include "ui/balloon_tip_view.h"
#include "ui/cash_flow_picker.h"
#include "ui/help_view.h"
#include "ui/image_button.h"
#include "ui/pick_list_rows.h"
#include "ui/sync_button.h"

#include "ui/ui_test_support.h"

#include "logic/accounts/balance_logic.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/foundation/notification_center.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/host/view_tree_check.h"
#include "platform/uikit/button.h"
#include "platform/uikit/controller.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/window.h"

#include "support/ui_fixture.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

using Accounts = std::vector<std::shared_ptr<Balance>>;

// Each call makes a new object that is not added to a store. Two calls with the same name
// therefore give two different accounts, which the check for identity below depends on.
std::shared_ptr<Balance> namedAccount(const std::string& name) {
    auto account = std::make_shared<Balance>(name);
    account->setName(name);
    return account;
}

// A row as text: the account's name, "<header>", or "nil".
std::string shown(const PickListRow<std::string>& row) {
    // The account is tried before the header, and a row with neither is read as "nil", the form
    // for positions outside the list.
    if (row.account)
        return row.account->name();
    return row.header ? "<" + *row.header + ">" : "nil";
}

// Headers stand in the same order as the lists in AccountGroups: cash, assets, cards, liabilities.
const AccountGroupHeaders<std::string> kHeaders{"cash", "assets", "cards", "liabilities"};

// Starts one row before the list, so the result has count + 1 entries and entry i belongs to row i
// - 1. Negative rows and rows past the end are thus covered by the same sweep.
std::vector<std::string> fixedRows(int type, const AccountGroups& groups, int count) {
    std::vector<std::string> rows;
    for (int row = -1; row < count; ++row)
        rows.push_back(shown(SelectBalanceLogic::objectFromRow(row, type, groups, kHeaders)));
    return rows;
}

// The same sweep through the compact lookup, which leaves out the headers of empty groups where
// the fixed lookup keeps a row for them.
std::vector<std::string> compactRows(int type, const AccountGroups& groups, int count) {
    std::vector<std::string> rows;
    for (int row = -1; row < count; ++row)
        rows.push_back(shown(SelectBalanceLogic::objectFromRowCell(row, type, groups, kHeaders)));
    return rows;
}

// The type selects which groups are listed: 0 cash and cards, 1 assets, 2 cards and liabilities, 3
// all four. Type 4 has the accounts on the same rows as type 3 but gives nil where a header would
// be, and type 5 lists nothing.
TEST(PickListRowsTest, FixedLayoutHeadsEveryGroupOfTheType) {
    const auto cash1 = namedAccount("cash1"), cash2 = namedAccount("cash2");
    const auto card = namedAccount("card"), asset = namedAccount("asset");
    const auto debt = namedAccount("debt");
    const AccountGroups two{{cash1, cash2}, {asset}, {card}, {debt}};
    // With no cash accounts, type 3 still has "<cash>" on row 0 with "<assets>" right below it on
    // row 1. That pushes the asset to row 2, where a layout without empty headers would have it on
    // row 1.
    const AccountGroups noCash{{}, {asset}, {card}, {debt}};
    const std::string nil = "nil";

    struct Case {
        int type;
        const AccountGroups* groups;
        std::vector<std::string> rows; // from row -1
    };
    const Case cases[] = {
        {0, &two, {nil, "<cash>", "cash1", "cash2", "<cards>", "card", nil}},
        {1, &two, {nil, "<assets>", "asset", nil}},
        {2, &two, {nil, "<cards>", "card", "<liabilities>", "debt", nil}},
        {3,
         &noCash,
         {nil, "<cash>", "<assets>", "asset", "<cards>", "card", "<liabilities>", "debt", nil}},
        {4, &noCash, {nil, nil, nil, "asset", nil, "card", nil, "debt", nil}},
        {5, &two, {nil, nil, nil}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // One is taken off because the sweep adds row -1: seven expected entries mean a count of
        // 6, that is rows -1 to 5.
        EXPECT_EQ(fixedRows(c.type, *c.groups, static_cast<int>(c.rows.size()) - 1), c.rows);
    }

    // Headers count as rows here. For type 0 the order is "<cash>", cash1, cash2, "<cards>", card,
    // so the card is on row 4.
    EXPECT_EQ(SelectBalanceLogic::arrayIndexOfObject(card, 0, two), 4u);
    EXPECT_EQ(SelectBalanceLogic::arrayIndexOfObject(cash2, 0, two), 2u);
    EXPECT_EQ(SelectBalanceLogic::arrayIndexOfObject(debt, 3, noCash), 6u);
    // An account can be in the groups and still not be found, when the type doesn't list its
    // group. A null account and an unknown type give the same answer.
    EXPECT_EQ(SelectBalanceLogic::arrayIndexOfObject(debt, 0, two), SelectBalanceLogic::kNotFound);
    EXPECT_EQ(SelectBalanceLogic::arrayIndexOfObject(nullptr, 3, two),
              SelectBalanceLogic::kNotFound);
    EXPECT_EQ(SelectBalanceLogic::arrayIndexOfObject(card, 7, two), SelectBalanceLogic::kNotFound);
    // Found as the same object, never by equal fields.
    EXPECT_EQ(SelectBalanceLogic::arrayIndexOfObject(namedAccount("card"), 0, two),
              SelectBalanceLogic::kNotFound);
}

TEST(PickListRowsTest, CompactLayoutHeadsOnlyGroupsWithAccountsAndItsRowsRoundTrip) {
    const auto asset = namedAccount("asset"), card = namedAccount("card");
    const auto debt1 = namedAccount("debt1"), debt2 = namedAccount("debt2");
    // The single asset lands on row 1 below its header at row 0; the fixed layout for type 3 would
    // put it on row 2.
    const AccountGroups oneAsset{{}, {asset}, {}, {}};
    EXPECT_EQ(compactRows(3, oneAsset, 3),
              (std::vector<std::string>{"nil", "<assets>", "asset", "nil"}));
    // An empty group between two full ones: the header shown is the next full group's, so the
    // header row and the accounts under it always belong together.
    const AccountGroups gap{{}, {asset}, {}, {debt1, debt2}};
    // Rows 0 to 4 are "<assets>", asset, "<liabilities>", debt1 and debt2, and row 5 is past the
    // end. Unlike the fixed layout, the compact one shows headers for type 4.
    EXPECT_EQ(compactRows(4, gap, 6),
              (std::vector<std::string>{"nil", "<assets>", "asset", "<liabilities>", "debt1",
                                        "debt2", "nil"}));
    for (const auto& account : {asset, debt1, debt2}) {
        // Looking up the row of an account and then the account on that row must return the same
        // object, or a preselected row would point at another account than the one chosen.
        const std::size_t row = SelectBalanceLogic::indexOfObjectCell(account, 3, gap);
        EXPECT_EQ(
            SelectBalanceLogic::objectFromRowCell(static_cast<long>(row), 3, gap, kHeaders).account,
            account);
    }
    EXPECT_EQ(SelectBalanceLogic::indexOfObjectCell(card, 3, gap), SelectBalanceLogic::kNotFound);

    // The four-list forms in display order.
    EXPECT_EQ(shown(SelectBalanceLogic::objectForRowCell(
                  3, Accounts{}, Accounts{asset}, Accounts{}, Accounts{debt1}, std::string("s1"),
                  std::string("s2"), std::string("s3"), std::string("s4"))),
              "debt1");
    // The lists are given in the order they are shown, cards first for type 2, and the headers are
    // picked to match. Row 0 is "<cards>", row 1 the card and row 2 "<liabilities>".
    EXPECT_EQ(shown(SelectBalanceLogic::objectForRow(2, Accounts{card}, Accounts{debt1}, Accounts{},
                                                     Accounts{}, kHeaders, 2)),
              "<liabilities>");
}

// All three currency groups keep their title row even when empty. With no favourites the rows are
// favourite title, general title, USD, EUR, other title, JPY, so row 6 is the first past the end.
TEST(PickListRowsTest, CurrencyRowsHaveTheirGroupTitles) {
    auto currency = [](const std::string& name) {
        auto c = std::make_shared<Currency>();
        c->setName(name);
        return c;
    };
    const auto usd = currency("USD"), eur = currency("EUR"), jpy = currency("JPY");
    const SelectCurrencyLogic::Currencies none, general{usd, eur}, other{jpy};
    const auto title = [&](long row) {
        // A row without a title is turned into text, so a wrong row fails the comparison instead
        // of reading an optional that holds nothing.
        return SelectCurrencyLogic::objectForRow(row, none, general, other).title.value_or("");
    };
    EXPECT_EQ(title(0), localizedString("FavoriteCurrencyGroupTitle"));
    EXPECT_EQ(title(1), localizedString("GeneralCurrencyGroupTitle"));
    EXPECT_EQ(SelectCurrencyLogic::objectForRow(3, none, general, other).currency, eur);
    EXPECT_EQ(title(4), localizedString("OtherCurrencyGroupTitle"));
    EXPECT_EQ(SelectCurrencyLogic::objectForRow(5, none, general, other).currency, jpy);
    EXPECT_TRUE(SelectCurrencyLogic::objectForRow(6, none, general, other).empty());
    EXPECT_TRUE(SelectCurrencyLogic::objectForRow(-1, none, general, other).empty());
    EXPECT_EQ(SelectCurrencyLogic::rowForObject(jpy, none, general, other), 5u);
    // One favourite moves everything below it down by one: title 0, EUR 1, title 2, USD 3.
    EXPECT_EQ(SelectCurrencyLogic::rowForObject(usd, {eur}, {usd}, other), 3u);
    EXPECT_EQ(SelectCurrencyLogic::rowForObject(nullptr, none, general, other),
              SelectCurrencyLogic::kNotFound);
}

// --- Balloon
// ---------------------------------------------------------------------------------------

class BalloonTest : public test::UiTest {
protected:
    // The size is set on the content controller before the balloon is built around it. Each call
    // replaces the controller in the content member, so that member belongs to the balloon made
    // last.
    std::shared_ptr<BalloonTipView> balloonWithContent(platform::Size size) {
        content = std::make_shared<platform::ViewController>();
        content->setContentSizeForViewInPopover(size);
        auto label = std::make_shared<platform::Label>(platform::Rect{8, 8, 180, 20});
        label->setText("How do you like it?");
        content->view()->addSubview(label);
        return std::make_shared<BalloonTipView>(content);
    }
    // Lets a test add further views to the content of the balloon it has just made.
    std::shared_ptr<platform::ViewController> content;
};

// For content of 200 by 100 the popup is 206 by 116: 3 points of border on each side and 10 for
// the tip. With 10 points around it the view is 226 by 136. At (160, 300) it ends at 159 + 136 =
// 295, 5 points above the spot, and its tip is at 47 + 113 = 160. Opened below, it starts 5 points
// under the spot and the content moves down by the tip's 10 points.
TEST_F(BalloonTest, PlacementFollowsTheWorkedExample) {
    host->window().setFrame({0, 0, 320, 480});
    struct Case {
        platform::Point spot;
        int direction;
        platform::Rect viewRect, contentRect, popupRect;
        platform::Point tip;
    };
    const Case cases[] = {
        {{160, 300}, 1, {47, 159, 226, 136}, {13, 13, 200, 100}, {10, 10, 206, 116}, {113, 126}},
        {{160, 100}, 2, {47, 105, 226, 136}, {13, 23, 200, 100}, {10, 10, 206, 116}, {113, 10}},
        {{20, 300},
         1 | 0x100,
         {0, 159, 226, 136},
         {13, 13, 200, 100},
         {10, 10, 206, 116},
         {30, 126}},
    };
    for (const auto& c : cases) {
        auto balloon = balloonWithContent({200, 100});
        balloon->presentModalAtPoint(c.spot, host->window(), false);
        host->runUntilIdle();
        EXPECT_EQ(balloon->direction(), c.direction);
        EXPECT_EQ(balloon->frame(), c.viewRect);
        EXPECT_EQ(balloon->contentRect(), c.contentRect);
        EXPECT_EQ(balloon->popupRect(), c.popupRect);
        EXPECT_EQ(balloon->pointToBeShown(), c.tip);
        // The content view is placed in the balloon's own coordinates, so its frame equals
        // contentRect without conversion.
        EXPECT_EQ(balloon->contentView()->frame(), c.contentRect);
        // Closed without animation, so the next case starts with no balloon left in the window.
        balloon->dismiss(false);
    }
}

// The balloon's drawn ground hides the screen behind it: a text of that screen under the
// balloon's button is covered, not overlapped. The rate-the-app variant draws no ground, so there
// the text shows through and meets the button.
TEST_F(BalloonTest, ItsGroundHidesTheScreenBehindFromTheViewCheck) {
    host->window().setFrame({0, 0, 320, 480});
    for (const bool drawsGround : {true, false}) {
        SCOPED_TRACE(drawsGround ? "balloon" : "rate-the-app variant");
        // Added before the balloon, so it lies beneath it. It has no size yet because its place
        // depends on where the button ends up once the balloon is shown.
        auto behind = std::make_shared<platform::Label>(platform::Rect{});
        behind->setText("$2,345.67");
        host->window().addSubview(behind);
        auto balloon = balloonWithContent({200, 100});
        auto button = std::make_shared<platform::Button>(platform::Rect{10, 40, 180, 32},
                                                         platform::ButtonType::RoundedRect);
        button->setTitle("Show last import", platform::ControlStateNormal);
        content->view()->addSubview(button);
        // Has to be set before presenting, since it decides both the drawing and the placement of
        // the balloon.
        balloon->setForKudov(!drawsGround);
        balloon->presentModalAtPoint({160, 300}, host->window(), false);
        host->runUntilIdle();
        // The rectangle lies well inside the 180 by 32 button and is converted to window
        // coordinates, so the text is exactly behind the button wherever the balloon was placed.
        behind->setFrame(button->convertRectToView({60, 6, 80, 20}, nullptr));
        std::size_t overlaps = 0;
        for (const auto& fault : platform::viewTreeFaults(host->window()))
            overlaps += fault.find("$2,345.67") != std::string::npos;
        EXPECT_EQ(overlaps, drawsGround ? 0u : 1u);
        balloon->dismiss(false);
        // Without this, the second round would have two labels with the same text and the count
        // could be wrong.
        behind->removeFromSuperview();
    }
}

TEST_F(BalloonTest, OpensAboveOnlyWithRoomAndIsPushedUpAtTheBottom) {
    host->window().setFrame({0, 0, 320, 480});
    auto below = balloonWithContent({200, 100});
    // Same content and same x, with y at 100 and then at 127: the first opens below and the second
    // above, so the change of side lies between those heights.
    below->presentModalAtPoint({160, 100}, host->window(), false);
    EXPECT_EQ(below->direction(), BalloonTipView::kBelow);
    below->dismiss(false);
    auto above = balloonWithContent({200, 100});
    above->presentModalAtPoint({160, 127}, host->window(), false);
    EXPECT_EQ(above->direction(), BalloonTipView::kAbove);
    above->dismiss(false);

    // Opening below near the bottom: pushed up to end 6 points above it, at the left edge.
    auto pushed = balloonWithContent({200, 300});
    // Content 300 high makes a view of 336. There is no room above y = 250, and below it the view
    // would run from 255 to 591, past the window's 480. It is moved up to end at 474, and to the
    // left edge.
    pushed->presentModalAtPoint({160, 250}, host->window(), false);
    // Both flag bits have to be set; the other bits of the direction are not looked at here.
    EXPECT_EQ(pushed->direction() & 0x300, 0x300);
    EXPECT_EQ(pushed->frame().maxY(), 480 - 6);
    EXPECT_EQ(pushed->frame().minX(), 0);
    test::writeScreenshotIfAsked(*host, "balloon_pushed_up");
    pushed->dismiss(false);
}

TEST_F(BalloonTest, TapsOutsideTheContentCloseItAndPostTheNotice) {
    host->window().setFrame({0, 0, 320, 480});
    int notices = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observer refers to a local counter, so it has to be removed before the test returns. The
    // checks in between are EXPECTs for that reason: a failure doesn't leave the test early and
    // skip the removal.
    const auto token =
        center.addObserverForName(kPopupOfReviewDisappearNotification, nullptr, nullptr,
                                  [&](const platform::Notification&) { ++notices; });
    int contentTaps = 0;
    auto balloon = balloonWithContent({200, 100});
    balloon->addTarget([&](BalloonTipView&) { ++contentTaps; });
    // Shown with animation, so the animation is finished before the first tap; otherwise the
    // balloon might not yet be at its final place and size.
    balloon->presentModalAtPoint({160, 300}, host->window(), true);
    host->finishAnimations();
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "balloon_above");

    // On the content: it stays.
    host->tap(balloon->convertPointToView(balloon->contentRect().center(), nullptr));
    host->runUntilIdle();
    EXPECT_NE(balloon->superview(), nullptr);
    EXPECT_EQ(notices, 0);

    // Outside: the touch layer takes it and the balloon shrinks away.
    host->tap(platform::Point{20, 20});
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(balloon->superview(), nullptr);
    // Closing also lets go of the touch layer and the content controller, so a closed balloon no
    // longer keeps its content in use.
    EXPECT_EQ(balloon->peekView(), nullptr);
    EXPECT_EQ(balloon->contentViewController(), nullptr);
    EXPECT_EQ(notices, 1);
    center.removeObserver(token);
    (void)contentTaps;
}

TEST_F(BalloonTest, TheRatingVariantIgnoresTapsOutsideAndDrawsNoBalloon) {
    host->window().setFrame({0, 0, 320, 480});
    auto balloon = balloonWithContent({200, 100});
    balloon->setForKudov(true);
    balloon->presentModalAtPoint({160, 300}, host->window(), false);
    host->runUntilIdle();
    // At the same spot an ordinary balloon of this size opens above; this variant opens below.
    EXPECT_EQ(balloon->direction(), BalloonTipView::kBelow);
    host->tap(platform::Point{20, 20});
    host->runUntilIdle();
    EXPECT_NE(balloon->superview(), nullptr);
    // Since outside taps are ignored, the variant has to be closed by a call such as this one.
    balloon->dismissModal();
    host->runUntilIdle();
    EXPECT_EQ(balloon->superview(), nullptr);
}

// --- Help overlay and drawn buttons ------------------------------------------------------------

class DrawnButtonsTest : public test::UiTest {};

TEST_F(DrawnButtonsTest, SyncButtonFinishesItsTurnBeforeStopping) {
    auto sync = std::make_shared<UISyncButton>();
    host->window().addSubview(sync);
    // Built without a frame, the button shows its edge background. Built with a frame, as near the
    // end of this test, it hides it until told otherwise.
    EXPECT_FALSE(sync->edgeBackgroundView()->isHidden());
    sync->startAnimation();
    // A second start while turning takes another step at once but must not add a second timer, or
    // the button would spin at double speed.
    sync->startAnimation();
    EXPECT_TRUE(sync->hasTimer());
    // Stopping is a request: the picture turns on to its starting position first, so it never
    // halts at a slant.
    sync->stopAnimation();
    EXPECT_TRUE(sync->isAnimating());
    // Two starts ran two steps at once; the rest of the turn takes 124 steps of 0.01 s.
    host->advance(1.20);
    EXPECT_TRUE(sync->isAnimating());
    host->advance(0.10);
    EXPECT_FALSE(sync->isAnimating());
    EXPECT_FALSE(sync->hasTimer());
    // The angle is set back to exactly 0 and the transform to identity, so no remainder builds up
    // from turn to turn.
    EXPECT_EQ(sync->degrees(), 0);
    EXPECT_EQ(sync->imageView()->transform(), platform::AffineTransform::identity());

    // A start while finishing spins on with the one timer.
    sync->startAnimation();
    sync->stopAnimation();
    sync->startAnimation();
    // A whole turn is 126 steps or 1.26 s. After 3 s a pending stop would have taken effect, so
    // still turning shows that the new start cancelled it.
    host->advance(3);
    EXPECT_TRUE(sync->isAnimating());
    sync->stopAnimation();
    // Longer than one whole turn, so the button comes to rest whatever angle it had when stopped.
    host->advance(1.3);
    EXPECT_FALSE(sync->isAnimating());

    auto plain = std::make_shared<UISyncButton>(platform::Rect{0, 0, 40, 40});
    EXPECT_TRUE(plain->edgeBackgroundView()->isHidden());
    plain->setShowBackground(true);
    EXPECT_FALSE(plain->edgeBackgroundView()->isHidden());
}

TEST_F(DrawnButtonsTest, HelpOverlayShowsItsTextAndCloses) {
    auto help =
        std::make_shared<UIHelpView>(host->window().bounds(), platform::Rect{20, 80, 280, 300});
    help->setText("Tap an account to see its transactions. Swipe a row to delete it.");
    help->showBlackButtonWithText("Got it");
    // The text view gives up 40 points twice, leaving 220 of the panel's 300.
    EXPECT_EQ(help->textView()->frame().size.height, 300 - 40 - 40);
    EXPECT_EQ(help->title(), localizedString("HelpTipTitle"));
    bool closed = false;
    // The handler takes the overlay out of the window while its own button is still reporting the
    // tap. The local pointer keeps the overlay alive through that, and capturing it by reference
    // avoids a cycle in which the overlay would own itself.
    help->addCloseTarget(
        [&](platform::Control&) {
            closed = true;
            help->removeFromSuperview();
        },
        platform::ControlEventTouchUpInside);
    host->window().addSubview(help);
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "help_overlay");
    EXPECT_TRUE(host->tap(*help->closeHelpButton()));
    host->runUntilIdle();
    EXPECT_TRUE(closed);
    EXPECT_EQ(help->superview(), nullptr);
}

TEST_F(DrawnButtonsTest, GlassButtonHighlightsUnderTheFingerOnlyWhenEnabled) {
    auto glass = std::make_shared<GlassButton>(platform::Rect{40, 100, 200, 44}, "Download");
    host->window().addSubview(glass);
    host->runUntilIdle();
    // Draws the button straight into a bitmap of its own size at scale 1 and reads one pixel near
    // the top middle. This shows its current look without waiting for the window to redraw.
    const auto look = [&] {
        auto context = platform::GraphicsContext::makeBitmap({200, 44}, 1);
        glass->drawRect(*context, glass->bounds());
        return context->makeImage()->pixelColor(100, 8);
    };
    const auto plain = look();
    const auto touches = host->touchesDown({glass->convertPointToView({100, 22}, nullptr)});
    // The touch is sent in window coordinates and kept in the button's own, so the centre comes
    // back as (100, 22).
    EXPECT_EQ(glass->touchPoint(), (platform::Point{100, 22}));
    const auto touched = look();
    EXPECT_NE(touched, plain);
    // Disabled with the finger still down. The picture taken now must equal the one after lifting,
    // which shows that the touch has no effect on a disabled button.
    glass->setEnabled(false);
    const auto disabledTouched = look();
    host->touchesUp(touches);
    // Lifting the finger resets the point to the origin even though the button is disabled.
    EXPECT_EQ(glass->touchPoint(), (platform::Point{0, 0}));
    EXPECT_EQ(look(), disabledTouched);

    // The drawn buttons side by side, to look at.
    glass->setEnabled(true);
    host->window().setBackgroundColor(platform::Color::rgba255(102, 60, 30));
    auto helpButton = std::make_shared<UIHelpButton>(platform::Rect{40, 170, 40, 40});
    auto close = std::make_shared<CloseHelpButton>(platform::Rect{100, 170, 40, 40});
    close->setIsWhite(true);
    auto sync = std::make_shared<UISyncButton>();
    sync->setFrame({160, 170, 40, 40});
    for (const auto& button : std::vector<std::shared_ptr<platform::View>>{helpButton, close, sync})
        host->window().addSubview(button);
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "drawn_buttons");
}

// --- Account wheel -------------------------------------------------------------------------------

class CashFlowPickerTest : public test::UiTest {
protected:
    // The fields are filled in before the account is added, so it is stored with its kind and
    // index. The returned object is the one that was added, and tests change it further.
    std::shared_ptr<Balance> add(const std::string& name, std::int32_t kind, std::int32_t index) {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setBalanceType(kind);
        account->setIndexNumber(index);
        EXPECT_TRUE(accounts->addObject(account));
        return account;
    }
    // Keeps each reported account in order, so a test can check both how many reports came and
    // which account they named.
    struct Listener : UICashFlowPickerDelegate {
        void cashFlowSelected(const std::shared_ptr<Balance>& account) override {
            chosen.push_back(account);
        }
        std::vector<std::shared_ptr<Balance>> chosen;
    };
    void SetUp() override {
        test::UiTest::SetUp();
        store = openProfile();
        accounts = store->getLogicForType<Balance>();
    }
    std::shared_ptr<DatabaseProvider> store;
    std::shared_ptr<BalanceLogic> accounts;
};

TEST_F(CashFlowPickerTest, ListsCashAndCardsWithTheCreditLeftAndReportsTheChoice) {
    auto wheel = UICashFlowPicker::make({0, 200, 320, 216});
    // Before loadData the wheel has no rows, and asking for the first or selected account gives
    // null.
    EXPECT_EQ(wheel->getFirstCashFlow(), nullptr);
    EXPECT_EQ(wheel->getSelectedCashFlow(), nullptr);

    auto wallet = add("Wallet", Balance::kCash, 1);
    wallet->setDescription("Pocket money");
    auto card = add("Visa", Balance::kCreditCard, 0);
    card->setLimit(1000);
    // An asset, a liability and a deleted cash account are added to show that the wheel leaves
    // them out.
    add("House", Balance::kAsset, 0);
    add("Mortgage", Balance::kLiability, 0);
    auto gone = add("Old wallet", Balance::kCash, 2);
    EXPECT_TRUE(accounts->deleteObject(gone));

    auto listener = std::make_shared<Listener>();
    wheel->setCustomDelegate(listener);
    host->window().addSubview(wheel);
    wheel->loadData();
    host->runUntilIdle();

    // Visa has index 0 and the wallet index 1, yet the wallet comes first: cash is listed before
    // cards, whatever the index numbers say.
    std::vector<std::string> names;
    for (const auto& item : wheel->pickerViews())
        names.push_back(item->cashFlow()->name());
    ASSERT_EQ(names.size(), 3u); // the profile's own cash account, the wallet, the card
    EXPECT_EQ(names[1], "Wallet");
    EXPECT_EQ(names[2], "Visa");

    // For a card the row shows what is left of the limit: 1000 - 250 = 750. The change appears
    // once updateInterface is given the cash list and the card list.
    card->setSum(250);
    wheel->updateInterface({wheel->pickerViews()[0]->cashFlow(), wallet}, {card});
    // Fetched after the update, so the checks look at the row as it is now.
    const auto& cardRow = wheel->pickerViews()[2];
    EXPECT_EQ(cardRow->sumLabel()->text(),
              RoundingMethods::bankingRoundingString(750, card->currencySymbol()));
    // The check above uses the same formatting helper as its expected value; this one makes sure
    // the amount itself is in the text.
    EXPECT_NE(cardRow->sumLabel()->text().find("750"), std::string::npos);
    // Lays the row out at once. With its image button hidden, the title moves to 5 points from the
    // left, and the description is hidden for the card, which has none, but not for the wallet.
    cardRow->layoutSubviews();
    EXPECT_TRUE(cardRow->imageButton()->isHidden());
    EXPECT_EQ(cardRow->titleLabel()->frame().origin.x, 5);
    EXPECT_TRUE(cardRow->descriptionLabel()->isHidden());
    EXPECT_FALSE(wheel->pickerViews()[1]->descriptionLabel()->isHidden());

    wheel->setSelectedCashFlow(card);
    // Gives the wheel time to turn to the row before its position is measured.
    host->advance(1);
    EXPECT_EQ(wheel->getSelectedCashFlow(), card);
    // The card's row turned under the selection bar.
    const auto bar = wheel->selectionIndicatorFrame();
    // The row's middle is converted to wheel coordinates and may differ from the bar's by up to 1
    // point, because the turned row is placed by a transform.
    EXPECT_NEAR(cardRow->convertRectToView(cardRow->bounds(), wheel.get()).midY(), bar.midY(), 1);
    // An account not on the wheel leaves the selection alone.
    wheel->setSelectedCashFlow(namedAccount("elsewhere"));
    host->finishAnimations();
    EXPECT_EQ(wheel->getSelectedCashFlow(), card);
    test::writeScreenshotIfAsked(*host, "cash_flow_wheel");

    // A person turning the wheel to the wallet.
    wheel->pickerViewDidSelectRowInComponent(*wheel, 1, 0);
    ASSERT_EQ(listener->chosen.size(), 1u);
    EXPECT_EQ(listener->chosen[0], wallet);
    // Dropping the test's pointer is enough to leave the wheel without a delegate, so the wheel
    // does not keep its listener alive. Whoever sets one must hold it for as long as reports are
    // wanted.
    listener.reset();
    wheel->pickerViewDidSelectRowInComponent(*wheel, 0, 0); // no delegate: nothing happens
}

} // namespace
} // namespace ledrix
