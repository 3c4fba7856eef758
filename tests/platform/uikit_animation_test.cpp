// Animations on the virtual clock: values at mid-time, one drawing for a whole move and fade,
// completions that always arrive later through the main queue, layer animation groups, and the
// two-dimensional transitions.
#include "uikit_fixture.h"

#include "platform/graphics/image.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/layer.h"

#include <gtest/gtest.h>

namespace {

using ledrix::test::CountingView;
using ledrix::test::ViewTest;
using namespace platform;

// Clock times are seconds since 1970 in doubles, good to about a ten-millionth of a second.
constexpr double kTimeTolerance = 1e-4;

// Adds nothing to ViewTest, but gives the curve and transition fixtures below a common base.
class AnimationTest : public ViewTest {};

TEST_F(AnimationTest, MoveAndFadeDrawTheViewOnceAndReachTheirEnd) {
    auto view = std::make_shared<CountingView>(Rect{0, 0, 50, 50});
    window().addSubview(view);
    // The first drawing has to happen before the animation starts; the count of 1 is then the mark
    // against which later drawings would show.
    host->runUntilIdle();
    ASSERT_EQ(view->drawCount, 1);

    bool done = false;
    View::animateWithDuration(
        0.3,
        [&] {
            view->setCenter({200, 300});
            view->setAlpha(0.2);
        },
        [&](bool finished) { done = finished; });
    // Frames composed every 1/60 s reuse the picture.
    for (int frame = 0; frame < 20; ++frame) {
        // Twenty steps of 1/60 s make about 0.333 s, so the frames run past the end of the 0.3 s
        // animation.
        host->advance(1.0 / 60);
        host->screenshot();
    }
    host->advance(0.1);
    EXPECT_TRUE(done);
    EXPECT_EQ(view->drawCount, 1);
    EXPECT_EQ(view->layer().presentation().position, (Point{200, 300}));
    EXPECT_DOUBLE_EQ(view->layer().presentation().opacity, 0.2);
}

struct CurveCase {
    const char* name;
    unsigned option;
    double atHalfTime; // share of the way covered at half the duration
};

// Each CurveCase becomes a test of its own, named after its curve by the generator passed to the
// suite.
class AnimationCurves : public AnimationTest, public ::testing::WithParamInterface<CurveCase> {};

TEST_P(AnimationCurves, ValuesAtMidTimeFollowTheCurve) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    window().addSubview(view);
    view->setCenter({0, 0});
    // The first two numbers are the duration, 1 s, and the delay, 0 s, so advancing by 0.5 is
    // exactly half-way.
    View::animateWithDuration(1, 0, GetParam().option, [&] { view->setCenter({100, 0}); });
    // The model value is the new one at once; what is shown moves.
    EXPECT_EQ(view->center(), (Point{100, 0}));
    EXPECT_EQ(view->layer().presentation().position.x, 0);
    host->advance(0.5);
    // For EaseIn this expects 100 * 0.3153 = 31.53, give or take half a point. EaseOut mirrors it,
    // so the two shares add up to 1, and the symmetric EaseInOut passes through the middle like
    // Linear.
    EXPECT_NEAR(view->layer().presentation().position.x, 100 * GetParam().atHalfTime, 0.5);
    host->advance(0.5);
    EXPECT_EQ(view->layer().presentation().position.x, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, AnimationCurves,
    ::testing::Values(CurveCase{"Linear", ViewAnimationOptionCurveLinear, 0.5},
                    CurveCase{"EaseInOut", ViewAnimationOptionCurveEaseInOut, 0.5},
                    // Cubic Béziers (0.42, 0, 1, 1) and (0, 0, 0.58, 1) at x = 0.5.
                    CurveCase{"EaseIn", ViewAnimationOptionCurveEaseIn, 0.3153},
                    CurveCase{"EaseOut", ViewAnimationOptionCurveEaseOut, 0.6847}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimationTest, CompletionsArriveLaterThroughTheMainQueue) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    window().addSubview(view);
    std::vector<std::string> told;
    // Makes a completion that notes its name and how it ended. The name is captured by value
    // because the returned lambda outlives this call; the vector is captured by reference and must
    // outlive the animations.
    auto tell = [&](const char* name) {
        return [&told, name](bool finished) {
            told.push_back(std::string(name) + (finished ? " finished" : " cut short"));
        };
    };

    // With no property changed there is nothing to wait for, so this one finishes at once in spite
    // of its 0.2 s.
    View::animateWithDuration(
        0.2, [] {}, tell("empty"));
    View::animateWithDuration(
        0, [&] { view->setAlpha(0.5); }, tell("instant"));
    View::animateWithDuration(
        0.2, [&] { view->setAlpha(0.1); }, tell("fade"));
    EXPECT_TRUE(told.empty()) << "never inside the call that starts an animation";
    // Running until idle delivers what is queued but does not play out the 0.2 s fade, so only the
    // first two names appear, in the order they were started.
    host->runUntilIdle();
    EXPECT_EQ(told, (std::vector<std::string>{"empty finished", "instant finished"}));

    // A new animation of the same property cuts the running one short.
    View::animateWithDuration(
        0.2, [&] { view->setAlpha(1); }, tell("back"));
    host->runUntilIdle();
    // The interrupted animation is told at once, while its replacement still needs its own 0.2 s
    // to finish.
    EXPECT_EQ(told.back(), "fade cut short");
    host->advance(0.2);
    EXPECT_EQ(told.back(), "back finished");
}

TEST_F(AnimationTest, AViewThatGoesAwayCutsItsAnimationShort) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    window().addSubview(view);
    // The optional keeps "not told yet" apart from "told false": an empty one would not equal
    // false in the check below.
    std::optional<bool> result;
    View::animateWithDuration(
        1, [&] { view->setAlpha(0); }, [&](bool finished) { result = finished; });
    view->removeFromSuperview();
    // Drops the test's own reference as well, so the completion has to arrive without the test
    // keeping the view alive.
    view.reset();
    host->runUntilIdle();
    EXPECT_EQ(result, false);
}

