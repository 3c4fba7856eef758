// Views: geometry and conversion, autoresizing, the tree, hit testing, layout and drawing on
// demand, touch delivery and the main-thread rule.
#include "uikit_fixture.h"

#include "platform/graphics/image.h"
#include "platform/uikit/layer.h"

#include <gtest/gtest.h>

#include <numbers>
#include <thread>

namespace {

using ledrix::test::CountingView;
using ledrix::test::TouchRecordingView;
using ledrix::test::ViewTest;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::View;

// Compares with a tolerance because a rotation goes through sine and cosine, which do not give
// exact zeros for a quarter turn.
void expectPointNear(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(ViewGeometry, FrameBoundsCentreAndTransformAgree) {
    auto view = std::make_shared<View>(Rect{10, 20, 100, 40});
    EXPECT_EQ(view->bounds(), (Rect{0, 0, 100, 40}));
    EXPECT_EQ(view->center(), (Point{60, 40}));

    // The frame follows from the centre and half the size: 160 − 50 = 110 and 240 − 20 = 220.
    view->setCenter({160, 240});
    EXPECT_EQ(view->frame(), (Rect{110, 220, 100, 40}));

    // A scale grows the frame about the centre; the bounds stay.
    view->setTransform(platform::AffineTransform::scale(2, 2));
    EXPECT_EQ(view->frame(), (Rect{60, 200, 200, 80}));
    EXPECT_EQ(view->bounds(), (Rect{0, 0, 100, 40}));

    // New bounds resize about the centre, which stays at (160, 240): 160 − 25 = 135 and 240 − 25 =
    // 215.
    view->setTransform({});
    view->setBounds({0, 0, 50, 50});
    EXPECT_EQ(view->frame(), (Rect{135, 215, 50, 50}));
}

TEST(ViewGeometry, ConvertsPointsThroughBoundsOriginsAndTransforms) {
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    auto scrolled = std::make_shared<View>(Rect{10, 50, 300, 200});
    scrolled->setBounds({0, 100, 300, 200}); // content scrolled up by 100
    auto item = std::make_shared<View>(Rect{20, 120, 40, 40});
    auto turned = std::make_shared<View>(Rect{200, 300, 100, 50});
    // Turned about its centre, (250, 325). The point (100, 25) lies 50 to the right of it in the
    // bounds, and a quarter turn puts that 50 below, at (250, 375).
    turned->setTransform(platform::AffineTransform::rotation(std::numbers::pi / 2));
    root->addSubview(scrolled);
    scrolled->addSubview(item);
    root->addSubview(turned);

    // Item's origin: 20 in the scroll view, 10 further in the root; 120 − 100 + 50 down.
    expectPointNear(item->convertPointToView({0, 0}, root.get()), {30, 70});
    // The tree is in no window here, so a null target means the topmost view and gives the same
    // result as naming the root.
    expectPointNear(item->convertPointToView({0, 0}, nullptr), {30, 70});
    expectPointNear(root->convertPointToView({30, 70}, item.get()), {0, 0});

    // A quarter turn maps the bounds' right-hand middle onto the centre's downward side.
    expectPointNear(turned->convertPointToView({100, 25}, root.get()), {250, 375});
    // The two views share only the root and one of them is rotated, so the round trip has to go up
    // one branch and down the other, applying each transform and then its inverse.
    const Point there = item->convertPointToView({5, 7}, turned.get());
    expectPointNear(turned->convertPointToView(there, item.get()), {5, 7});

    // The size is unchanged, as there is no scale or rotation on this path, so exact comparison is
    // enough.
    const Rect box = item->convertRectToView({0, 0, 40, 40}, root.get());
    EXPECT_EQ(box, (Rect{30, 70, 40, 40}));
}

// One mask and the child's frame expected after the parent has grown. `name` also becomes part of
// the test's name.
struct AutoresizeCase {
    const char* name;
    unsigned mask;
    Rect expected;
};

class ViewAutoresizing : public ::testing::TestWithParam<AutoresizeCase> {};

TEST_P(ViewAutoresizing, SharesTheChangeAmongFlexibleParts) {
    // The superview grows from 100 × 100 to 200 × 150; the child sits at (10, 10, 30, 30), so
    // its margins are 10 before and 60 after.
    auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto child = std::make_shared<View>(Rect{10, 10, 30, 30});
    child->setAutoresizingMask(GetParam().mask);
    parent->addSubview(child);
    // Resizing the parent is what applies the mask. The child is already in place with its
    // starting frame, from which the margins are taken.
    parent->setFrame({0, 0, 200, 150});
    const Rect f = child->frame();
    const Rect e = GetParam().expected;
    EXPECT_NEAR(f.origin.x, e.origin.x, 1e-9);
    EXPECT_NEAR(f.origin.y, e.origin.y, 1e-9);
    EXPECT_NEAR(f.size.width, e.size.width, 1e-9);
    EXPECT_NEAR(f.size.height, e.size.height, 1e-9);
}

using namespace platform;
// With one flexible part, that part takes the whole change: the width becomes 30 + 100 = 130, the
// height 30 + 50 = 80, the left edge 10 + 100 = 110. A flexible bottom margin alone gives the same
// frame as no mask. With all parts flexible, each doubles across (10 to 20, 30 to 60) and grows by
// half down (10 to 15, 30 to 45). Names must be unique and alphanumeric, as the test framework
// requires.
INSTANTIATE_TEST_SUITE_P(
    Masks, ViewAutoresizing,
    ::testing::Values(
        AutoresizeCase{"None", ViewAutoresizingNone, {10, 10, 30, 30}},
        AutoresizeCase{"FlexibleWidth", ViewAutoresizingFlexibleWidth, {10, 10, 130, 30}},
        AutoresizeCase{"FlexibleHeight", ViewAutoresizingFlexibleHeight, {10, 10, 30, 80}},
        AutoresizeCase{"FlexibleLeftMargin", ViewAutoresizingFlexibleLeftMargin, {110, 10, 30, 30}},
        AutoresizeCase{
            "FlexibleBottomMarginOnly", ViewAutoresizingFlexibleBottomMargin, {10, 10, 30, 30}},
        // Both margins flexible: 100 shared 10 : 60, so the left margin gains 100 × 10 / 70.
        AutoresizeCase{"CentredHorizontally",
                       ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin,
                       {10 + 100.0 * 10 / 70, 10, 30, 30}},
        // Everything flexible: each part grows in proportion to its size (10 : 30 : 60).
        AutoresizeCase{"AllFlexible",
                       ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleWidth |
                           ViewAutoresizingFlexibleRightMargin | ViewAutoresizingFlexibleTopMargin |
                           ViewAutoresizingFlexibleHeight | ViewAutoresizingFlexibleBottomMargin,
                       {20, 15, 60, 45}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewAutoresizingSwitch, OffLeavesSubviewsAlone) {
    auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto child = std::make_shared<View>(Rect{10, 10, 30, 30});
    child->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    parent->addSubview(child);
    // With the switch on, this mask would have widened the child to 130.
    parent->setAutoresizesSubviews(false);
    parent->setFrame({0, 0, 200, 200});
    EXPECT_EQ(child->frame(), (Rect{10, 10, 30, 30}));
}

class WindowWatchingView : public View {
public:
    using View::View;
    // Records whether the view has a window at the time of the call: true on entering one, false
    // on leaving.
    void didMoveToWindow() override { windows.push_back(window() != nullptr); }
    std::vector<bool> windows;
};

TEST_F(ViewTest, TreeKeepsOrderMovesViewsAndTellsOfWindowChanges) {
    auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    // Goes directly beneath `b`, not to the bottom, which is why `a` stays first.
    parent->insertSubviewBelow(c, b.get());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{a, c, b}));
    parent->bringSubviewToFront(a.get());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c, b, a}));
    // Swaps the two ends of {c, b, a} and leaves the middle alone.
    parent->exchangeSubviewAtIndex(0, 2);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{a, b, c}));
    // The layers follow the same order, so drawing matches the z-order.
    ASSERT_EQ(parent->layer().sublayers().size(), 3u);
    // Compared by address: these must be the subviews' own layers, not equal copies.
    EXPECT_EQ(parent->layer().sublayers()[0].get(), &a->layer());
    EXPECT_EQ(parent->layer().sublayers()[2].get(), &c->layer());

    // A view added elsewhere leaves its old superview; an ancestor can never become a child.
    auto other = std::make_shared<View>();
    other->addSubview(b);
    EXPECT_EQ(parent->subviews().size(), 2u);
    EXPECT_EQ(b->superview(), other);
    // `b` already sits inside `other`, so this would close a loop in the tree. The call is refused
    // and leaves `other` without a superview.
    b->addSubview(other);
    EXPECT_EQ(other->superview(), nullptr);

    c->setTag(7);
    EXPECT_EQ(parent->viewWithTag(7), c);
    EXPECT_EQ(parent->viewWithTag(8), nullptr);

    auto watcher = std::make_shared<WindowWatchingView>();
    // The parent is not in a window yet, so this move must record nothing. The two entries checked
    // below come from the grandparent's entering and leaving, which shows that the news travels
    // down the tree.
    c->addSubview(watcher);
    window().addSubview(parent);
    EXPECT_EQ(watcher->window().get(), &window());
    parent->removeFromSuperview();
    EXPECT_EQ(watcher->windows, (std::vector<bool>{true, false}));
}

