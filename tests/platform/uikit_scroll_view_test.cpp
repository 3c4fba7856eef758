// The scroll view: dragging with its delegate calls, gliding and bouncing on the clock, touches
// held back from or cancelled for the content, animated offsets, paging and pinch zoom.
#include "uikit_fixture.h"

#include "platform/uikit/button.h"
#include "platform/uikit/scroll_view.h"

#include <gtest/gtest.h>

namespace {

using ledrix::test::TouchRecordingView;
using ledrix::test::ViewTest;
using namespace platform;

// Turns delegate calls into a list of words that a test can compare whole. Scroll and zoom reports
// go through note(), since their number depends on how many steps a movement takes; the other
// calls are added directly, so a repeated one would show.
class RecordingDelegate : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView&) override { note("scroll"); }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("begin-drag"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        // The flag becomes part of the word, so a test sees whether a glide was announced when the
        // finger lifted.
        calls.push_back(decelerate ? "end-drag(glide)" : "end-drag");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("begin-glide"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("end-glide"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override {
        calls.push_back("end-animation");
    }
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomed; }
    void scrollViewDidZoom(ScrollView&) override { note("zoom"); }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override {
        // Cuts the text rather than rounding: 2.0 prints as "2.000000" and becomes "2.0", while
        // 2.96 would become "2.9".
        calls.push_back("end-zoom " + std::to_string(scale).substr(0, 3));
    }

    // Runs of the same call count once, so the log reads as the order of events.
    void note(const std::string& call) {
        // Only neighbours are merged. A drag followed by a glide still logs "scroll" twice,
        // because "end-drag(glide)" and "begin-glide" stand between the two runs.
        if (calls.empty() || calls.back() != call)
            calls.push_back(call);
    }
    std::vector<std::string> calls;
    // Null until a test sets it, as the pinch test does before its first pinch.
    std::shared_ptr<View> zoomed;
};

class ScrollViewTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
        // With 400 points visible of 2000, the largest offset at rest is 2000 - 400 = 1600.
        // Several tests below count on that limit.
        scroll->setContentSize({320, 2000});
        delegate = std::make_shared<RecordingDelegate>();
        scroll->setDelegate(delegate);
        window().addSubview(scroll);
        host->runUntilIdle();
    }
    double offsetY() const { return scroll->contentOffset().y; }

    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<RecordingDelegate> delegate;
};

// Ten moves of 20 points take the finger from 300 to 100. The offset ends at the full 200, so
// nothing is lost to the distance that first made the touch a drag.
TEST_F(ScrollViewTest, SlowDragMovesTheContentWithTheFinger) {
    auto finger = host->touchesDown({{160, 300}});
    for (double y = 280; y >= 100; y -= 20) {
        host->advance(0.1);
        host->touchesMove(finger, {{160, y}});
    }
    host->advance(0.5); // the finger rests before it lifts: no glide
    host->touchesUp(finger);
    EXPECT_EQ(offsetY(), 200);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"begin-drag", "scroll", "end-drag"}));
    EXPECT_TRUE(scroll->indicatorsVisible());
    host->advance(1);
    EXPECT_FALSE(scroll->indicatorsVisible()) << "the indicators fade once scrolling stops";
}

TEST_F(ScrollViewTest, IndicatorFlashesInsideItsInsetsInProportionToTheContent) {
    scroll->setScrollIndicatorInsets({10, 0, 30, 0});
    scroll->setContentOffset({0, 800}); // half way through 1600 points of scrolling
    scroll->flashScrollIndicators();
    ASSERT_TRUE(scroll->indicatorsVisible());
    // The frame is in content coordinates and moves with the offset, which is why 800 is part of
    // the expected y.
    const Rect bar = scroll->verticalIndicatorFrame();
    // The track is 400 − 10 − 30 − 2 × 2.5 points long; the bar is a fifth of it (400 / 2000).
    const double track = 400 - 40 - 5;
    // In numbers: the track is 355 points and the bar 355 / 5 = 71. Half of the remaining 284 is
    // 142, so the bar starts at 800 + 12.5 + 142 = 954.5.
    EXPECT_NEAR(bar.size.height, track / 5, 1e-9);
    EXPECT_NEAR(bar.origin.y, 800 + 10 + 2.5 + (track - track / 5) / 2, 1e-9);
    EXPECT_GT(bar.origin.x, 310);
    host->advance(1);
    EXPECT_FALSE(scroll->indicatorsVisible());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"scroll"}) << "flashing is no scrolling";
}