// Packs the three arguments of a stop into one string, such as "slide:finished:context", so a test
// can compare them together. Of the context it notes only whether the pointer was set.
class StopRecorder : public ViewAnimationDelegate {
public:
    void animationDidStop(const std::string& id, bool finished, void* context) override {
        stops.push_back(id + (finished ? ":finished" : ":cut") + (context ? ":context" : ""));
    }
    std::vector<std::string> stops;
};

TEST_F(AnimationTest, BeginCommitWithDelayHoldsTheOldValueAndTellsTheDelegate) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    window().addSubview(view);
    auto delegate = std::make_shared<StopRecorder>();
    int context = 0;
    // The duration, delay, curve and delegate are set inside the block before the frame changes,
    // so that they govern that change.
    View::beginAnimations("slide", &context);
    View::setAnimationDuration(0.4);
    View::setAnimationDelay(0.1);
    View::setAnimationCurve(ViewAnimationCurve::Linear);
    View::setAnimationDelegate(delegate);
    view->setFrame({100, 0, 10, 10});
    View::commitAnimations();

    host->advance(0.05);
    // The position is the centre of the layer: a frame at x 0 with a width of 10 gives 5, and the
    // new frame at x 100 gives 105.
    EXPECT_EQ(view->layer().presentation().position.x, 5) << "still waiting for its delay";
    host->advance(0.25); // 0.2 s into the 0.4 s move
    // 0.3 s have passed, of which 0.1 s was delay, so half of the 100 point move is done: 5 + 50 =
    // 55.
    EXPECT_NEAR(view->layer().presentation().position.x, 55, 1e-3);
    EXPECT_TRUE(delegate->stops.empty());
    // This brings the clock to 0.5 s, the delay plus the duration, which is when the delegate is
    // told.
    host->advance(0.2);
    EXPECT_EQ(delegate->stops, std::vector<std::string>{"slide:finished:context"});
}

// Keeps one entry per call, so a stop told twice would show as a longer list.
class LayerStopRecorder : public AnimationDelegate {
public:
    void animationDidStop(const Animation&, bool finished) override { stops.push_back(finished); }
    std::vector<bool> stops;
};

