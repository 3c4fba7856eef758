// The script runner of the headless host: runs a scripted session one action a line, as a person
// would use the window, and stops at the first step that cannot be done with a message naming
// the line. `ledrix --headless --script FILE` uses it; so do tests.
//
//   platform::ScriptRunner runner(host, std::cout);
//   platform::ScriptResult result = runner.runFile("checks/new-bill.txt");
//   if (!result.ok) std::cerr << result.message << '\n';   // "new-bill.txt:4: tap "Save": ..."
//
// The language, one action a line; blank lines and lines starting with # are skipped:
//   tap "Save"            the visible view showing exactly that text (the topmost one)
//   tap 160,240           a point of the window
//   doubletap "Row" | doubletap 160,240
//   drag 160,400 160,100 [seconds]      a finger moved over 0.3 s unless told
//   swipe 300,200 20,200
//   type "12.50"          characters to the text being edited
//   key Return            Return, Tab, Backspace, Escape
//   wait 1.5              moves the clock by 1.5 s, running what falls due
//   dump                  prints the visible view tree
//   screenshot out.png    writes the window as PNG
//   expect "text"         some visible view shows a text containing this
//   waitfor "text" [seconds]   waits in real time, up to 10 s unless told, until some visible
//                         view shows a text containing this; meanwhile the main queue and the
//                         timers keep running and the program's clock moves with the time waited,
//                         so work of other threads and of other programs (a nearby peer) arrives
// In place of a quoted text, @Key stands for the key's text in the string table of the language
// the program shows (tap @BackButtonTitle, expect @WaitMessage), so checks do not depend on the
// wording; a key without a text stops the script. A quoted "@Key" is the text itself.
// A step fails when its view is not there, an alert or action sheet covers it, another view
// covers it, touches are being ignored, nothing takes typed text, or an expected text is missing.
#pragma once

#include "platform/foundation/bundle.h"

#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform {

class HeadlessHost;

struct ScriptResult {
    bool ok = true;
    int line = 0;        // the failing line, from 1
    std::string message; // "<name>:<line>: <the line>: <what went wrong>"
};

class ScriptRunner {
public:
    // `output` receives what dump prints; @Key texts come from `texts` in its chosen language.
    ScriptRunner(HeadlessHost& host, std::ostream& output,
                 const Bundle& texts = Bundle::mainBundle());

    // With checking on, every screen is checked after each step (platform/host/view_tree_check.h)
    // and each fault found is printed once: "view check: <name>:<line>: <fault>".
    void setChecksViews(bool checks) { checksViews_ = checks; }

    ScriptResult runFile(const std::string& path);
    ScriptResult run(std::string_view script, const std::string& name = "script");

private:
    // The problem with one line, or nothing when it was done.
    std::optional<std::string> runLine(std::string_view line);
    // True once `text` shows, false when `seconds` of real time passed without it.
    bool waitForText(const std::string& text, double seconds);
    void checkViews(const std::string& name, int line);

    HeadlessHost& host_;
    std::ostream& output_;
    const Bundle& texts_;
    bool checksViews_ = false;
    std::set<std::string> faultsShown_;
};

} // namespace platform
