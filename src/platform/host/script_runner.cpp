/*
 * Runs a text script against the headless host, one action a line, and stops at the first line
 * that fails. Each line is split into a command and typed arguments, then carried out by host
 * gestures, key input or checks on the visible texts; a step reports success as an empty optional
 * and failure as a message, to which the script name and line number are added. Touches aimed at a
 * text are refused when an alert or another view is in the way, so a script cannot press what a
 * user could not. If view checks are on, they follow each successful step.
 */
#include "platform/host/script_runner.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/host/headless_host.h"
#include "platform/host/view_tree_check.h"
#include "platform/uikit/application.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/popup_overlay.h"
#include "platform/uikit/window.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <variant>
#include <vector>

namespace platform {

namespace {

// Used when "waitfor" is given no time-out.
constexpr double kDefaultWaitForSeconds = 10;
// A day: long enough for any scripted check, short enough to catch a mistyped number.
constexpr double kLongestWaitForSeconds = 86400;

// One argument of a line: a quoted text, a point "x,y", or a bare word (a number, a key name,
// a path).
struct Quoted {
    std::string text;
};
using Argument = std::variant<Quoted, Point, std::string>;

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // The whole word must be a number: "10" passes, "10s" stops at the "s" and is refused.
    if (error != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<Point> parsePoint(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    // Split at the first comma, "160,400" gives both coordinates. "1,2,3" leaves "2,3" for y,
    // which is no number, so the word stays a bare word.
    auto x = parseNumber(text.substr(0, comma));
    auto y = parseNumber(text.substr(comma + 1));
    if (!x || !y)
        return std::nullopt;
    return Point{*x, *y};
}

// The number a bare word argument holds.
std::optional<double> numberArgument(const Argument& argument) {
    // Quotes matter here: 10 is a number, "10" in quotes is a text and gives nothing.
    const auto* word = std::get_if<std::string>(&argument);
    return word ? parseNumber(*word) : std::nullopt;
}

// Splits a line into its command and arguments; an error text for an unclosed quote.
std::variant<std::vector<Argument>, std::string>
tokenize(std::string_view line, std::string& command, const Bundle& texts) {
    std::vector<Argument> arguments;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
    };
    skipBlanks();
    const std::size_t start = i;
    // The command runs to the first blank, so a quote written directly after it becomes part of
    // the command name.
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
        ++i;
    command = std::string(line.substr(start, i - start));
    for (;;) {
        skipBlanks();
        if (i >= line.size())
            break;
        if (line[i] == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    text += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    text += c;
                }
            }
            if (!closed)
                return std::string("the quoted text is not closed");
            // The quote itself ends the argument, so "a""b" without a blank between them gives two
            // texts.
            arguments.emplace_back(Quoted{std::move(text)});
            continue;
        }
        const std::size_t wordStart = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        const std::string_view word = line.substr(wordStart, i - wordStart);
        // "@Key": the text of the key in the language the program shows.
        if (word.size() > 1 && word.front() == '@') {
            // The result is stored as a quoted text, so the actions treat "@Key" and a text in
            // quotes alike, and a translated text with blanks remains one argument. A key without
            // a text fails the line here, before anything is touched. A lone "@" stays a bare
            // word.
            const std::string key(word.substr(1));
            auto text = texts.textForKey(key, "Localizable", texts.language());
            if (!text)
                return "no text for the key '" + key + "'";
            arguments.emplace_back(Quoted{std::move(*text)});
            continue;
        }
        if (auto point = parsePoint(word))
            arguments.emplace_back(*point);
        else
            arguments.emplace_back(std::string(word));
    }
    return arguments;
}

bool isShownOnScreen(const View& view) {
    // Climbs to the root, because a view that is not hidden itself is still out of sight when any
    // view around it is hidden or transparent.
    for (const View* v = &view; v; v = v->superviewPointer()) {
        if (v->isHidden() || v->alpha() <= 0)
            return false;
    }
    return true;
}

void collectTexts(const View& view,
                  std::vector<std::pair<std::shared_ptr<View>, std::string>>& out) {
    // Stops at a hidden view and leaves out its whole branch.
    if (view.isHidden() || view.alpha() <= 0)
        return;
    ViewDescription description;
    view.describe(description);
    auto self = const_cast<View&>(view).sharedFromThis();
    // One entry for each text, so a view with two texts appears twice. A view comes before its
    // subviews and subviews keep their order, which puts what is drawn later, in front, nearer the
    // end of the list. The shared pointers keep the views alive while the list is in use.
    for (auto& text : description.texts)
        out.emplace_back(self, text);
    for (const auto& subview : view.subviews())
        collectTexts(*subview, out);
}

