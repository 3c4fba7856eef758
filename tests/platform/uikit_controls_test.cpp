// Controls: control events from touches, weakly held targets, and the button, label, image view,
// switch, segmented control and activity indicator.
#include "uikit_fixture.h"

#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/segmented_control.h"
#include "platform/uikit/switch.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ledrix::test::ViewTest;
using namespace platform;

// Names the events a control sends, in order.
void recordEvents(Control& control, std::vector<std::string>& log) {
    // A separate action is registered for each of these events, so a log entry names exactly one
    // event. An event missing from this table would go unseen in the logs.
    const std::pair<unsigned, const char*> names[] = {
        {ControlEventTouchDown, "down"},          {ControlEventTouchDownRepeat, "repeat"},
        {ControlEventTouchDragInside, "drag-in"}, {ControlEventTouchDragOutside, "drag-out"},
        {ControlEventTouchUpInside, "up-inside"}, {ControlEventTouchUpOutside, "up-outside"},
        {ControlEventTouchCancel, "cancel"},      {ControlEventValueChanged, "changed"},
    };
    for (const auto& [event, name] : names) {
        // The action copies the name but refers to the log, so the log must outlive the last event
        // the control can send.
        control.addAction([&log, name = std::string(name)](Control&) { log.push_back(name); },
                          event);
    }
}

// Adds nothing to ViewTest but a suite name; each test gets a fresh host and window from its
// SetUp.
class ControlTest : public ViewTest {};