TEST_F(ViewTest, HitTestFindsTheTopmostTouchableVisibleView) {
    auto back = std::make_shared<View>(Rect{0, 0, 200, 200});
    auto front = std::make_shared<View>(Rect{50, 50, 100, 100});
    auto overhang = std::make_shared<View>(Rect{150, 150, 100, 100}); // partly outside `back`
    window().addSubview(back);
    back->addSubview(front);
    // Covers (150, 150) to (250, 250), while `back` ends at 200. So (170, 170) reaches it, and
    // (220, 220), though inside its own frame, falls through to the window.
    back->addSubview(overhang);

    EXPECT_EQ(window().hitTest({60, 60}, nullptr), front);
    EXPECT_EQ(window().hitTest({10, 10}, nullptr), back);
    EXPECT_EQ(window().hitTest({170, 170}, nullptr), overhang);
    // Outside its superview's bounds a subview is not reached.
    EXPECT_EQ(window().hitTest({220, 220}, nullptr).get(), &window());

    struct Case {
        const char* name;
        std::function<void(View&)> change;
    } cases[] = {
        {"hidden", [](View& v) { v.setHidden(true); }},
        {"transparent", [](View& v) { v.setAlpha(0); }},
        {"untouchable", [](View& v) { v.setUserInteractionEnabled(false); }},
    };
    // Each case gets a fresh probe laid exactly over `front`. It must be hit before the change, so
    // that finding `front` afterwards can only come from the change; removing it keeps the cases
    // apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = std::make_shared<View>(Rect{50, 50, 100, 100});
        back->addSubview(probe);
        EXPECT_EQ(window().hitTest({60, 60}, nullptr), probe);
        c.change(*probe);
        EXPECT_EQ(window().hitTest({60, 60}, nullptr), front);
        probe->removeFromSuperview();
    }
}