// Whether a visible view of `window` shows a text containing `text`.
bool showsTextContaining(const View& window, const std::string& text) {
    std::vector<std::pair<std::shared_ptr<View>, std::string>> texts;
    collectTexts(window, texts);
    for (const auto& [view, shown] : texts) {
        // The collecting walk looked at visibility from its starting view downwards; this also
        // covers whatever lies above that view.
        if (shown.find(text) != std::string::npos && isShownOnScreen(*view))
            return true;
    }
    return false;
}

// Seconds as a script would write them: "10", "0.25".
std::string secondsText(double seconds) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Whether `view` belongs to a subview of `window` in front of `overlay` (a subview of `window`).
bool liesAbove(const View& window, const View& view, const View& overlay) {
    const View* top = &view;
    // Climbs to the ancestor that is a direct subview of the window, since the front-to-back order
    // can be compared between siblings. With subviews [content, overlay, keyboard], a key has
    // index 2 and lies above the overlay at 1, while a label in the content has 0 and does not.
    while (top->superviewPointer() && top->superviewPointer() != &window)
        top = top->superviewPointer();
    const auto& subviews = window.subviews();
    auto indexOf = [&](const View* v) {
        return std::find_if(subviews.begin(), subviews.end(),
                            [v](const auto& subview) { return subview.get() == v; });
    };
    const auto viewAt = indexOf(top);
    // A view without an ancestor directly in this window, or the window itself, is not found in
    // the list and counts as not above.
    return viewAt != subviews.end() && viewAt > indexOf(&overlay);
}

// The first texts inside `view`, to name a popup in a message.
std::string describePopup(const View& view) {
    std::vector<std::pair<std::shared_ptr<View>, std::string>> texts;
    collectTexts(view, texts);
    std::string names;
    // Two texts at most, which gives for example: an alert is in the way ("Delete?", "Cancel").
    for (std::size_t i = 0; i < texts.size() && i < 2; ++i)
        names += (i ? ", \"" : "\"") + texts[i].second + "\"";
    return names.empty() ? "an alert is in the way" : "an alert is in the way (" + names + ")";
}

} // namespace

ScriptRunner::ScriptRunner(HeadlessHost& host, std::ostream& output, const Bundle& texts)
    : host_(host), output_(output), texts_(texts) {}

bool ScriptRunner::waitForText(const std::string& text, double seconds) {
    using RealClock = std::chrono::steady_clock;
    RunLoop& loop = RunLoop::main();
    // The time-out is measured on the steady real clock, not on the program's clock, because the
    // awaited work may come from other threads that take real time.
    const auto start = RealClock::now();
    const auto deadline = start + std::chrono::duration_cast<RealClock::duration>(
                                      std::chrono::duration<double>(seconds));
    auto lastMove = start;
    for (;;) {
        // The text is looked for before the deadline is tested, so a text that arrives during the
        // last sleep still counts. The window is fetched anew each round, as the program may have
        // put up another one.
        host_.runUntilIdle();
        if (showsTextContaining(host_.window(), text))
            return true;
        const auto now = RealClock::now();
        // Time spent working is not waited: a timer the work just set (a time-out counted from
        // the end of a long step) must not fall due at once because the step took long.
        lastMove = now;
        if (now >= deadline)
            return false;
        // Sleep until work arrives from another thread, the next timer falls due or time is up.
        double wait = std::chrono::duration<double>(deadline - now).count();
        // The nearer of the two ends the sleep: with 10 s left and a timer due in 0.25 s, it lasts
        // at most 0.25 s. A timer already overdue gives a negative interval, which is raised to 0
        // so that the loop goes round at once.
        if (auto next = loop.nextFireDate())
            wait = std::min(wait, std::max(0.0, next->timeIntervalSinceDate(Clock::now())));
        loop.waitForMainWork(wait);
        // The program's clock moves with the time waited, so its timers fire as they would in
        // the window; the wall clock moves by itself.
        const auto after = RealClock::now();
        // A sleep cut short by work after 0.1 s moves a virtual clock by that 0.1 s, not by the
        // full wait that was planned.
        if (Clock::isVirtual())
            host_.advance(std::chrono::duration<double>(after - lastMove).count());
        lastMove = after;
    }
}

void ScriptRunner::checkViews(const std::string& name, int line) {
    host_.runUntilIdle();
    // The set is not emptied here, so a fault that stays on screen is reported with the line of
    // the step that first showed it, also over several scripts run by the same runner.
    for (const auto& fault : viewTreeFaults(host_.window()))
        if (faultsShown_.insert(fault).second)
            output_ << "view check: " << name << ':' << line << ": " << fault << '\n';
}

ScriptResult ScriptRunner::runFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {false, 0, "cannot read the script '" + path + "'"};
    std::ostringstream text;
    text << file.rdbuf();
    std::string name = path;
    // Messages carry the bare file name, so they read the same from whatever folder the script is
    // started.
    if (const auto slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    return run(text.str(), name);
}