TEST_F(AnimationTest, LayerGroupsPlayKeyFramesAndMayHoldTheirEnd) {
    auto balloon = std::make_shared<View>(Rect{0, 0, 100, 100});
    window().addSubview(balloon);

    auto grow = std::make_shared<KeyframeAnimation>("transform.scale");
    // Without key times the three values are spread evenly, at 0, 0.5 and 1 of the duration.
    grow->values = {0.1, 1.2, 1.0};
    auto fade = std::make_shared<KeyframeAnimation>("opacity");
    fade->values = {0.0, 1.0};
    // The fade reaches full opacity half-way through and keeps it for the rest of the time.
    fade->keyTimes = {0, 0.5};
    auto slide =
        std::make_shared<BasicAnimation>("transform.translation", Size{40, 20}, Size{0, 0});
    auto group = std::make_shared<AnimationGroup>();
    group->animations = {grow, fade, slide};
    for (auto& child : group->animations)
        child->duration = 0.2;
    group->duration = 0.2;
    // Both settings are needed to hold the end: the animation stays on the layer after finishing,
    // and the fill mode keeps its last values in what is shown.
    group->removedOnCompletion = false;
    group->fillMode = FillMode::Forwards;
    auto delegate = std::make_shared<LayerStopRecorder>();
    group->delegate = delegate;
    balloon->layer().addAnimation(group, "popup");

    host->advance(0.05); // a quarter of the way
    LayerProperties shown = balloon->layer().presentation();
    // At a quarter of the time the fade is half-way to its key time of 0.5, so the opacity is 0.5.
    // The scale is half-way from 0.1 to 1.2, which is 0.65, and the translation has covered a
    // quarter of the way from 40 to 0, which leaves 30.
    EXPECT_NEAR(shown.opacity, 0.5, kTimeTolerance);
    EXPECT_NEAR(shown.transform.a, 0.1 + (1.2 - 0.1) * 0.5, kTimeTolerance);
    EXPECT_NEAR(shown.transform.tx, 30, kTimeTolerance);

    host->advance(0.05); // half way: the middle key frame
    shown = balloon->layer().presentation();
    EXPECT_NEAR(shown.transform.a, 1.2, kTimeTolerance);
    EXPECT_NEAR(shown.opacity, 1, kTimeTolerance);

    host->advance(0.2);
    EXPECT_EQ(delegate->stops, std::vector<bool>{true});
    // Held at its end until removed; the model itself never changed.
    shown = balloon->layer().presentation();
    EXPECT_NEAR(shown.transform.a, 1.0, kTimeTolerance);
    EXPECT_TRUE(balloon->layer().transform().isIdentity());
    // The group has already reported its end, so removing it now must not add a second stop.
    balloon->layer().removeAnimationForKey("popup");
    host->runUntilIdle();
    EXPECT_EQ(delegate->stops, std::vector<bool>{true}) << "a stop is told once";
}

TEST_F(AnimationTest, HostFinishesBegunAnimationsOnRequest) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    window().addSubview(view);
    std::optional<bool> result;
    View::animateWithDuration(
        5,
        [&] {
            view->setCenter({300, 300});
        },
        [&](bool finished) { result = finished; });
    host->advance(1);
    // Passes only while the optional is empty, that is, while the completion has not been called
    // at all.
    EXPECT_FALSE(result);
    host->finishAnimations();
    // The result is there right after finishAnimations, without running the host again.
    EXPECT_EQ(result, true);
    EXPECT_EQ(view->layer().presentation().position, (Point{300, 300}));
    // The count is static and not tied to this view's layer, so zero means that nothing is left
    // running anywhere.
    EXPECT_EQ(Layer::runningAnimationCount(), 0u);
}

TEST_F(AnimationTest, SublayersShowPartOfTheirPictureAboveTheViewsContent) {
    // A level bar: a white picture 100 points wide, of which the left 30 % shows unscaled.
    auto meter = std::make_shared<View>(Rect{0, 0, 200, 50});
    meter->setBackgroundColor(Color::redColor());
    window().addSubview(meter);
    std::vector<std::uint8_t> opaque(100 * 10, 255);
    auto bar = Layer::make();
    bar->setContents(Image::imageWithAlphaBytes(100, 10, opaque));
    // With the anchor in the middle of the left edge, the bar's position is (10, 25), and a change
    // of width moves only its right edge.
    bar->setAnchorPoint({0, 0.5});
    bar->setFrame({10, 20, 0, 10});
    bar->setBackgroundColor(Color::blueColor());
    meter->layer().addSublayer(bar);
    // The width grows from 0 to 30 points, still starting at x 10. With a centred anchor half of
    // the growth would go to the left.
    bar->setBounds({0, 0, 30, 10});
    // The rectangle is given in fractions of the picture: 0.3 of its 100 columns is 30, which fits
    // the 30 points of width without scaling.
    bar->setContentsRect({0, 0, 0.3, 1});
    EXPECT_EQ(bar->frame(), (Rect{10, 20, 30, 10})) << "the anchor on the left keeps the bar there";
    EXPECT_TRUE(bar->animationKeys().empty()) << "no implicit animations";

    auto shot = host->screenshot();
    // The alpha picture paints black (the context's default fill) over the blue background.
    EXPECT_EQ(shot->pixelColor(2 * 25, 2 * 25), Color::blackColor());
    // Point (45, 25) is just right of the bar, where the meter's own background shows.
    EXPECT_EQ(shot->pixelColor(2 * 45, 2 * 25), Color::redColor());
}