TEST_F(ViewTest, LayoutRunsOncePerTurnOnlyForMarkedViewsParentsFirst) {
    // Both views write to this one list, which is what makes the order between parent and child
    // visible.
    std::vector<std::string> order;
    auto parent = std::make_shared<CountingView>(Rect{0, 0, 100, 100});
    auto child = std::make_shared<CountingView>(Rect{0, 0, 50, 50});
    parent->name = "parent";
    child->name = "child";
    parent->layoutLog = child->layoutLog = &order;
    parent->addSubview(child);
    window().addSubview(parent);
    host->runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"parent", "child"}));

    // Nothing marked: nothing laid out, however often the loop turns.
    host->runUntilIdle();
    host->runUntilIdle();
    EXPECT_EQ(parent->layoutCount, 1);

    // Two marks in one turn make a single layout, and it waits for the loop. The child was not
    // marked, so its count stays at 1.
    parent->setNeedsLayout();
    parent->setNeedsLayout();
    EXPECT_EQ(parent->layoutCount, 1) << "layout waits for the turn";
    host->runUntilIdle();
    EXPECT_EQ(parent->layoutCount, 2);
    EXPECT_EQ(child->layoutCount, 1);

    // Only the layouts added by each change are compared, as the counts keep running from case to
    // case.
    struct Case {
        const char* name;
        std::function<void()> change;
        int parentLayouts; // added by the change
    } cases[] = {
        {"move keeps the size",
         [&] {
             parent->setCenter({80, 80});
         },
         0},
        {"fade", [&] { parent->setAlpha(0.5); }, 0},
        {"size change",
         [&] {
             parent->setFrame({0, 0, 120, 100});
         },
         1},
        {"added subview", [&] { parent->addSubview(std::make_shared<View>()); }, 1},
        {"removed subview", [&] { parent->subviews().back()->removeFromSuperview(); }, 1},
    };
    // The cases share one parent and must run in this order: the removal takes the last subview,
    // which is the one the case before it added, and not `child`.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = parent->layoutCount;
        c.change();
        host->runUntilIdle();
        EXPECT_EQ(parent->layoutCount - before, c.parentLayouts);
    }
}