ScriptResult ScriptRunner::run(std::string_view script, const std::string& name) {
    int number = 0;
    std::size_t position = 0;
    host_.runUntilIdle();
    // The comparison includes the end so that a last line without a line break is run. For "a\nb"
    // (size 3) the position goes 0, 2, 4 and the loop ends. A script that ends in a line break
    // yields one more, empty line, which is skipped below.
    while (position <= script.size()) {
        auto end = script.find('\n', position);
        if (end == std::string_view::npos)
            end = script.size();
        std::string_view line = script.substr(position, end - position);
        position = end + 1;
        ++number;
        // The file was read as binary, so the carriage return of a "\r\n" line end is still there.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::size_t first = 0;
        while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first])))
            ++first;
        // Blank lines and comments are counted before they are skipped, which keeps the reported
        // number equal to the one an editor shows. A "#" starts a comment at the beginning of a
        // line; further on it is part of the arguments.
        if (first == line.size() || line[first] == '#')
            continue;
        // A failure reads like: demo.txt:7: tap "Save": no visible view shows "Save". The lines
        // after it are not run, since they would act on a screen the script did not expect.
        if (auto problem = runLine(line.substr(first))) {
            return {false, number,
                    name + ":" + std::to_string(number) + ": " + std::string(line.substr(first)) +
                        ": " + *problem};
        }
        if (checksViews_)
            checkViews(name, number);
    }
    return {};
}

