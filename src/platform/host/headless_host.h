// The headless host: a window with no display, for tests and scripted runs. It injects touches
// as a finger would make them, drives the run loop and the virtual clock, finishes animations
// on request, takes PNG screenshots and prints the visible view tree.
//
//   platform::HeadlessHost host;                       // a key window of the screen's size
//   host.window().addSubview(screen->view());
//   host.runUntilIdle();
//   host.tap(*saveButton);
//   host.drag({160, 400}, {160, 100});
//   EXPECT_THAT(host.dumpViewTree(), HasSubstr("Label (80,10,160,28) \"Accounts\""));
//
// Time: gestures take time on the clock as a person's would (a drag of 0.3 s moves the clock by
// 0.3 s in ten steps, each running what fell due); tap() takes none. The dump lists one visible
// view a line, indented by depth: class, frame in the superview, texts in quotes, state words in
// brackets. Local notifications that fell due (the clock moved past their fire date) are listed
// after the views, one a line: `Notification "Rent: $900.00" [badge=1]`, with "(badge only)" for
// one without text.
#pragma once

#include "platform/graphics/geometry.h"
#include "platform/uikit/touch.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Image;
class View;
class Window;

class HeadlessHost {
public:
    // Makes a window of the main screen's size and shows it as the key window.
    HeadlessHost();
    // Shows `window` as the key window.
    explicit HeadlessHost(std::shared_ptr<Window> window);
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // The key window (the program may replace the one made here); touches go to it.
    Window& window() const;
    std::shared_ptr<Window> windowPointer() const;

    // --- Time ----------------------------------------------------------------------------------
    // Runs every queue until nothing is due, including the turn's layout and drawing.
    void runUntilIdle();
    // Moves the virtual clock by `seconds`, firing what falls due on the way.
    void advance(double seconds);
    // Ends every begun animation now and delivers the completions.
    void finishAnimations();

    // --- Keyboard ------------------------------------------------------------------------------
    // A phone with a physical keyboard attached (Keyboard::setHardwareKeyboard): no key panel or
    // input view comes up, and typed keys go straight to the field being edited.
    void setHardwareKeyboard(bool attached);

    // --- Touches (points in window coordinates) -----------------------------------------------
    void tap(Point point);
    // Taps the centre of `view`; false when the view is not in the window or another view
    // covers that spot.
    bool tap(const View& view);
    // Two taps 0.1 s apart: the second touch has a tap count of 2.
    void doubleTap(Point point);
    bool doubleTap(const View& view);
    // Down at `from`, moves in `steps` even steps over `duration` seconds, up at `to`.
    void drag(Point from, Point to, double duration = 0.3, int steps = 10);
    // A quick drag (0.1 s): the content glides on after it.
    void swipe(Point from, Point to);
    // The same gestures starting from the centre of `view`, moving by `by`; false (and no
    // gesture) when the view cannot be touched there.
    bool drag(const View& view, Point by, double duration = 0.3, int steps = 10);
    bool swipe(const View& view, Point by);
    // Two fingers about `center`, from `startDistance` apart to `endDistance` apart,
    // horizontally; the fingers keep their identity through the gesture.
    void pinch(Point center, double startDistance, double endDistance, double duration = 0.3,
               int steps = 10);
    bool pinch(const View& view, double startDistance, double endDistance);
    // The single steps, for gestures of one's own.
    TouchSet touchesDown(const std::vector<Point>& points);
    void touchesMove(const TouchSet& touches, const std::vector<Point>& points);
    void touchesUp(const TouchSet& touches);

    // The first visible view (depth first, back to front) that shows exactly `text`, as the dump
    // lists it; scripts and tests find buttons and labels this way.
    std::shared_ptr<View> findViewWithText(std::string_view text) const;
    // Taps that view; false when there is none or it cannot be touched.
    bool tapText(std::string_view text);

    // --- Output --------------------------------------------------------------------------------
    // The window as shown now, at the screen's scale.
    std::shared_ptr<Image> screenshot();
    // Writes the screenshot as PNG; false when the file cannot be written.
    bool writeScreenshot(const std::string& path);
    std::string dumpViewTree() const;
    // The local notifications delivered so far, oldest first.
    std::vector<std::string> deliveredNotificationLines() const;

private:
    std::shared_ptr<Window> ownWindow_;
};

// One view's line of the dump (without indentation), for tools that walk the tree themselves.
std::string describeViewLine(const View& view);

} // namespace platform