// Runs a table of gestures against a new button each time, all in one host and window. The button
// sits at the window's origin, so the points in the table are the same in window and button
// coordinates.
TEST_F(ControlTest, TouchesBecomeControlEvents) {
    // One gesture and the complete list of events it must produce, in order.
    struct Case {
        const char* name;
        std::function<void(HeadlessHost&)> gesture;
        bool enabled;
        std::vector<std::string> events;
    } cases[] = {
        {"tap",
         [](HeadlessHost& h) {
             h.tap(Point{50, 20});
         },
         true,
         {"down", "up-inside"}},
        {"drag out and lift",
         [](HeadlessHost& h) {
             // Two steps give two moves, both below the button's bottom edge at y 40, hence two
             // drag-outs; the lift at y 200 is then outside as well.
             h.drag({50, 20}, {50, 200}, 0.2, 2);
         },
         true,
         {"down", "drag-out", "drag-out", "up-outside"}},
        {"drag within",
         [](HeadlessHost& h) {
             // The single step ends at (60, 25), still within the 100 by 40 button, so the lift
             // counts as inside.
             h.drag({50, 20}, {60, 25}, 0.1, 1);
         },
         true,
         {"down", "drag-in", "up-inside"}},
        {"cancelled",
         [](HeadlessHost& h) {
             // The touch is cancelled through the window while it is still down, so no lift
             // follows and neither up event may appear.
             auto t = h.touchesDown({{50, 20}});
             h.window().touchesCancel(t);
         },
         true,
         {"down", "cancel"}},
        {"disabled",
         [](HeadlessHost& h) {
             // The same tap as in the first case, so the empty list can only come from the button
             // being disabled.
             h.tap(Point{50, 20});
         },
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = std::make_shared<Button>(Rect{0, 0, 100, 40});
        std::vector<std::string> log;
        recordEvents(*button, log);
        button->setEnabled(c.enabled);
        window().addSubview(button);
        c.gesture(*host);
        host->advance(1); // the next case is no second tap
        // Whole logs are compared, so an extra event, such as a repeat left over from the previous
        // case's tap, fails as surely as a missing one.
        EXPECT_EQ(log, c.events);
        // Lifting inside, lifting outside and cancelling must each end the highlight that the
        // touch began.
        EXPECT_FALSE(button->isHighlighted());
        // The window is shared by all cases; without this, old buttons would pile up at the same
        // place as the next one.
        button->removeFromSuperview();
    }
}

// A target with handlers of both shapes that addTarget is given here: one without arguments and
// one that receives the button.
class ControlsScreen {
public:
    void backButtonClick() { ++clicks; }
    void buttonClick(Button& sender) { lastTag = sender.tag(); }
    int clicks = 0;
    int lastTag = 0;
};

// Follows one target through its registrations: two handlers run on a tap, removal silences them,
// and a target that has died is passed over.
TEST_F(ControlTest, TargetsAreHeldWeaklyAndCanBeRemoved) {
    auto button = std::make_shared<Button>(Rect{0, 0, 100, 40});
    // Any tag but 0 will do, since lastTag starts at 0 and must be seen to change.
    button->setTag(5);
    window().addSubview(button);
    auto screen = std::make_shared<ControlsScreen>();
    // Both handlers are registered for the same target and event, and a single tap must run the
    // two of them.
    button->addTarget(screen, &ControlsScreen::backButtonClick, ControlEventTouchUpInside);
    button->addTarget(screen, &ControlsScreen::buttonClick, ControlEventTouchUpInside);
    host->tap(*button);
    EXPECT_EQ(screen->clicks, 1);
    EXPECT_EQ(screen->lastTag, 5);

    // Removal names the target and the event but no method, so one call covers every handler the
    // screen has for that event.
    button->removeTarget(screen.get(), ControlEventTouchUpInside);
    host->tap(*button);
    EXPECT_EQ(screen->clicks, 1);

    // Registered anew so that the last tap has a handler to look up; after the removal above it
    // would prove nothing.
    button->addTarget(screen, &ControlsScreen::backButtonClick, ControlEventTouchUpInside);
    // The test holds the sole strong reference apart from whatever the button might keep, so
    // expiry after the reset shows that the button keeps none.
    std::weak_ptr<ControlsScreen> gone = screen;
    screen.reset();
    EXPECT_TRUE(gone.expired()) << "the button does not keep its target alive";
    host->tap(*button); // must not reach the dead screen
}

// Checks first which title and colour a state yields, then the frames that the image and title get
// from the insets and alignment, and last what a touch changes.
TEST_F(ControlTest, ButtonFallsBackToNormalStateAndLaysOutImageAndTitle) {
    auto button = std::make_shared<Button>(Rect{0, 0, 200, 40});
    button->setTitle("Save", ControlStateNormal);
    button->setTitleColor(Color::blackColor(), ControlStateNormal);
    button->setTitleColor(Color::redColor(), ControlStateHighlighted);
    // States are bits that can be combined. Neither Highlighted nor the pair with Selected has a
    // title of its own, so both yield the Normal one; likewise Disabled yields black, as red was
    // set for Highlighted alone.
    EXPECT_EQ(button->titleForState(ControlStateHighlighted), "Save");
    EXPECT_EQ(button->titleForState(ControlStateHighlighted | ControlStateSelected), "Save");
    EXPECT_EQ(button->titleColorForState(ControlStateDisabled), Color::blackColor());

    // One alpha byte for each of the 20 by 10 pixels, all opaque.
    std::vector<std::uint8_t> alpha(20 * 10, 255);
    std::shared_ptr<const Image> icon = Image::imageWithAlphaBytes(20, 10, alpha);
    button->setImage(icon, ControlStateNormal);
    button->setContentEdgeInsets({0, 14, 0, 0});
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    window().addSubview(button);
    // Layout has to run before the frames below can be read.
    host->runUntilIdle();
    const Size title = sizeWithFont("Save", button->titleLabel()->font());
    // The left inset puts the image at x 14, and (40 - 10) / 2 centres it at y 15. The title
    // follows directly at 14 + 20 = 34, at its measured size.
    EXPECT_EQ(button->imageView()->frame(), (Rect{14, 15, 20, 10}));
    EXPECT_EQ(button->titleLabel()->frame().origin.x, 34);
    EXPECT_EQ(button->titleLabel()->frame().size, title);
    EXPECT_EQ(button->titleLabel()->text(), "Save");

    // An image inset moves the image without scaling it, here 14 points off the centre line.
    auto add = std::make_shared<Button>(Rect{0, 100, 60, 36});
    add->setImage(icon, ControlStateNormal);
    add->setImageEdgeInsets({0, 14, 0, 0});
    window().addSubview(add);
    host->runUntilIdle();
    // The inset leaves 60 - 14 = 46 points, in which the 20-point image is centred: 14 + 13 = 27
    // from the left. Vertically it is (36 - 10) / 2 = 13.
    EXPECT_EQ(add->imageView()->frame(), (Rect{14 + (46 - 20) / 2.0, 13, 20, 10}));

    // While the finger is down the highlighted colour shows, and a glowing button glows.
    button->setShowsTouchWhenHighlighted(true);
    // The touch is held, not tapped, so that the highlighted look can be examined before the lift.
    auto touches = host->touchesDown({{100, 20}});
    EXPECT_EQ(button->titleLabel()->textColor(), Color::redColor());
    EXPECT_EQ(button->subviews().size(), 3u) << "title, image and glow";
    host->touchesUp(touches);
    EXPECT_EQ(button->titleLabel()->textColor(), Color::blackColor());
    // The glow is a subview that lives as long as the highlight; the title and image remain.
    EXPECT_EQ(button->subviews().size(), 2u);
}

TEST_F(ControlTest, SystemGlyphsKeepTheirSizeInALargerFrame) {
    // A status button is given a 50-point square to be easy to hit: its circle stays the glyph's
    // own size, centred, and does not run to the frame's edges (where a cell would cut it).
    auto paper = std::make_shared<View>(Rect{0, 0, 100, 100});
    // On white paper the dark glyph can be found as the pixels with little red.
    paper->setBackgroundColor(Color::whiteColor());
    window().addSubview(paper);
    // Both frames have their centre at (50, 50), so the same centring checks serve for the larger
    // and the smaller one.
    for (const Rect frame : {Rect{25, 25, 50, 50}, Rect{40, 40, 20, 20}}) {
        auto info = Button::buttonWithType(ButtonType::InfoDark);
        info->setFrame(frame);
        paper->addSubview(info);
        auto shot = host->screenshot();
        info->removeFromSuperview();
        // The loops run over pixels, while the extents are kept in points by dividing by the
        // scale.
        const double scale = shot->scale();
        // The starting values are beyond any pixel, so the first dark one replaces all four; right
        // stays at -1 if nothing was drawn, which the ASSERT below catches.
        double left = 1e9, right = -1, top = 1e9, bottom = -1;
        for (int x = 0; x < static_cast<int>(100 * scale); ++x)
            for (int y = 0; y < static_cast<int>(100 * scale); ++y)
                if (shot->pixelColor(x, y).red < 0.5) {
                    // A pixel covers x to x + 1, so the far edge is taken from x + 1; otherwise
                    // the width would come out one pixel short.
                    left = std::min(left, x / scale), right = std::max(right, (x + 1) / scale);
                    top = std::min(top, y / scale), bottom = std::max(bottom, (y + 1) / scale);
                }
        ASSERT_GE(right, 0) << "the glyph is drawn in " << frame.size.width;
        // The glyph may be at most 22 points wide and no wider than its frame, with 4 points of
        // slack below: 18 to 22 in the 50-point frame, 16 to 20 in the 20-point one.
        EXPECT_LE(right - left, std::min(frame.size.width, 22.0)) << frame.size.width;
        EXPECT_GE(right - left, std::min(frame.size.width, 22.0) - 4) << frame.size.width;
        EXPECT_NEAR((left + right) / 2, 50, 1) << frame.size.width;
        EXPECT_NEAR((top + bottom) / 2, 50, 1) << frame.size.width;
    }
}

// Takes one label through three ways of measuring, unlimited, wrapped and shrunk, and then draws
// the shrunk one.
TEST_F(ControlTest, LabelMeasuresAsItDrawsAndShrinksToFit) {
    auto label = std::make_shared<Label>(Rect{0, 0, 60, 30});
    label->setText("A rather long category name");
    label->setFont(Font::boldSystemFontOfSize(17));
    // An empty size sets no limit, so the answer is the full one-line size, although the label
    // itself is just 60 points wide.
    EXPECT_EQ(label->sizeThatFits({}), sizeWithFont(label->text(), label->font()));

    // Zero lines means as many as are needed. The text must then stay within 60 points and grow
    // taller than one line.
    label->setNumberOfLines(0);
    const Size wrapped = label->sizeThatFits({60, 0});
    EXPECT_LE(wrapped.width, 60);
    EXPECT_GT(wrapped.height, label->font().lineHeight());

    label->setNumberOfLines(1);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(8);
    // Back on one line, the text can fit 60 points only in a smaller font, which shows in a
    // rectangle lower than the full-size line.
    const Rect used = label->textRectForBounds(label->bounds(), 1);
    EXPECT_LE(used.size.width, 60);
    EXPECT_LT(used.size.height, sizeWithFont(label->text(), label->font()).height);

    label->setBackgroundColor(Color::clearColor());
    label->setTextColor(Color::whiteColor());
    window().addSubview(label);
    auto shot = host->screenshot();
    // The loops cover the label's 60 by 30 points at two pixels to the point; adding the
    // comparison counts the bright pixels.
    int lit = 0;
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 60; ++y)
            lit += shot->pixelColor(x, y).red > 0.5;
    EXPECT_GT(lit, 50) << "the text is drawn";
}