TEST_F(ViewTest, DrawsOnlyWhenMarkedOnFirstDisplayOrResizedUnderRedraw) {
    auto view = std::make_shared<CountingView>(Rect{0, 0, 40, 40});
    // The loop runs before the view joins the window, to show that being marked is not enough to
    // be drawn.
    host->runUntilIdle();
    EXPECT_EQ(view->drawCount, 0) << "a view outside a window is not drawn";

    window().addSubview(view);
    host->runUntilIdle();
    EXPECT_EQ(view->drawCount, 1);
    ASSERT_NE(view->layer().backingImage(), nullptr);

    // The cases change the same view one after another, and later ones start from what earlier
    // ones left, such as the size of 60 before the resize to 80.
    struct Case {
        const char* name;
        std::function<void()> change;
        int draws;
    } cases[] = {
        {"move",
         [&] {
             view->setCenter({100, 100});
         },
         0},
        {"fade", [&] { view->setAlpha(0.3); }, 0},
        {"turn", [&] { view->setTransform(platform::AffineTransform::rotation(0.5)); }, 0},
        {"marked twice",
         [&] {
             view->setNeedsDisplay();
             view->setNeedsDisplay();
         },
         1},
        {"resized, stretched",
         [&] {
             // Under the default content mode the existing picture is stretched to the new size,
             // so drawRect is not called.
             view->setBounds({0, 0, 60, 60});
         },
         0},
        {"resized under redraw",
         [&] {
             // The mode stays set for the rest of the test, but the hidden-view step below does
             // not resize, so it does not depend on it.
             view->setContentMode(platform::ContentMode::Redraw);
             view->setBounds({0, 0, 80, 80});
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = view->drawCount;
        c.change();
        host->runUntilIdle();
        // Rendering a frame is counted as well, so a redraw put off until the picture is needed
        // would still show up in the difference.
        host->screenshot();
        EXPECT_EQ(view->drawCount - before, c.draws);
    }

    // A view shown first without a size draws once it gets one, even when stretched.
    auto late = std::make_shared<CountingView>();
    // No size means nothing to draw, but the first drawing must stay due. Otherwise the later
    // resize, which only stretches under the default mode, would never give the view a picture.
    window().addSubview(late);
    host->runUntilIdle();
    EXPECT_EQ(late->drawCount, 0);
    late->setFrame({0, 0, 30, 30});
    host->runUntilIdle();
    EXPECT_EQ(late->drawCount, 1);

    // A hidden view waits until it is shown.
    view->setHidden(true);
    view->setNeedsDisplay();
    host->runUntilIdle();
    // Read after the loop has run with the view hidden, so the final check sees just the one draw
    // that showing it brings.
    const int hiddenDraws = view->drawCount;
    view->setHidden(false);
    host->runUntilIdle();
    EXPECT_EQ(view->drawCount, hiddenDraws + 1);
}

TEST_F(ViewTest, PlainViewKeepsNoPictureAndShowsItsBackground) {
    auto plain = std::make_shared<View>(Rect{10, 10, 20, 20});
    plain->setBackgroundColor(platform::Color::blueColor());
    window().addSubview(plain);
    auto shot = host->screenshot();
    // A background colour alone needs no picture, so the layer holds none, even right after being
    // rendered.
    EXPECT_EQ(plain->layer().backingImage(), nullptr);
    // Scale 2: the view's centre is pixel (40, 40).
    EXPECT_EQ(shot->pixelColor(40, 40), platform::Color::blueColor());
    // Pixel (70, 70) is point (35, 35), outside the view, which ends at 30; the black there is the
    // window's.
    EXPECT_EQ(shot->pixelColor(70, 70), platform::Color::blackColor());
}

TEST_F(ViewTest, LayerContentsReplaceTheViewsDrawingButNotItsSubviews) {
    // Draws itself red, so any red left in the screenshot would mean its own drawing was used.
    auto alert = std::make_shared<CountingView>(Rect{0, 0, 40, 40}, platform::Color::redColor());
    auto child = std::make_shared<View>(Rect{0, 0, 10, 10});
    child->setBackgroundColor(platform::Color::greenColor());
    alert->addSubview(child);
    window().addSubview(alert);
    // Made at the screenshot's scale of 2, so its pixels match the output one to one.
    auto picture = platform::GraphicsContext::makeBitmap({40, 40}, 2);
    picture->setFillColor(platform::Color::blueColor());
    picture->fillRect({0, 0, 40, 40});
    alert->layer().setContents(picture->makeImage());
    auto shot = host->screenshot();
    // Point (30, 30), outside the child: the picture shows instead of red. The next probe, point
    // (5, 5), lies in the child, which is still drawn on top.
    EXPECT_EQ(shot->pixelColor(60, 60), platform::Color::blueColor());
    EXPECT_EQ(shot->pixelColor(10, 10), platform::Color::greenColor());
}

TEST_F(ViewTest, PatternBackgroundTilesItsPicture) {
    // An 8 × 2-point picture, green on the left half and blue on the right, tiled from the view's
    // origin (probed away from the edges, where the tiles blend).
    auto tile = platform::GraphicsContext::makeBitmap({8, 2}, 1);
    tile->setFillColor(platform::Color::greenColor());
    tile->fillRect({0, 0, 4, 2});
    tile->setFillColor(platform::Color::blueColor());
    tile->fillRect({4, 0, 4, 2});
    auto tiled = std::make_shared<View>(Rect{0, 0, 20, 20});
    tiled->setBackgroundColor(platform::Color::pattern(tile->makeImage()));
    window().addSubview(tiled);
    // Two pixels to a point: x 4 is point 2, in the green half; x 12 is point 6, in the blue half;
    // x 20 is point 10, which is 2 points into the second tile.
    auto shot = host->screenshot();
    EXPECT_EQ(shot->pixelColor(4, 2), platform::Color::greenColor());
    EXPECT_EQ(shot->pixelColor(12, 2), platform::Color::blueColor());
    EXPECT_EQ(shot->pixelColor(20, 30), platform::Color::greenColor()) << "the next tile";
}

TEST_F(ViewTest, ViewMethodsOffTheMainThreadAreReported) {
    // Comes first, so that the report the worker causes is collected as expected rather than
    // counted against the test.
    expectProgrammingErrors();
    auto view = std::make_shared<View>();
    std::thread worker([&] { view->setFrame({0, 0, 10, 10}); });
    // Joining before the list is read makes sure the report is in, and that both threads do not
    // touch the list at once.
    worker.join();
    ASSERT_FALSE(programmingErrors().empty());
    EXPECT_NE(programmingErrors().front().find("View::setFrame"), std::string::npos);
}

TEST_F(ViewTest, TouchesCarryIdentityLocationsAndTapCounts) {
    auto pad = std::make_shared<TouchRecordingView>(Rect{100, 100, 100, 100});
    window().addSubview(pad);
    // The returned touches stand for the same finger in the move and the lift, which is what the
    // identity check relies on.
    auto touches = host->touchesDown({{110, 120}});
    host->touchesMove(touches, {{130, 125}});
    host->touchesUp(touches);
    ASSERT_EQ(pad->phases(), (std::vector<std::string>{"began", "moved", "ended"}));
    // Locations are in the view's coordinates: (130, 125) in the window less the origin (100,
    // 100). The previous one is where the finger went down, (110, 120) less the same.
    EXPECT_EQ(pad->log[1].location, (Point{30, 25}));
    EXPECT_EQ(pad->log[1].previous, (Point{10, 20}));
    EXPECT_EQ(pad->log[0].identity, pad->log[2].identity);

    pad->log.clear();
    host->doubleTap(Point{150, 150});
    // Began and ended for each tap, so index 2 is the beginning of the second tap.
    ASSERT_EQ(pad->log.size(), 4u);
    EXPECT_EQ(pad->log[0].taps, 1);
    EXPECT_EQ(pad->log[2].taps, 2);

    // Taps far apart in time start counting again.
    pad->log.clear();
    // Moves the host's clock on, so that the tap at the same spot no longer counts as the third in
    // a row.
    host->advance(1);
    host->tap(Point{150, 150});
    EXPECT_EQ(pad->log[0].taps, 1);
}

TEST_F(ViewTest, MultipleAndExclusiveTouchRules) {
    auto single = std::make_shared<TouchRecordingView>(Rect{0, 0, 100, 100});
    auto multi = std::make_shared<TouchRecordingView>(Rect{100, 0, 100, 100});
    auto exclusive = std::make_shared<TouchRecordingView>(Rect{200, 0, 100, 100});
    multi->setMultipleTouchEnabled(true);
    exclusive->setExclusiveTouch(true);
    for (auto& v : {single, multi, exclusive})
        window().addSubview(v);

    auto two = host->touchesDown({{10, 10}, {20, 20}});
    EXPECT_EQ(single->log.size(), 1u) << "a single-touch view hears only its first finger";
    // Both fingers are lifted, including the one the view never heard of, so that none is still
    // down for the next part.
    host->touchesUp(two);

    two = host->touchesDown({{110, 10}, {120, 20}});
    EXPECT_EQ(multi->log.size(), 2u);
    host->touchesUp(two);

    single->log.clear();
    // Must stay down while the other finger lands: the rule holds only as long as the exclusive
    // view is tracking.
    auto held = host->touchesDown({{210, 10}});
    auto other = host->touchesDown({{10, 10}});
    EXPECT_TRUE(single->log.empty()) << "no other view gets a finger while an exclusive one tracks";
    host->touchesUp(other);
    host->touchesUp(held);
}

TEST_F(ViewTest, IgnoringInteractionEventsDropsNewTouchesUntilTheLastEnd) {
    auto pad = std::make_shared<TouchRecordingView>(Rect{0, 0, 100, 100});
    window().addSubview(pad);
    // Begins are counted. After two of them and one end, touches are still dropped, and only the
    // second end lets them through.
    Window::beginIgnoringInteractionEvents();
    Window::beginIgnoringInteractionEvents();
    host->tap(Point{10, 10});
    Window::endIgnoringInteractionEvents();
    host->tap(Point{10, 10});
    EXPECT_TRUE(pad->log.empty());
    Window::endIgnoringInteractionEvents();
    // The count must not go below zero, or a later begin would fail to stop touches. It is kept
    // per class, not per window, so it has to be back at zero when the test ends.
    Window::endIgnoringInteractionEvents(); // an extra end is harmless
    EXPECT_FALSE(Window::isIgnoringInteractionEvents());
    host->tap(Point{10, 10});
    EXPECT_EQ(pad->phases(), (std::vector<std::string>{"began", "ended"}));
}

class Owner : public platform::Responder {
public:
    // Takes the touch and passes nothing on. The other phases are left to the base class.
    void touchesBegan(const platform::TouchSet&, const platform::Event&) override { ++began; }
    int began = 0;
};

TEST_F(ViewTest, UnhandledTouchesGoToTheOwnerBeforeTheSuperview) {
    auto outer = std::make_shared<TouchRecordingView>(Rect{0, 0, 200, 200});
    auto inner = std::make_shared<View>(Rect{0, 0, 100, 100});
    outer->addSubview(inner);
    window().addSubview(outer);
    host->tap(Point{10, 10});
    // First without an owner: the plain inner view handles nothing, so the touches climb to its
    // superview.
    EXPECT_EQ(outer->phases(), (std::vector<std::string>{"began", "ended"}));

    auto owner = std::make_shared<Owner>();
    inner->setOwningResponder(owner);
    outer->log.clear();
    host->tap(Point{10, 10});
    EXPECT_EQ(owner->began, 1);
    // The owner has nowhere to pass the rest on to.
    EXPECT_TRUE(outer->log.empty());
}

} // namespace

namespace {

// Changes a label-like neighbour while it draws, as a chart tells its delegate the selection.
class NotifyingView : public ledrix::test::CountingView {
public:
    using CountingView::CountingView;
    // The base class counts the draw, and the neighbour is marked while drawing is still under
    // way. It is null until a test sets it.
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override {
        CountingView::drawRect(context, rect);
        if (neighbour)
            neighbour->setNeedsLayout();
    }
    std::shared_ptr<platform::View> neighbour;
};

TEST_F(ViewTest, MarksMadeWhileDrawingAreHandledNextTurn) {
    auto chart = std::make_shared<NotifyingView>(Rect{0, 0, 50, 50});
    auto legend = std::make_shared<CountingView>(Rect{0, 60, 50, 20});
    window().addSubview(chart);
    window().addSubview(legend);
    host->runUntilIdle();
    // Set only after the first display has settled, so that the chart's first draw does not mark
    // the legend.
    chart->neighbour = legend;
    const int layouts = legend->layoutCount;
    chart->setNeedsDisplay();
    host->runUntilIdle();
    // The mark arrives when layout for that turn is already done. It must neither be lost nor
    // repeated: one more layout, in a turn the loop still runs before going idle.
    EXPECT_EQ(legend->layoutCount, layouts + 1);
}

// A view that accepts the focus, with a switch to refuse giving it up.
class Field : public platform::View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    bool canResignFirstResponder() const override { return allowResign; }
    bool allowResign = true;
};

TEST_F(ViewTest, FirstResponderPassesBetweenFieldsAndEndsWithEditing) {
    auto form = std::make_shared<View>(Rect{0, 0, 320, 200});
    auto name = std::make_shared<Field>(Rect{0, 0, 100, 30});
    auto amount = std::make_shared<Field>(Rect{0, 40, 100, 30});
    auto plain = std::make_shared<View>(Rect{0, 80, 100, 30});
    form->addSubview(name);
    form->addSubview(amount);
    form->addSubview(plain);

    EXPECT_FALSE(name->becomeFirstResponder()) << "outside a window nothing takes the keys";
    window().addSubview(form);
    // In the window like the fields, but a plain view does not accept the focus unless it
    // overrides canBecomeFirstResponder.
    EXPECT_FALSE(plain->becomeFirstResponder());
    EXPECT_TRUE(name->becomeFirstResponder());
    // The current holder is asked to resign first and agrees here; with `allowResign` off, the
    // same move fails below and the focus stays where it was.
    EXPECT_TRUE(amount->becomeFirstResponder());
    EXPECT_FALSE(name->isFirstResponder());
    EXPECT_TRUE(amount->isFirstResponder());

    amount->allowResign = false;
    EXPECT_FALSE(name->becomeFirstResponder());
    EXPECT_FALSE(form->endEditing(false));
    // Force takes the focus without regard to the refusal. Calling it on the form works because
    // the focused field is inside it.
    EXPECT_TRUE(form->endEditing(true));
    EXPECT_EQ(window().firstResponder(), nullptr);

    amount->allowResign = true;
    name->becomeFirstResponder();
    // The field itself is not removed, only the form around it. The window must still let go of
    // it, or keys would go to a view that is no longer in the window.
    form->removeFromSuperview();
    EXPECT_EQ(window().firstResponder(), nullptr);
}

} // namespace