// A container showing red, whose transition brings in a blue child over it.
class TransitionTest : public AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        container = std::make_shared<View>(Rect{0, 0, 100, 100});
        container->setBackgroundColor(Color::redColor());
        window().addSubview(container);
        // Settles the red container on its own first. The blue cover is only created here; each
        // test adds it within its transition.
        host->runUntilIdle();
        cover = std::make_shared<View>(Rect{0, 0, 100, 100});
        cover->setBackgroundColor(Color::blueColor());
    }
    // The colour at point (x, y) of the screen.
    Color at(double x, double y) {
        // Takes a new screenshot on each call, so the colour belongs to the current clock time.
        // Points are doubled to get pixels.
        auto shot = host->screenshot();
        return shot->pixelColor(int(x * 2), int(y * 2));
    }

    std::shared_ptr<View> container;
    std::shared_ptr<View> cover;
};

TEST_F(TransitionTest, FlipSqueezesTheOldLookThenWidensTheNew) {
    bool done = false;
    View::transitionWithView(
        container, 1, ViewAnimationOptionTransitionFlipFromLeft | ViewAnimationOptionCurveLinear,
        [&] { container->addSubview(cover); }, [&](bool) { done = true; });
    host->advance(0.25); // the old look at half width, centred
    EXPECT_EQ(at(50, 50), Color::redColor());
    // At half width the look covers x 25 to 75, so x 10 falls outside it and shows what lies
    // behind.
    EXPECT_EQ(at(10, 50), Color::blackColor());
    // Three quarters of the way, the new look is as wide as the old one was at one quarter, so the
    // same two points serve again.
    host->advance(0.5); // the new look at half width
    EXPECT_EQ(at(50, 50), Color::blueColor());
    EXPECT_EQ(at(10, 50), Color::blackColor());
    EXPECT_FALSE(done);
    host->advance(0.25);
    EXPECT_TRUE(done);
    EXPECT_EQ(at(10, 50), Color::blueColor());
}

TEST_F(TransitionTest, CurlUpFoldsTheOldLookAwayUpward) {
    View::transitionWithView(container, 1,
                             ViewAnimationOptionTransitionCurlUp | ViewAnimationOptionCurveLinear,
                             [&] { container->addSubview(cover); });
    // With a linear curve the fold is in the middle of the 100 point page at half time, so y 20
    // lies above it and y 90 below.
    host->advance(0.5);
    EXPECT_EQ(at(50, 20), Color::redColor()) << "the top half still shows the old page";
    EXPECT_EQ(at(50, 90), Color::blueColor()) << "below the fold the new page shows";
}

TEST_F(TransitionTest, ReplacingAViewCoversItFromBelow) {
    auto shown = std::make_shared<View>(Rect{0, 0, 100, 100});
    shown->setBackgroundColor(Color::greenColor());
    container->addSubview(shown);
    std::optional<bool> result;
    View::transitionFromView(shown, cover, 1,
                             ViewAnimationOptionTransitionCoverVertical |
                                 ViewAnimationOptionCurveLinear,
                             [&](bool finished) { result = finished; });
    // The views are exchanged during the call itself, before the clock moves; only what is shown
    // takes the second to change.
    EXPECT_EQ(cover->superview(), container);
    EXPECT_EQ(shown->superview(), nullptr);
    host->advance(0.5);
    // The cover's upper edge has risen to y 50 at half time, between the two points checked.
    EXPECT_EQ(at(50, 20), Color::greenColor()) << "the old look stays above the rising edge";
    EXPECT_EQ(at(50, 80), Color::blueColor());
    EXPECT_FALSE(result);
    host->advance(0.5);
    EXPECT_EQ(result, true);
    EXPECT_EQ(at(50, 20), Color::blueColor());
}

TEST_F(TransitionTest, BeginCommitTransitionReplacesAView) {
    View::beginAnimations("page");
    View::setAnimationDuration(1);
    View::setAnimationCurve(ViewAnimationCurve::Linear);
    // The transition names the container before the cover is added, so the change falls inside it.
    View::setAnimationTransition(ViewAnimationTransition::CurlDown, container, true);
    container->addSubview(cover);
    View::commitAnimations();
    host->advance(0.5);
    // The halves are the reverse of those in the curl up test: the new page comes down from the
    // top while the old one still shows below.
    EXPECT_EQ(at(50, 20), Color::blueColor()) << "the new page has unrolled over the top half";
    EXPECT_EQ(at(50, 90), Color::redColor());
}

} // namespace