// The distance of a glide is not fixed here, only bounded: more than 100 points beyond the place
// where the finger lifted, and not past the end of the content at 1600.
TEST_F(ScrollViewTest, SwipeGlidesOnAndSlowsToAStop) {
    host->swipe({160, 350}, {160, 150});
    const double lifted = offsetY();
    EXPECT_TRUE(scroll->isDecelerating());
    host->advance(5);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(offsetY(), lifted + 100);
    EXPECT_LE(offsetY(), 1600);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"begin-drag", "scroll", "end-drag(glide)",
                                                         "begin-glide", "scroll", "end-glide"}));
}

TEST_F(ScrollViewTest, BouncesPastTheEdgeAndSpringsBack) {
    // The finger goes down 200 points from the top edge, where there is nothing more to scroll, so
    // the content follows by 100.
    host->drag({160, 100}, {160, 300}, 2.0, 20);
    EXPECT_EQ(offsetY(), -100) << "past the edge the content follows at half the finger's pace";
    // The way back to the edge counts as decelerating and ends with the same delegate call as a
    // glide.
    EXPECT_TRUE(scroll->isDecelerating());
    host->advance(1);
    EXPECT_EQ(offsetY(), 0);
    EXPECT_EQ(delegate->calls.back(), "end-glide");

    // The same pull with bouncing off leaves the content at the edge.
    scroll->setBounces(false);
    ASSERT_TRUE(host->drag(*scroll, {0, 200}, 2.0, 20));
    EXPECT_EQ(offsetY(), 0);
}

TEST_F(ScrollViewTest, ContentTouchesAreHeldBackForDragsAndCancelledWhenDragged) {
    // As large as the content, so a touch in the scroll view lands on it whatever the offset.
    auto pad = std::make_shared<TouchRecordingView>(Rect{0, 0, 320, 2000});
    scroll->addSubview(pad);

    host->tap(Point{100, 100});
    EXPECT_EQ(pad->phases(), (std::vector<std::string>{"began", "ended"}))
        << "a quick tap arrives whole";

    pad->log.clear();
    host->drag({100, 300}, {100, 100}, 0.1, 5);
    EXPECT_TRUE(pad->log.empty()) << "a drag that starts at once never reaches the content";

    // Held long enough, the touch reaches the content; a later drag takes it back.
    host->advance(5); // the drag's glide ends
    pad->log.clear();
    auto touches = host->touchesDown({{100, 300}});
    // Waiting exactly the delay is enough for the held touch to be handed on.
    host->advance(ScrollView::kContentTouchDelay);
    EXPECT_EQ(pad->phases(), std::vector<std::string>{"began"});
    // Five points are still too little for a drag, so the content gets "moved". The next move, 95
    // points further, starts the drag and the content gets "cancelled" in place of "ended".
    host->touchesMove(touches, {{100, 295}});
    host->touchesMove(touches, {{100, 200}});
    host->touchesUp(touches);
    EXPECT_EQ(pad->phases(), (std::vector<std::string>{"began", "moved", "cancelled"}));

    // Without the delay the content hears the touch at once.
    scroll->setDelaysContentTouches(false);
    // Undoes the scrolling of the drag above before the next touch.
    scroll->setContentOffset({0, 0});
    pad->log.clear();
    touches = host->touchesDown({{100, 300}});
    EXPECT_EQ(pad->phases(), std::vector<std::string>{"began"});
    host->touchesUp(touches);
}