// A shrunk line is placed as the full-size line would be: on that line's baseline (as labels
// are by default) or about its centre, never lower by the height it lost.
TEST_F(ControlTest, AShrunkLabelKeepsTheFullSizeLinesBaselineOrCentre) {
    // The top and bottom rows of ink in a band of the screen, in points.
    auto inkRows = [](const Image& shot, double fromY, double toY) {
        // Rows are counted in pixels, two to the point, and 400 columns span the 200-point labels.
        // The starting values give way to the first bright row.
        int top = 100000, bottom = -1;
        for (int y = static_cast<int>(fromY * 2); y < toY * 2; ++y)
            for (int x = 0; x < 400; ++x)
                if (shot.pixelColor(x, y).red > 0.5) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        // The lower edge of the last row is bottom + 1, so rows 10 to 29 give 5 and 15 points.
        return std::pair{top / 2.0, (bottom + 1) / 2.0};
    };
    for (const auto adjustment :
         {BaselineAdjustment::AlignBaselines, BaselineAdjustment::AlignCenters}) {
        SCOPED_TRACE(adjustment == BaselineAdjustment::AlignCenters ? "centres" : "baselines");
        std::vector<std::shared_ptr<Label>> labels;
        // Capital H has a flat top and foot and nothing below the baseline, so the lowest ink
        // marks the baseline. Four of them fit in 200 points at size 20; thirty-two do not and
        // must shrink.
        for (const char* text : {"HHHH", "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH"}) {
            // The second label is the same box 50 points lower, which is why 50 is taken off its
            // ink rows before they are compared.
            auto label = std::make_shared<Label>(Rect{0, labels.empty() ? 0.0 : 50.0, 200, 40});
            label->setText(text);
            label->setFont(Font::boldSystemFontOfSize(20));
            label->setTextColor(Color::whiteColor());
            label->setBackgroundColor(Color::clearColor());
            label->setAdjustsFontSizeToFitWidth(true);
            label->setMinimumFontSize(8);
            label->setBaselineAdjustment(adjustment);
            window().addSubview(label);
            labels.push_back(label);
        }
        auto shot = host->screenshot();
        const auto [fullTop, fullBottom] = inkRows(*shot, 0, 40);
        const auto [shrunkTop, shrunkBottom] = inkRows(*shot, 50, 90);
        // Unless the second line is clearly smaller, comparing the positions would say nothing
        // about shrinking, so the test stops here.
        ASSERT_LT(shrunkBottom - shrunkTop, fullBottom - fullTop - 4) << "the second one shrank";
        // Aligned baselines are compared by the foot of the ink, aligned centres by the middle
        // between its top and foot.
        if (adjustment == BaselineAdjustment::AlignBaselines)
            EXPECT_NEAR(shrunkBottom - 50, fullBottom, 1);
        else
            EXPECT_NEAR((shrunkTop + shrunkBottom) / 2 - 50, (fullTop + fullBottom) / 2, 1.5);
        // The next round puts its labels in the same places, and leftovers would add their ink to
        // its screenshot.
        for (const auto& label : labels)
            label->removeFromSuperview();
    }
}

