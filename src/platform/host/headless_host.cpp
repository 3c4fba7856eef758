/*
 * Drives a window as a user would and reports what it shows. Gestures on a view first let the run
 * loop settle, then look for a touchable centre and hand over to the versions that take points;
 * those are built from touches down, moves and up, with the clock advanced between moves. Every
 * touch step runs the loop until idle, so the next one meets finished layout. The dump and the
 * text search both walk the tree from the current key window and skip hidden branches.
 */
#include "platform/host/headless_host.h"

#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/uikit/application.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace platform {
namespace {

// Whole numbers without decimals, others with up to two, never in the locale's form.
std::string formatNumber(double value) {
    if (std::fabs(value) < 0.005)
        value = 0;
    char buffer[32];
    const double rounded = std::round(value * 100) / 100;
    auto result =
        std::abs(rounded - std::round(rounded)) < 1e-9
            ? std::to_chars(buffer, buffer + sizeof buffer,
                            static_cast<long long>(std::llround(rounded)))
            : std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    if (text.find('.') != std::string::npos) {
        // Two decimals were written, so 12.5 arrives as "12.50" and leaves as "12.5"; whole values
        // such as 80 took the integer branch and have no point to look for.
        while (text.back() == '0')
            text.pop_back();
    }
    return text;
}

bool isShown(const View& view) {
    return !view.isHidden() && view.alpha() > 0;
}

void dumpTree(const View& view, int depth, std::ostringstream& out) {
    // Returning here drops the whole branch: subviews of a hidden or fully transparent view are
    // not listed, even if they are not hidden themselves.
    if (!isShown(view))
        return;
    out << std::string(std::size_t(depth) * 2, ' ') << describeViewLine(view) << '\n';
    for (const auto& subview : view.subviews())
        dumpTree(*subview, depth + 1, out);
}

} // namespace

std::string describeViewLine(const View& view) {
    const Rect f = view.frame();
    std::string line = view.className() + " (" + formatNumber(f.origin.x) + "," +
                       formatNumber(f.origin.y) + "," + formatNumber(f.size.width) + "," +
                       formatNumber(f.size.height) + ")";
    ViewDescription description;
    view.describe(description);
    // The tag goes in front of the view's own states, and a tag of 0 counts as none.
    if (view.tag() != 0)
        description.states.insert(description.states.begin(), "tag=" + std::to_string(view.tag()));
    for (const auto& text : description.texts) {
        line += " \"";
        // A line break inside a text is written as a backslash and "n", which keeps one view on
        // one line of the dump.
        for (char c : text)
            line += c == '\n' ? std::string("\\n") : std::string(1, c);
        line += '"';
    }
    if (!description.states.empty()) {
        line += " [";
        for (std::size_t i = 0; i < description.states.size(); ++i)
            line += (i ? " " : "") + description.states[i];
        line += ']';
    }
    return line;
}

HeadlessHost::HeadlessHost()
    : HeadlessHost(std::make_shared<Window>(Screen::mainScreen().bounds())) {}

HeadlessHost::HeadlessHost(std::shared_ptr<Window> window) : ownWindow_(std::move(window)) {
    ownWindow_->makeKeyAndVisible();
}

HeadlessHost::~HeadlessHost() = default;

std::shared_ptr<Window> HeadlessHost::windowPointer() const {
    // Asked anew on each call, because the program may make another window key between two
    // gestures; the host's own window serves while there is no key window.
    if (auto key = Window::keyWindow())
        return key;
    return ownWindow_;
}

Window& HeadlessHost::window() const {
    return *windowPointer();
}

void HeadlessHost::runUntilIdle() {
    RunLoop::main().runUntilIdle();
}

void HeadlessHost::setHardwareKeyboard(bool attached) {
    Keyboard::shared().setHardwareKeyboard(attached);
}

void HeadlessHost::advance(double seconds) {
    RunLoop::main().advance(seconds);
    runUntilIdle();
}

void HeadlessHost::finishAnimations() {
    // The first pass lets pending work begin its animations so that they are ended too; the second
    // runs what their completions queued.
    runUntilIdle();
    Layer::finishAllAnimations();
    runUntilIdle();
}

TouchSet HeadlessHost::touchesDown(const std::vector<Point>& points) {
    // The returned set identifies the fingers: pass the same set to the moves and to the final up,
    // with one point per finger.
    auto touches = window().touchesDown(points);
    runUntilIdle();
    return touches;
}

void HeadlessHost::touchesMove(const TouchSet& touches, const std::vector<Point>& points) {
    window().touchesMove(touches, points);
    runUntilIdle();
}

void HeadlessHost::touchesUp(const TouchSet& touches) {
    window().touchesUp(touches);
    runUntilIdle();
}

void HeadlessHost::tap(Point point) {
    auto touches = touchesDown({point});
    touchesUp(touches);
}

