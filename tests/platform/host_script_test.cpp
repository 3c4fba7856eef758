/*
 * Plays short text scripts against a headless host and checks what they did to a small two-screen
 * program, then checks the parsing of the command line. ScriptTest shows an AccountsScreen inside
 * a navigation controller, and its run() hands each script to a new ScriptRunner. The host, the
 * clock and the output stream outlive a run, so a second script in the same test carries on where
 * the first stopped. A result tells whether the script got to its end and, if not, the line and
 * message of the step that stopped it. The command-line tests need no host and work on plain
 * argument lists.
 */
#include "uikit_screen_fixture.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/host/command_line.h"
#include "platform/host/script_runner.h"
#include "platform/host/view_tree_check.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace ledrix::test {
namespace {

using ::testing::HasSubstr;

// A field that takes typed text once tapped.
class FakeField : public platform::Label, public platform::KeyInput {
public:
    using Label::Label;
    // Becoming first responder is what gives the script's type and key steps somewhere to send
    // their text; without a tap on the field first there is no receiver. sharedFromThis needs the
    // field to be owned by a shared_ptr, as it is in openCash.
    void touchesEnded(const platform::TouchSet&, const platform::Event&) override {
        window()->setFirstResponder(
            std::dynamic_pointer_cast<platform::Responder>(sharedFromThis()));
    }
    bool hasText() const override { return !text().empty(); }
    // A newline is counted, not added, so a test can tell that Return arrived without the text
    // changing.
    void insertText(const std::string& text) override {
        if (text == "\n")
            ++returns;
        else
            setText(this->text() + text);
    }
    // The empty check is needed because pop_back on an empty string is undefined. Deleting in an
    // empty field therefore leaves it empty.
    void deleteBackward() override {
        auto t = text();
        if (!t.empty())
            t.pop_back();
        setText(t);
    }
    int returns = 0;
};

std::shared_ptr<platform::Button> button(const std::string& title, platform::Rect frame) {
    auto b = std::make_shared<platform::Button>(frame, platform::ButtonType::RoundedRect);
    b->setTitle(title, platform::ControlStateNormal);
    return b;
}

// Accounts → Cash (a balance, a field, a Delete button asking first).
class AccountsScreen : public platform::ViewController {
public:
    void viewDidLoad() override {
        setTitle("Accounts");
        auto cash = button("Cash", {20, 20, 280, 44});
        // The action holds a plain this, not a shared pointer: the button sits in this
        // controller's own view, and a shared pointer would make the two keep each other alive.
        cash->addAction([this](platform::Control&) { openCash(); },
                        platform::ControlEventTouchUpInside);
        view()->addSubview(cash);
    }
    // Builds the second screen anew on each call and pushes it with an animation, which is why the
    // scripts wait after tapping "Cash" before they use what is on it.
    void openCash() {
        auto screen = std::make_shared<platform::ViewController>();
        screen->setTitle("Cash");
        auto balance = std::make_shared<platform::Label>(platform::Rect{20, 20, 280, 30});
        balance->setText("Balance 12.50");
        screen->view()->addSubview(balance);
        field = std::make_shared<FakeField>(platform::Rect{20, 60, 280, 30});
        // In UIKit a label ignores touches unless told otherwise, so without this a tap would
        // never reach touchesEnded.
        field->setUserInteractionEnabled(true);
        screen->view()->addSubview(field);
        auto remove = button("Delete", {20, 100, 280, 44});
        remove->addAction(
            [](platform::Control&) {
                // The delegate is empty, so answering "Yes" deletes nothing; the balance is still
                // there for a script to expect once the alert has gone.
                auto alert = std::make_shared<platform::AlertView>(
                    std::nullopt, "Delete the account?",
                    std::weak_ptr<platform::AlertViewDelegate>{}, "No",
                    std::vector<std::string>{"Yes"});
                alert->show();
            },
            platform::ControlEventTouchUpInside);
        screen->view()->addSubview(remove);
        navigationController()->pushViewController(screen, true);
    }
    // Null until openCash has run. The shared pointer keeps the field alive after its screen is
    // popped, so a test can still read what was typed.
    std::shared_ptr<FakeField> field;
};

class ScriptTest : public ScreenTest {
protected:
    // The base set-up comes first because show() needs its host. The application is shared by the
    // whole process, so it is reset before any screen is built on it.
    void SetUp() override {
        ScreenTest::SetUp();
        platform::Application::sharedApplication().resetForTesting();
        accounts = std::make_shared<AccountsScreen>();
        nav = std::make_shared<platform::NavigationController>(accounts);
        show(nav);
    }
    void TearDown() override {
        // Clears what a test left on the shared application, such as touches still being ignored,
        // which would otherwise stop the taps of a later test.
        platform::Application::sharedApplication().resetForTesting();
        ScreenTest::TearDown();
    }
    // Each call makes a new runner over the same host and output. The name "check.txt" stands for
    // the script's file and comes back at the start of each failure message.
    platform::ScriptResult run(const std::string& script) {
        platform::ScriptRunner runner(*host, output);
        return runner.run(script, "check.txt");
    }