// A label tells whether it shows all of its text: one line by its width (after shrinking as far
// as it may), wrapped lines by its height and, in the modes that keep words whole, by its widest
// word.
TEST_F(ControlTest, LabelTellsWhenItsTextIsCut) {
    // A label's settings and whether its text is then cut; zero lines sets no limit on their
    // number.
    struct Case {
        const char* name;
        const char* text;
        Rect frame;
        int lines;
        LineBreakMode mode;
        double minimumFontSize; // 0: no shrinking
        bool truncated;
    };
    const auto tail = LineBreakMode::TailTruncation;
    const auto wrap = LineBreakMode::WordWrap;
    // Named strings, because the table keeps bare pointers to their characters and they must live
    // as long as it does.
    const std::string both = "Assets and liabilities", transfer = "Checking -> Visa card";
    // Neighbouring rows differ in what decides the result. The date cannot fit 40 points on one
    // line: word wrap breaks it and loses nothing, while tail truncation keeps the word whole and
    // has to shorten it.
    const Case cases[] = {
        {"a short line", "Food", {0, 0, 100, 20}, 1, tail, 0, false},
        {"a long line", both.c_str(), {0, 0, 100, 20}, 1, tail, 0, true},
        {"a line that fits once shrunk", both.c_str(), {0, 0, 120, 20}, 1, tail, 12, false},
        {"wrapped lines that fit", transfer.c_str(), {0, 0, 72, 60}, 0, wrap, 0, false},
        {"more lines than the height", transfer.c_str(), {0, 0, 72, 20}, 0, wrap, 0, true},
        {"a long word broken over lines", "12/31/2026", {0, 0, 40, 60}, 1000, wrap, 0, false},
        {"a long word shortened whole", "12/31/2026", {0, 0, 40, 60}, 1000, tail, 0, true},
        {"nothing to show", "", {0, 0, 10, 10}, 1, tail, 0, false},
    };
    for (const auto& c : cases) {
        auto label = std::make_shared<Label>(c.frame);
        label->setFont(Font::systemFontOfSize(14));
        label->setText(c.text);
        label->setNumberOfLines(c.lines);
        label->setLineBreakMode(c.mode);
        // A minimum of 0 turns shrinking off altogether, so the other cases are judged at the full
        // 14 points.
        label->setAdjustsFontSizeToFitWidth(c.minimumFontSize > 0);
        label->setMinimumFontSize(c.minimumFontSize);
        EXPECT_EQ(label->isTruncated(), c.truncated) << c.name;
        // The view description must agree with isTruncated; counting also shows that the state is
        // listed once and not repeated.
        ViewDescription description;
        label->describe(description);
        EXPECT_EQ(std::ranges::count(description.states, std::string("truncated")),
                  c.truncated ? 1 : 0)
            << c.name;
    }
}