namespace {

// The centre of `view` in window coordinates, if the view is in `window` and is what a finger
// there would touch (or inside it).
std::optional<Point> reachableCentre(Window& window, const View& view) {
    if (view.window().get() != &window)
        return std::nullopt;
    const Rect b = view.bounds();
    const Point centre = view.convertPointToView(b.center(), nullptr);
    auto hit = window.hitTest(centre, nullptr);
    // Three results count as reaching the view: the view itself, something inside it (a label in a
    // button), or a view that contains it, as when the view takes no touches and they fall to its
    // container. A hit on a sibling means that the spot is covered.
    if (!hit || !(hit.get() == &view || hit->isDescendantOfView(&view) ||
                  view.isDescendantOfView(hit.get())))
        return std::nullopt;
    return centre;
}

} // namespace

bool HeadlessHost::tap(const View& view) {
    // Pending layout could still move the view, so its centre is taken after the loop has settled.
    runUntilIdle();
    auto centre = reachableCentre(window(), view);
    if (!centre)
        return false;
    tap(*centre);
    return true;
}

void HeadlessHost::doubleTap(Point point) {
    tap(point);
    advance(0.1);
    tap(point);
}

bool HeadlessHost::doubleTap(const View& view) {
    runUntilIdle();
    auto centre = reachableCentre(window(), view);
    if (!centre)
        return false;
    doubleTap(*centre);
    return true;
}

void HeadlessHost::drag(Point from, Point to, double duration, int steps) {
    // At least one step, since the duration and the distance are divided by the count.
    steps = std::max(1, steps);
    auto touches = touchesDown({from});
    for (int i = 1; i <= steps; ++i) {
        // Time passes before the move, so timers due in between see the finger at its former
        // place. From (160,400) to (160,100) in 0.3 s and ten steps, each round advances 0.03 s
        // and moves 30 points up: 370 first, 100 last.
        advance(duration / steps);
        const double f = double(i) / steps;
        touchesMove(touches, {Point{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}});
    }
    touchesUp(touches);
}

void HeadlessHost::swipe(Point from, Point to) {
    drag(from, to, 0.1, 5);
}

bool HeadlessHost::drag(const View& view, Point by, double duration, int steps) {
    runUntilIdle();
    auto centre = reachableCentre(window(), view);
    if (!centre)
        return false;
    drag(*centre, {centre->x + by.x, centre->y + by.y}, duration, steps);
    return true;
}

bool HeadlessHost::swipe(const View& view, Point by) {
    return drag(view, by, 0.1, 5);
}

bool HeadlessHost::pinch(const View& view, double startDistance, double endDistance) {
    runUntilIdle();
    auto centre = reachableCentre(window(), view);
    if (!centre)
        return false;
    pinch(*centre, startDistance, endDistance);
    return true;
}

void HeadlessHost::pinch(Point center, double startDistance, double endDistance, double duration,
                         int steps) {
    steps = std::max(1, steps);
    // The fingers sit half the distance to either side of the centre: about x = 160, a distance of
    // 100 puts them at 110 and 210, and 200 puts them at 60 and 260. The left finger stays first
    // in the list, matching its touch in every move.
    auto fingersAt = [&](double d) {
        return std::vector<Point>{{center.x - d / 2, center.y}, {center.x + d / 2, center.y}};
    };
    auto touches = touchesDown(fingersAt(startDistance));
    for (int i = 1; i <= steps; ++i) {
        advance(duration / steps);
        touchesMove(touches, fingersAt(startDistance + (endDistance - startDistance) * i / steps));
    }
    touchesUp(touches);
}

namespace {

std::shared_ptr<View> findShowing(View& view, std::string_view text) {
    if (!isShown(view))
        return nullptr;
    ViewDescription description;
    // A view's own texts are compared before those of its subviews, so a container that describes
    // the same text as its label wins over the label. The whole text must match, not a part of it.
    view.describe(description);
    for (const auto& shown : description.texts) {
        if (shown == text)
            return view.sharedFromThis();
    }
    for (const auto& subview : view.subviews()) {
        if (auto found = findShowing(*subview, text))
            return found;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<View> HeadlessHost::findViewWithText(std::string_view text) const {
    return findShowing(window(), text);
}

bool HeadlessHost::tapText(std::string_view text) {
    runUntilIdle();
    auto view = findViewWithText(text);
    // With two views showing the text, the first one found is tried; if that one is covered, the
    // result is false and the other is not tried.
    return view && tap(*view);
}

std::shared_ptr<Image> HeadlessHost::screenshot() {
    runUntilIdle();
    return window().snapshot();
}

bool HeadlessHost::writeScreenshot(const std::string& path) {
    auto image = screenshot();
    return image && image->writePng(path);
}

std::string HeadlessHost::dumpViewTree() const {
    std::ostringstream out;
    dumpTree(window(), 0, out);
    for (const auto& line : deliveredNotificationLines())
        out << line << '\n';
    return out.str();
}

std::vector<std::string> HeadlessHost::deliveredNotificationLines() const {
    std::vector<std::string> lines;
    for (const auto& shown : Application::sharedApplication().deliveredLocalNotifications()) {
        std::string line = "Notification ";
        // A missing body and an empty one are treated alike.
        if (shown.alertBody && !shown.alertBody->empty()) {
            line += '"';
            for (char c : *shown.alertBody)
                line += c == '\n' ? std::string("\\n") : std::string(1, c);
            line += '"';
        } else {
            line += "(badge only)";
        }
        line += " [badge=" + std::to_string(shown.applicationIconBadgeNumber) + "]";
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace platform