// The button lies at y = 500 in the content; at offset 450 it is seen from 50 to 90 on screen. The
// finger at (60, 70) is therefore on its centre.
TEST_F(ScrollViewTest, ButtonInsideStillGetsItsTap) {
    auto button = std::make_shared<Button>(Rect{10, 500, 100, 40});
    int taps = 0;
    button->addAction([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    scroll->addSubview(button);
    scroll->setContentOffset({0, 450});
    ASSERT_TRUE(host->tap(*button));
    EXPECT_EQ(taps, 1);

    // Held down past the delay, a button keeps its finger: the drag does not scroll.
    auto finger = host->touchesDown({{60, 70}});
    host->advance(0.2);
    EXPECT_TRUE(button->isHighlighted());
    // Ends well below the button, so lifting there is not a touch-up inside and the count stays at
    // 1.
    host->touchesMove(finger, {{60, 200}});
    host->touchesUp(finger);
    EXPECT_EQ(offsetY(), 450);
    EXPECT_EQ(taps, 1);
}

TEST_F(ScrollViewTest, AnimatedOffsetsEndWithTheirDelegateCall) {
    scroll->setContentOffset({0, 300}, true);
    EXPECT_EQ(offsetY(), 0) << "an animated offset moves on the clock";
    // Checked part way and again after 0.35 seconds in all, by when the animation must be over.
    host->advance(0.15);
    EXPECT_GT(offsetY(), 0);
    EXPECT_LT(offsetY(), 300);
    host->advance(0.2);
    EXPECT_EQ(offsetY(), 300);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"scroll", "end-animation"}));

    // The cases run in order and start from the offset the previous one left, the first from 300.
    // "below" needs 900 + 100 - 400 = 600 to show the lower edge, "above" moves the top to 100,
    // and "past the end" would need 1690 but stops at 1600.
    struct Case {
        const char* name;
        Rect target;
        double offset;
    } cases[] = {
        {"already visible", {0, 350, 10, 10}, 300},
        {"below", {0, 900, 10, 100}, 600},
        {"above", {0, 100, 10, 10}, 100},
        {"past the end", {0, 1990, 10, 100}, 1600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->scrollRectToVisible(c.target, false);
        EXPECT_EQ(offsetY(), c.offset);
    }
}

// A page is the view's height of 400. The drag covers 150, less than half a page, so going to the
// nearest page would return to 0; a quick drag goes on to the next one instead.
TEST_F(ScrollViewTest, PagingSnapsToTheNextPage) {
    scroll->setPagingEnabled(true);
    host->drag({160, 300}, {160, 150}, 0.1, 5);
    host->advance(1);
    EXPECT_EQ(offsetY(), 400);
    EXPECT_EQ(delegate->calls.back(), "end-glide");
}

TEST_F(ScrollViewTest, PinchZoomsTheViewForZoomingWithinItsScales) {
    auto picture = std::make_shared<View>(Rect{0, 0, 320, 400});
    scroll->addSubview(picture);
    // The content starts out as large as the picture, so both grow by the same scale.
    scroll->setContentSize({320, 400});
    scroll->setMaximumZoomScale(3);
    delegate->zoomed = picture;

    // Fingers moving from 100 to 200 apart double the scale, and the content becomes 640 by 800.
    // The picture's point (160, 200) is now at (320, 400); keeping it under the fingers at (160,
    // 200) takes an offset of (160, 200).
    host->pinch({160, 200}, 100, 200);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(scroll->contentSize(), (Size{640, 800}));
    // The spot between the fingers stays under them.
    EXPECT_EQ(scroll->contentOffset(), (Point{160, 200}));
    EXPECT_EQ(delegate->calls.back(), "end-zoom 2.0");

    // Five times the current scale of 2 would be 10, so the limit of 3 is what decides.
    ASSERT_TRUE(host->pinch(*scroll, 100, 500));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3) << "never beyond the maximum scale";
}

} // namespace