// An alignment with the place where its text must begin; the name becomes part of the test's name.
struct AlignmentCase {
    const char* name;
    TextAlignment alignment;
    double expectedLeft; // of the ink, as a share of the room left beside the text
};

// ViewTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second fixture base.
class LabelAlignment : public ViewTest, public ::testing::WithParamInterface<AlignmentCase> {};

TEST_P(LabelAlignment, PlacesOneLineByItsAlignmentAndCentresItVertically) {
    auto label = std::make_shared<Label>(Rect{0, 0, 200, 40});
    label->setText("Budget");
    label->setFont(Font::boldSystemFontOfSize(17));
    label->setTextColor(Color::whiteColor());
    label->setBackgroundColor(Color::clearColor());
    label->setTextAlignment(GetParam().alignment);
    window().addSubview(label);
    auto shot = host->screenshot();
    int left = 1000, right = -1, top = 1000, bottom = -1;
    // Scans the label's 200 by 40 points at two pixels to the point for the outermost bright
    // pixels on all four sides.
    for (int x = 0; x < 400; ++x) {
        for (int y = 0; y < 80; ++y) {
            if (shot->pixelColor(x, y).red > 0.5) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // The room beside the text is 200 less this width. Were the text 60 points wide, 140 would
    // remain and the ink would start near 0, 70 or 140.
    const double width = sizeWithFont("Budget", label->font()).width;
    // Glyphs sit a little inside their advance: allow two points.
    EXPECT_NEAR(left / 2.0, (200 - width) * GetParam().expectedLeft, 2);
    // Dividing by 4 takes the mean of the two rows and turns pixels into points: rows 28 and 51
    // give 19.75, close to the label's middle at 20.
    EXPECT_NEAR((top + bottom) / 4.0, 20, 3);
    EXPECT_LE(right / 2.0, 200);
}

INSTANTIATE_TEST_SUITE_P(Alignments, LabelAlignment,
                         ::testing::Values(AlignmentCase{"Left", TextAlignment::Left, 0},
                                           AlignmentCase{"Center", TextAlignment::Center, 0.5},
                                           AlignmentCase{"Right", TextAlignment::Right, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A content mode and the rectangle it must give the picture, which may reach outside the bounds.
struct PlacementCase {
    const char* name;
    ContentMode mode;
    Rect expected;
};

// Placement is plain arithmetic on rectangles, so no host or window is set up.
class ContentPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ContentPlacement, PlacesAPictureInItsBounds) {
    // A 40 × 20 picture in 100 × 100 bounds.
    EXPECT_EQ(placeContent(GetParam().mode, {40, 20}, {0, 0, 100, 100}), GetParam().expected);
}

// Fitting scales by the smaller ratio, 100 / 40 = 2.5, giving 100 by 50 with 25 above. Filling
// takes the larger, 100 / 20 = 5, giving 200 by 100 with 50 cut off on either side. The remaining
// modes keep 40 by 20 and just move it, as in (100 - 40) / 2 = 30 for the centre.
INSTANTIATE_TEST_SUITE_P(
    Modes, ContentPlacement,
    ::testing::Values(PlacementCase{"ScaleToFill", ContentMode::ScaleToFill, {0, 0, 100, 100}},
                      PlacementCase{"AspectFit", ContentMode::ScaleAspectFit, {0, 25, 100, 50}},
                      PlacementCase{"AspectFill", ContentMode::ScaleAspectFill, {-50, 0, 200, 100}},
                      PlacementCase{"Center", ContentMode::Center, {30, 40, 40, 20}},
                      PlacementCase{"Top", ContentMode::Top, {30, 0, 40, 20}},
                      PlacementCase{"BottomRight", ContentMode::BottomRight, {60, 80, 40, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlTest, ImageViewTakesItsPictureSizeAndShowsTheHighlightedOne) {
    // Both pictures are made from the same bytes, so the checks on the layer must tell them apart
    // as objects, not by their pixels.
    std::vector<std::uint8_t> bytes(8 * 6, 255);
    std::shared_ptr<const Image> normal = Image::imageWithAlphaBytes(8, 6, bytes);
    std::shared_ptr<const Image> bright = Image::imageWithAlphaBytes(8, 6, bytes);
    auto view = std::make_shared<ImageView>(normal, bright);
    EXPECT_EQ(view->frame(), (Rect{0, 0, 8, 6}));
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_EQ(view->layer().contents(), normal);
    view->setHighlighted(true);
    EXPECT_EQ(view->layer().contents(), bright);
}

TEST_F(ControlTest, SwitchTogglesOnTouchAndStaysQuietWhenSetFromCode) {
    auto toggle = std::make_shared<Switch>(Rect{10, 10, 300, 300});
    // A switch has a fixed size: of the frame it was given, only the origin is kept.
    EXPECT_EQ(toggle->frame(), (Rect{10, 10, 94, 27}));
    std::vector<std::string> log;
    recordEvents(*toggle, log);
    window().addSubview(toggle);

    // From here the switch is on, so the tap below must turn it off.
    toggle->setOn(true);
    EXPECT_TRUE(log.empty());
    host->tap(*toggle);
    EXPECT_FALSE(toggle->isOn());
    // The log also holds the touch events of the tap, so the change is searched for instead of
    // comparing the whole log.
    EXPECT_NE(std::find(log.begin(), log.end(), "changed"), log.end());

    // Dragged: the side the finger is lifted over decides, even against the tap's toggle.
    host->drag({20, 20}, {95, 20}, 0.2, 4);
    // The switch spans x 10 to 104 with its middle at 57, so a lift at 95 is on the side that
    // means on.
    EXPECT_TRUE(toggle->isOn());
    host->drag({95, 20}, {90, 20}, 0.2, 4); // a small slide stays a tap
    // Both 95 and 90 lie on the on side, so judging by the side would have left it on; being off
    // shows that the slide toggled it.
    EXPECT_FALSE(toggle->isOn());
}

TEST_F(ControlTest, SegmentedControlSelectsOnTouchAndSendsOncePerChange) {
    auto segments =
        std::make_shared<SegmentedControl>(std::vector<std::string>{"Day", "Week", "Month"});
    // Three equal segments of 100 points: the taps at x 150 and 160 both land in segment 1, the
    // one at 290 in segment 2.
    segments->setFrame({0, 0, 300, 30});
    // Starting without a selection makes the first tap a real change.
    segments->setSelectedSegmentIndex(SegmentedControl::kNoSegment);
    std::vector<std::string> log;
    segments->addAction([&](Control&) { log.push_back("changed"); }, ControlEventValueChanged);
    window().addSubview(segments);

    host->tap(Point{150, 15});
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    host->tap(Point{160, 15});
    EXPECT_EQ(log.size(), 1u) << "touching the selected segment sends nothing";
    // The flag comes first and the index second: this disables segment 2, so the tap on it must
    // leave the selection at 1.
    segments->setEnabledForSegmentAtIndex(false, 2);
    host->tap(Point{290, 15});
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);

    // Width first, then index: segment 0 takes 200 points, and the other two share the remaining
    // 100, so segment 1 starts at 200 and is 50 wide.
    segments->setWidth(200, 0);
    EXPECT_EQ(segments->rectForSegment(1), (Rect{200, 0, 50, 30}));
    // With the first segment gone, the selected one moves from index 1 to 0.
    segments->removeSegmentAtIndex(0);
    EXPECT_EQ(segments->selectedSegmentIndex(), 0) << "the selection follows its segment";

    // A momentary control reports the touch but keeps no selection. The count going from 1 to 2
    // also shows that the disabled tap, the new width and the removal sent nothing.
    segments->setMomentary(true);
    host->tap(Point{10, 15});
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::kNoSegment);
}

TEST_F(ControlTest, ActivityIndicatorShowsOnlyWhileSpinning) {
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    // No frame is given; the style alone decides the size, 37 points here and 20 for the Gray one
    // at the end.
    EXPECT_EQ(spinner->bounds().size, (Size{37, 37}));
    window().addSubview(spinner);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    host->advance(0.25);
    // In a rotation, b is the sine of the angle, so 1 means 90 degrees after 0.25 seconds. It is
    // read from the presentation, which follows the animation as time advances.
    EXPECT_NEAR(spinner->layer().presentation().transform.b, 1, 1e-9) << "a quarter turn";
    EXPECT_EQ(Layer::runningAnimationCount(), 0u) << "an endless spin is not a begun animation";
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    spinner->setActivityIndicatorViewStyle(ActivityIndicatorViewStyle::Gray);
    EXPECT_EQ(spinner->bounds().size, (Size{20, 20}));
}

} // namespace