    std::shared_ptr<AccountsScreen> accounts;
    std::shared_ptr<platform::NavigationController> nav;
    // Collects the output of all runs in one test; nothing empties it between them.
    std::ostringstream output;
};

// The view-tree check over a screen of one label and what lies around it: a text over a button
// it does not belong to, or cut, is a fault; a button behind something opaque, a bare touch
// area over the text and a button's own title are not.
TEST_F(ScriptTest, TheViewCheckFindsTextsCutOrOverAControl) {
    struct Case {
        const char* name;
        std::string text;
        bool titled;    // the button shows a title (else it is a bare touch area)
        bool coverOver; // an opaque view lies between the button and the label
        // The complete list expected, in order; empty when the check should find nothing.
        std::vector<std::string> faults;
    };
    // The screen starts at y 300, so the button covers x 20 to 90 and y 320 to 344 in the window.
    // The label's frame starts at (60, 320), and its text, 17 high in a frame of 20, is centred at
    // 320 + 1.5 = 321.5. Text and button share x 60 to 90. An overlap is reported with the
    // rectangle of the text itself, a cut text with the label's frame.
    const std::string over = "Label \"Groceries\" (60,321.5,71,17) overlaps Button (20,320,70,24)";
    const Case cases[] = {
        {"text over a titled button", "Groceries", true, false, {over}},
        {"the button lies under an opaque view", "Groceries", true, true, {}},
        {"a bare touch area over the text", "Groceries", false, false, {}},
        {"a text too long for its frame",
         "Food & Dining: Groceries and household things",
         false,
         false,
         {"Label \"Food & Dining: Groceries and household things\" (60,320,160,20) is cut"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<platform::View>(platform::Rect{0, 300, 320, 100});
        auto touch = c.titled ? button("Cancel", {20, 20, 70, 24})
                              : std::make_shared<platform::Button>(platform::Rect{20, 20, 70, 24});
        screen->addSubview(touch);
        // The order of adding is the order of stacking: the cover goes in after the button and
        // before the label, so it hides the button but not the text.
        if (c.coverOver) {
            auto cover = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 100});
            cover->setBackgroundColor(platform::Color::whiteColor());
            screen->addSubview(cover);
        }
        auto label = std::make_shared<platform::Label>(platform::Rect{60, 20, 160, 20});
        label->setText(c.text);
        label->setFont(platform::Font::boldSystemFontOfSize(15));
        screen->addSubview(label);
        host->window().addSubview(screen);
        std::vector<std::string> faults;
        // The window also holds the accounts screen set up by the fixture. Each case's text
        // contains "Groceries", so this keeps the faults of the label under test and drops others.
        for (const auto& fault : platform::viewTreeFaults(host->window()))
            if (fault.find("Groceries") != std::string::npos)
                faults.push_back(fault);
        EXPECT_EQ(faults, c.faults);
        // Takes this case's views away before the next one; a label left behind would add its own
        // faults, which the filter would let through.
        screen->removeFromSuperview();
    }
}

// With checking on, a run prints each fault once, naming the step after which it was seen.
TEST_F(ScriptTest, ACheckedRunPrintsEachFaultOnce) {
    auto label = std::make_shared<platform::Label>(platform::Rect{20, 300, 60, 20});
    label->setText("A text far too long for its frame");
    host->window().addSubview(label);
    platform::ScriptRunner runner(*host, output);
    runner.setChecksViews(true);
    ASSERT_TRUE(runner.run("expect \"Accounts\"\nwait 1\n", "check.txt").ok);
    EXPECT_EQ(output.str(), "view check: check.txt:1: Label \"A text far too long for its frame\" "
                            "(20,300,60,20) is cut\n");
    label->removeFromSuperview();
}

TEST_F(ScriptTest, SampleStackRunsToTheEnd) {
    const std::string shot = platform::FileManager::temporaryDirectory() + "/cash.png";
    // Comment lines and blank lines are passed over. The tap at (160, 140) is in window
    // coordinates: the field's own y of 60 counts from its screen's view, which lies below the
    // bars at the top. That tap must come before type and key, which go to the first responder.
    // The last tap finds the back button by the previous screen's title, and the wait lets the pop
    // finish before "Cash" is looked for.
    const auto result = run("# open the cash account\n"
                            "tap \"Cash\"\n"
                            "wait 0.5\n"
                            "expect \"12.50\"\n"
                            "tap 160,140\n"
                            "type \"Groceries\"\n"
                            "key Backspace\n"
                            "key Return\n"
                            "\n"
                            "dump\n"
                            "screenshot \"" +
                            shot +
                            "\"\n"
                            "drag 160,400 160,300 0.5\n"
                            "swipe 300,400 20,400\n"
                            "doubletap \"Balance 12.50\"\n"
                            "tap \"Accounts\"\n"
                            "wait 1\n"
                            "expect \"Cash\"\n");
    ASSERT_TRUE(result.ok) << result.message;
    // "Groceries" less its last letter through Backspace. Return then reaches insertText as a
    // newline, which adds one to returns and leaves the text alone.
    EXPECT_EQ(accounts->field->text(), "Grocerie");
    EXPECT_EQ(accounts->field->returns, 1);
    // The dump gives the label's frame relative to its parent, so these are the numbers openCash
    // used, not a place in the window.
    EXPECT_THAT(output.str(), HasSubstr("Label (20,20,280,30) \"Balance 12.50\""));
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the back button took the stack back";
}

// One script that must fail: line is the step expected to stop it, counted from 1, and message is
// a part of the text expected, not the whole.
struct FailureCase {
    const char* name;
    std::string script;
    int line;
    std::string message;
};

class ScriptFailureTest : public ScriptTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ScriptFailureTest, StopsAtTheLineThatCannotBeDone) {
    const auto& c = GetParam();
    const auto result = run(c.script);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, c.line);
    EXPECT_THAT(result.message, HasSubstr(c.message));
    // The message itself must also carry the script's name and the line, so that a printed failure
    // can be found without looking at the result's other fields.
    EXPECT_THAT(result.message, HasSubstr("check.txt:" + std::to_string(c.line) + ": "));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ScriptFailureTest,
    ::testing::Values(
        FailureCase{"MissingView", "tap \"Cash\"\nwait 1\ntap \"Savings\"\n", 3,
                    "no visible view shows \"Savings\""},
        FailureCase{"AlertInTheWay", "tap \"Cash\"\nwait 1\ntap \"Delete\"\ntap \"Delete\"\n", 4,
                    "an alert is in the way (\"Delete the account?\""},
        FailureCase{"ExpectedTextMissing", "expect \"Balance\"\n", 1,
                    "the expected text \"Balance\" is not on the screen"},
        FailureCase{"NothingBeingEdited", "type \"12\"\n", 1, "no text is being edited"},
        FailureCase{"UnknownAction", "# fine\nlongpress 1,2\n", 2, "unknown action 'longpress'"},
        FailureCase{"UnknownKey", "key F13\n", 1, "unknown key 'F13'"},
        FailureCase{"UnclosedQuote", "tap \"Cash\n", 1, "not closed"},
        FailureCase{"BadWait", "wait soon\n", 1, "expected a number of seconds"},
        FailureCase{"WaitforTimesOut", "waitfor \"Never\" 0.2\n", 1,
                    "\"Never\" did not appear within 0.2 s"},
        FailureCase{"WaitforWithoutText", "waitfor 12,3\n", 1, "expected a quoted text"},
        FailureCase{"WaitforZeroTimeout", "waitfor \"Cash\" 0\n", 1,
                    "expected a time-out in seconds"},
        FailureCase{"UnwritableScreenshot", "screenshot /nonexistent/dir/x.png\n", 1,
                    "cannot write the screenshot"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptTest, AlertButtonsCanBeTappedAndIgnoredTouchesStopTheScript) {
    // An open alert blocks the views below it but not its own buttons, so "Yes" can be tapped, and
    // afterwards the balance can be seen again.
    EXPECT_TRUE(run("tap \"Cash\"\nwait 1\ntap \"Delete\"\ntap \"Yes\"\nexpect \"12.50\"\n").ok);
    // Nothing here ends the ignoring; TearDown does, by resetting the application.
    platform::Application::sharedApplication().beginIgnoringInteractionEvents();
    const auto result = run("tap \"Delete\"\n");
    EXPECT_THAT(result.message, HasSubstr("touches are being ignored"));
}

TEST_F(ScriptTest, WaitRunsTimersOnTheClock) {
    int fired = 0;
    // The two waits add up over separate runs because the clock is not set back between them: at
    // 1.5 the timer is still pending, and at 1.5 + 0.5 = 2.0 it is due and fires.
    auto timer = platform::Timer::scheduledTimer(2.0, false, [&](platform::Timer&) { ++fired; });
    EXPECT_TRUE(run("wait 1.5\n").ok);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(run("wait 0.5\n").ok);
    EXPECT_EQ(fired, 1);
}

// waitfor works in real time: these tests let real time pass on purpose (a fraction of a second),
// as the other program or thread it waits for would.
double secondsSince(std::chrono::steady_clock::time_point start) {
    // A steady clock is used because it cannot jump when the system's time is changed, which would
    // upset the bounds checked below.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(ScriptTest, WaitforSeesTextThatAnotherThreadPostsLater) {
    auto label = std::make_shared<platform::Label>(platform::Rect{20, 300, 280, 30});
    accounts->view()->addSubview(label);
    const platform::Date clockBefore = platform::Clock::now();
    const auto start = std::chrono::steady_clock::now();
    // The thread holds only a weak pointer and never touches the label itself. The change is
    // posted to the main queue, so the text is set on the thread that runs the script, while
    // waitfor is waiting.
    std::thread peer([weakLabel = std::weak_ptr<platform::Label>(label)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        platform::Queue::main().async([weakLabel] {
            if (auto shown = weakLabel.lock())
                shown->setText("Paired with Tablet");
        });
    });
    // The awaited text is only the beginning of "Paired with Tablet", so a part of a label's text
    // is enough for both steps.
    const auto result = run("waitfor \"Paired with\" 20\nexpect \"Tablet\"\n");
    // The join must come before the ASSERT: a failed ASSERT returns at once, and destroying a
    // thread that is still joinable ends the whole process.
    peer.join();
    ASSERT_TRUE(result.ok) << result.message;
    const double waited = secondsSince(start);
    // The start was taken before the thread was made, and the thread sleeps at least 600 ms before
    // posting, so a shorter wait would mean the text was found too early.
    EXPECT_GE(waited, 0.6);
    EXPECT_LT(waited, 15) << "it returns once the text shows, not at its time-out";
    // The clock moves with the time waited inside the step, which begins a little after the
    // thread was started (much later under the thread checker).
    EXPECT_GE(platform::Clock::now().timeIntervalSinceDate(clockBefore), 0.3)
        << "the program's clock moves with the time waited";
    // The clock may not run ahead of real time; the hundredth of a second allows for small
    // differences between the two measurements.
    EXPECT_LE(platform::Clock::now().timeIntervalSinceDate(clockBefore), waited + 0.01);
}

TEST_F(ScriptTest, WaitforRunsTimersAsRealTimePassesAndGivesUpAtItsTimeOut) {
    auto label = std::make_shared<platform::Label>(platform::Rect{20, 300, 280, 30});
    accounts->view()->addSubview(label);
    auto timer = platform::Timer::scheduledTimer(
        0.2, false, [&label](platform::Timer&) { label->setText("Announced"); });
    auto start = std::chrono::steady_clock::now();
    auto result = run("waitfor \"Announced\" 20\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_GE(secondsSince(start), 0.2) << "the timer fired on the clock, after real time passed";

    start = std::chrono::steady_clock::now();
    result = run("waitfor \"Never\" 0.25\n");
    EXPECT_FALSE(result.ok);
    // Only a lower bound is checked, since a busy machine may take longer than the time-out but
    // must never give up sooner.
    EXPECT_GE(secondsSince(start), 0.25);
}

// @Key stands for the key's text in the language the texts are shown in, English when that
// language lacks it; a key without any text stops the script.
TEST_F(ScriptTest, KeysStandForTheirTextsInTheShownLanguage) {
    const std::string data = LEDRIX_TEST_DATA_DIR;
    // The texts come from two folders, and this bundle is separate from the program's own, so
    // changing its language affects the keys in the script and not the labels on the screen.
    platform::Bundle texts({data + "/generated_resources", data + "/bundle"});
    int taps = 0;
    auto konten = button("Konten", {20, 80, 280, 44});
    konten->addAction([&taps](platform::Control&) { ++taps; }, platform::ControlEventTouchUpInside);
    accounts->view()->addSubview(konten);
    auto note = std::make_shared<platform::Label>(platform::Rect{20, 140, 280, 30});
    // This has to match the English text of the key OnlyInEnglish, which the German run falls back
    // to.
    note->setText("English only, for now");
    accounts->view()->addSubview(note);
    host->runUntilIdle();
    // Like run(), but gives the runner the bundle to look keys up in. The language is set on the
    // bundle before each call.
    auto runWith = [&](const std::string& script) {
        platform::ScriptRunner runner(*host, output, texts);
        return runner.run(script, "keys.txt");
    };

    texts.setLanguage("de");
    // In German the title key stands for "Konten", so the tap lands on the button added above and
    // taps becomes 1. The steps show that expect, tap and waitfor all accept a key.
    auto result = runWith("expect @TransactionsPageTitle\n"
                          "tap @TransactionsPageTitle\n"
                          "waitfor @OnlyInEnglish 5\n"
                          "expect @OnlyInEnglish\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(taps, 1);

    struct Failure {
        const char* language;
        const char* script;
        const char* message;
    };
    const Failure failures[] = {
        {"pt-BR", "tap @TransactionsPageTitle\n", "no visible view shows \"Contas\""},
        {"en", "expect @TransactionsPageTitle\nexpect @NoSuchKey\n",
         "keys.txt:2: expect @NoSuchKey: no text for the key 'NoSuchKey'"},
        {"de", "tap \"@TransactionsPageTitle\"\n",
         "no visible view shows \"@TransactionsPageTitle\""},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.script);
        texts.setLanguage(failure.language);
        result = runWith(failure.script);
        EXPECT_FALSE(result.ok);
        EXPECT_THAT(result.message, HasSubstr(failure.message));
    }
    // None of the failing scripts may have tapped the button on its way, so the count from the
    // German run still stands.
    EXPECT_EQ(taps, 1);
}

TEST(ScriptFile, UnreadableScriptIsReported) {
    platform::HeadlessHost host;
    std::ostringstream out;
    platform::ScriptRunner runner(host, out);
    // A script that cannot be opened comes back as an ordinary failed result, so the caller
    // handles it like a failed step.
    const auto result = runner.runFile("/nonexistent/script.txt");
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.message, HasSubstr("cannot read the script '/nonexistent/script.txt'"));
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string error; // empty: accepted
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AcceptsTheDocumentedOptions) {
    const auto& c = GetParam();
    const auto options = platform::parseCommandLine(c.arguments);
    // An accepted command line must leave the error exactly empty; a refused one is checked for a
    // part of its message.
    if (c.error.empty())
        EXPECT_EQ(options.error, "");
    else
        EXPECT_THAT(options.error, HasSubstr(c.error));
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Window", {}, ""},
        CommandLineCase{"Documents", {"--documents", "/tmp/d"}, ""},
        CommandLineCase{"CloudFolder", {"--cloud", "/home/me/Sync/Ledrix"}, ""},
        CommandLineCase{"CloudWithoutFolder", {"--cloud"}, "needs a value"},
        CommandLineCase{
            "ScriptedRun",
            {"--headless", "--documents", "d", "--script", "s.txt", "--screenshot", "o.png"},
            ""},
        CommandLineCase{"ScriptWithoutHeadless", {"--script", "s.txt"}, "add --headless"},
        CommandLineCase{"MissingValue", {"--headless", "--script"}, "needs a value"},
        CommandLineCase{"Twice", {"--documents", "a", "--documents", "b"}, "given twice"},
        CommandLineCase{"Unknown", {"--fast"}, "unknown option '--fast'"},
        CommandLineCase{
            "PeerPortAndTargets",
            {"--headless", "--peer-port", "47901", "--peer-targets", "127.0.0.1:47902,[::1]:47903"},
            ""},
        CommandLineCase{"PeerPortZero", {"--peer-port", "0"}, "a port from 1 to 65535, not '0'"},
        CommandLineCase{"PeerPortText", {"--peer-port", "near"}, "not 'near'"},
        CommandLineCase{"PeerTargetByName",
                        {"--peer-targets", "127.0.0.1:1,tablet.local:47812"},
                        "'tablet.local:47812' is not a numeric address and port"},
        CommandLineCase{"PeerTargetsEmptyItem",
                        {"--peer-targets", "127.0.0.1:1,"},
                        "'' is not a numeric address"},
        CommandLineCase{"HardwareKeyboard", {"--hardware-keyboard"}, ""},
        CommandLineCase{"TrustAuthority", {"--headless", "--trust-authority", "ca.pem"}, ""},
        CommandLineCase{"CheckViews", {"--headless", "--script", "s.txt", "--check-views"}, ""},
        CommandLineCase{"CheckViewsWithoutScript", {"--headless", "--check-views"}, "add --script"},
        CommandLineCase{
            "TrustAuthorityInTheWindow", {"--trust-authority", "ca.pem"}, "add --headless"},
        CommandLineCase{"ClockBehind", {"--headless", "--clock-offset", "-600"}, ""},
        CommandLineCase{"ClockAhead", {"--headless", "--clock-offset", "+600"}, ""},
        CommandLineCase{"ClockOffsetInTheWindow", {"--clock-offset", "60"}, "add --headless"},
        CommandLineCase{"ClockOffsetInMinutes",
                        {"--headless", "--clock-offset", "10m"},
                        "a whole number of seconds, such as -600, not '10m'"},
        CommandLineCase{"ClockOffsetSignOnly", {"--headless", "--clock-offset", "-"}, "not '-'"},
        CommandLineCase{"ClockOffsetBeyondACentury",
                        {"--headless", "--clock-offset", "9999999999"},
                        "not '9999999999'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, KeepsTheValues) {
    const auto options = platform::parseCommandLine(
        {"--headless", "--documents", "docs", "--script", "s.txt", "--screenshot", "o.png"});
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.documents, "docs");
    EXPECT_EQ(options.script, "s.txt");
    EXPECT_EQ(options.screenshot, "o.png");
    // An option that was not given stays without a value, which a caller can tell apart from any
    // value that was typed.
    EXPECT_FALSE(options.trustAuthority);
    EXPECT_EQ(
        platform::parseCommandLine({"--headless", "--trust-authority", "ca.pem"}).trustAuthority,
        "ca.pem");
    // "off" comes through as the plain word; the parser leaves its meaning to whoever reads the
    // option.
    EXPECT_EQ(platform::parseCommandLine({"--cloud", "off"}).cloud, "off");
    EXPECT_FALSE(options.peerPort);
    EXPECT_FALSE(options.peerTargets);
    const auto peers =
        platform::parseCommandLine({"--peer-port", "47901", "--peer-targets", "127.0.0.1:47902"});
    EXPECT_EQ(peers.peerPort, 47901);
    EXPECT_EQ(peers.peerTargets, (std::vector{platform::PeerAddress{"127.0.0.1", 47902}}));
    EXPECT_FALSE(options.hardwareKeyboard);
    EXPECT_TRUE(platform::parseCommandLine({"--hardware-keyboard"}).hardwareKeyboard);
    EXPECT_TRUE(options.files.empty());
}

TEST(CommandLine, TakesStatementFilesAmongTheOptionsAndEveryArgumentAfterTheEndMark) {
    // "docs" is taken as the value of --documents, so only the two names around that pair count as
    // files. After "--" nothing is read as an option, so "--strange.ofx" and "-" are files too.
    // The files keep the order in which they were given.
    const auto options = platform::parseCommandLine(
        {"may.ofx", "--documents", "docs", "june.qfx", "--", "--strange.ofx", "-"});
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.documents, "docs");
    EXPECT_EQ(options.files,
              (std::vector<std::string>{"may.ofx", "june.qfx", "--strange.ofx", "-"}));
    // A value is never taken for a file.
    EXPECT_TRUE(platform::parseCommandLine({"--documents", "statement.ofx"}).files.empty());
}

} // namespace
} // namespace ledrix::test