std::optional<std::string> ScriptRunner::runLine(std::string_view line) {
    std::string command;
    auto parsed = tokenize(line, command, texts_);
    if (auto* error = std::get_if<std::string>(&parsed))
        return *error;
    const auto& args = std::get<std::vector<Argument>>(parsed);
    // Gives a message when the count is outside the two bounds, both of which are allowed. It has
    // to run before an action reads args by index.
    auto argumentCount = [&](std::size_t low, std::size_t high) -> std::optional<std::string> {
        if (args.size() < low || args.size() > high)
            return "wrong number of arguments for '" + command + "'";
        return std::nullopt;
    };
    Window& window = host_.window();
    const bool ignoring = Application::sharedApplication().isIgnoringInteractionEvents();

    // Finds where to touch for a quoted text or a point.
    auto target = [&](const Argument& argument) -> std::variant<Point, std::string> {
        // A point is used as given, without the checks for alerts and covering views that follow
        // for texts.
        if (const auto* point = std::get_if<Point>(&argument))
            return *point;
        const auto* quoted = std::get_if<Quoted>(&argument);
        if (!quoted)
            return std::string("expected a quoted text or a point x,y");
        std::vector<std::pair<std::shared_ptr<View>, std::string>> texts;
        collectTexts(window, texts);
        std::shared_ptr<View> found;
        // Searched from the end, so of several views with the same text the frontmost is chosen,
        // for instance an alert's "Delete" over one in the list behind it. The text must match
        // exactly.
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            if (it->second == quoted->text && isShownOnScreen(*it->first)) {
                found = it->first;
                break;
            }
        }
        if (!found)
            return "no visible view shows \"" + quoted->text + "\"";
        // A view under an alert's overlay cannot be reached; the keyboard brought up by the
        // alert's own field lies above it.
        auto overlay = PopupOverlay::topmost(window);
        if (overlay && !found->isDescendantOfView(overlay.get()) &&
            !liesAbove(window, *found, *overlay))
            return describePopup(*overlay);
        // A null target view converts to window coordinates, which is what the hit test and the
        // host's gestures expect.
        const Point center = found->convertPointToView(found->bounds().center(), nullptr);
        auto hit = window.hitTest(center, nullptr);
        if (!hit)
            return "\"" + quoted->text + "\" cannot be touched (outside the window or untouchable)";
        // A hit inside the found view or on a view that contains it is accepted, as a label often
        // leaves the touch to the button around it. Anything else lies over the centre and is
        // named in the message.
        if (hit != found && !hit->isDescendantOfView(found.get()) &&
            !found->isDescendantOfView(hit.get()))
            return "\"" + quoted->text + "\" is covered by " + hit->className();
        return center;
    };

    if (command == "tap" || command == "doubletap") {
        if (auto problem = argumentCount(1, 1))
            return problem;
        auto where = target(args[0]);
        // A target that cannot be found or reached is reported ahead of ignored touches, as the
        // more exact reason.
        if (auto* problem = std::get_if<std::string>(&where))
            return *problem;
        // The step fails while the application ignores touches instead of passing without effect.
        if (ignoring)
            return std::string("touches are being ignored");
        if (command == "tap")
            host_.tap(std::get<Point>(where));
        else
            host_.doubleTap(std::get<Point>(where));
        return std::nullopt;
    }
    if (command == "drag" || command == "swipe") {
        if (auto problem = argumentCount(2, command == "drag" ? 3 : 2))
            return problem;
        // Both ends must be points; a quoted text is not looked up here as it is for a tap.
        const auto* from = std::get_if<Point>(&args[0]);
        const auto* to = std::get_if<Point>(&args[1]);
        if (!from || !to)
            return "expected two points x,y";
        if (ignoring)
            return std::string("touches are being ignored");
        if (command == "swipe") {
            host_.swipe(*from, *to);
            return std::nullopt;
        }
        // The same duration that the host's own drag uses by default.
        double seconds = 0.3;
        if (args.size() == 3) {
            auto value = numberArgument(args[2]);
            if (!value || *value <= 0)
                return std::string("expected a duration in seconds");
            seconds = *value;
        }
        host_.drag(*from, *to, seconds);
        return std::nullopt;
    }
    if (command == "type") {
        if (auto problem = argumentCount(1, 1))
            return problem;
        const auto* quoted = std::get_if<Quoted>(&args[0]);
        if (!quoted)
            return std::string("expected a quoted text");
        if (!sendText(window, quoted->text))
            return std::string("no text is being edited");
        host_.runUntilIdle();
        return std::nullopt;
    }
    if (command == "key") {
        if (auto problem = argumentCount(1, 1))
            return problem;
        const auto* name = std::get_if<std::string>(&args[0]);
        if (!name)
            return std::string("expected a key name");
        // Names are checked before sending, so a misspelt key is told apart from a key that no
        // field took. The match is exact, including capitals.
        if (*name != "Return" && *name != "Enter" && *name != "Tab" && *name != "Backspace" &&
            *name != "Delete" && *name != "Escape")
            return "unknown key '" + *name + "'";
        if (!sendNamedKey(window, *name))
            return std::string("no text is being edited");
        host_.runUntilIdle();
        return std::nullopt;
    }
    if (command == "wait") {
        if (auto problem = argumentCount(1, 1))
            return problem;
        auto seconds = numberArgument(args[0]);
        if (!seconds || *seconds < 0)
            return std::string("expected a number of seconds");
        // Moves the program's clock without sleeping, so "wait 60" fires a minute of timers at
        // once. Work on another thread gets no real time from this; "waitfor" is the action for
        // that. Zero is allowed and runs what is already due.
        host_.advance(*seconds);
        return std::nullopt;
    }
    if (command == "dump") {
        if (auto problem = argumentCount(0, 0))
            return problem;
        output_ << host_.dumpViewTree();
        return std::nullopt;
    }
    if (command == "screenshot") {
        if (auto problem = argumentCount(1, 1))
            return problem;
        // Quotes are needed for a path with blanks, and for a name such as 1,2 that would
        // otherwise be read as a point.
        std::string path;
        if (const auto* quoted = std::get_if<Quoted>(&args[0]))
            path = quoted->text;
        else if (const auto* word = std::get_if<std::string>(&args[0]))
            path = *word;
        else
            return std::string("expected a file name");
        if (!host_.writeScreenshot(path))
            return "cannot write the screenshot '" + path + "'";
        return std::nullopt;
    }
    if (command == "expect") {
        if (auto problem = argumentCount(1, 1))
            return problem;
        const auto* quoted = std::get_if<Quoted>(&args[0]);
        if (!quoted)
            return std::string("expected a quoted text");
        host_.runUntilIdle();
        // Part of a text is enough: "Rent" is met by "Rent: $900.00", whereas a tap would need the
        // full text.
        if (showsTextContaining(window, quoted->text))
            return std::nullopt;
        return "the expected text \"" + quoted->text + "\" is not on the screen";
    }
    if (command == "waitfor") {
        if (auto problem = argumentCount(1, 2))
            return problem;
        const auto* quoted = std::get_if<Quoted>(&args[0]);
        if (!quoted)
            return std::string("expected a quoted text");
        double seconds = kDefaultWaitForSeconds;
        if (args.size() == 2) {
            auto value = numberArgument(args[1]);
            // Written as "not above 0" so that "nan", which the number parser accepts, is refused
            // as well: every comparison with it is false.
            if (!value || !(*value > 0) || *value > kLongestWaitForSeconds)
                return "expected a time-out in seconds, above 0 and at most " +
                       secondsText(kLongestWaitForSeconds);
            seconds = *value;
        }
        // Returns as soon as the text shows, so a long time-out costs time just when the text
        // stays away.
        if (waitForText(quoted->text, seconds))
            return std::nullopt;
        return "\"" + quoted->text + "\" did not appear within " + secondsText(seconds) + " s";
    }
    return "unknown action '" + command + "'";
}

} // namespace platform
