// The search bar and the search display controller: the order of the controller's and the bar's
// calls through a whole search, the dimming cover while the text is empty, the results table
// reloading when the delegate agrees, and Cancel ending it all.
#include "uikit_fixture.h"

#include "platform/foundation/bundle.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/controller.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/label.h"
#include "platform/uikit/search_display_controller.h"

#include <gtest/gtest.h>

namespace {

using ledrix::test::ViewTest;
using namespace platform;

// One object plays the screen, both delegates and the table's data source, so a single log shows
// how their calls interleave. Entries from the search bar begin with "bar"; those without it come
// from the display controller or the table.
class SearchScreen : public ViewController,
                     public SearchBarDelegate,
                     public SearchDisplayDelegate,
                     public TableViewDataSource,
                     public TableViewDelegate {
public:
    std::vector<std::string> log;
    // Chosen for their beginnings: "G" matches three, "Ga" two, "Gar" one and "B" one.
    std::vector<std::string> payees{"Grocer", "Garage", "Bakery", "Gas station"};
    std::vector<std::string> results;
    // The answer given when the controller asks whether to reload; a test changes it to keep the
    // table as it is.
    bool reloadOnChange = true;

    // SearchBarDelegate
    void searchBarTextDidBeginEditing(SearchBar&) override { log.push_back("bar didBegin"); }
    void searchBarTextDidEndEditing(SearchBar&) override { log.push_back("bar didEnd"); }
    // Refills the results before the controller asks about reloading, so a reload that follows
    // reads the new matches.
    void searchBarTextDidChange(SearchBar&, const std::string& text) override {
        log.push_back("bar textDidChange '" + text + "'");
        results.clear();
        // A payee matches when it starts with the text, with case counted. Empty text would be
        // found at the start of any name, so it is ruled out first and gives no results.
        for (const auto& payee : payees)
            if (!text.empty() && payee.rfind(text, 0) == 0)
                results.push_back(payee);
    }
    void searchBarSearchButtonClicked(SearchBar&) override { log.push_back("bar search"); }
    void searchBarCancelButtonClicked(SearchBar&) override { log.push_back("bar cancel"); }

    // SearchDisplayDelegate
    void searchDisplayControllerWillBeginSearch(SearchDisplayController&) override {
        log.push_back("willBeginSearch");
    }
    void searchDisplayControllerDidBeginSearch(SearchDisplayController&) override {
        log.push_back("didBeginSearch");
    }
    void searchDisplayControllerWillEndSearch(SearchDisplayController&) override {
        log.push_back("willEndSearch");
    }
    void searchDisplayControllerDidEndSearch(SearchDisplayController&) override {
        log.push_back("didEndSearch");
    }
    bool searchDisplayControllerShouldReloadTableForSearchString(SearchDisplayController&,
                                                                 const std::string& text) override {
        log.push_back("shouldReload '" + text + "'");
        // The question is logged whatever the answer, so the log alone does not tell whether the
        // table reloaded.
        return reloadOnChange;
    }
    void searchDisplayControllerDidLoadSearchResultsTableView(SearchDisplayController&,
                                                              TableView&) override {
        log.push_back("didLoadTable");
    }
    void searchDisplayControllerWillShowSearchResultsTableView(SearchDisplayController&,
                                                               TableView&) override {
        log.push_back("willShowTable");
    }
    void searchDisplayControllerDidShowSearchResultsTableView(SearchDisplayController&,
                                                              TableView&) override {
        log.push_back("didShowTable");
    }
    void searchDisplayControllerWillHideSearchResultsTableView(SearchDisplayController&,
                                                               TableView&) override {
        log.push_back("willHideTable");
    }
    void searchDisplayControllerDidHideSearchResultsTableView(SearchDisplayController&,
                                                              TableView&) override {
        log.push_back("didHideTable");
    }

    // The results table
    int tableViewNumberOfRowsInSection(TableView&, int) override {
        // Reads the results as they are at the time of the call, not as they were when the search
        // began.
        return static_cast<int>(results.size());
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&,
                                                                  const IndexPath& path) override {
        auto cell = std::make_shared<TableViewCell>();
        // The row must lie within the current results; the index is used as it comes.
        cell->textLabel()->setText(results[static_cast<std::size_t>(path.row)]);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& path) override {
        // The name is looked up in the results rather than read from the tapped cell.
        log.push_back("picked " + results[static_cast<std::size_t>(path.row)]);
    }

    // Hands over the entries and leaves the log empty in one step, so the next check sees only
    // later calls.
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

class SearchTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        screen = std::make_shared<SearchScreen>();
        // Starts 20 points down and is 460 high, ending at 480. The frames of the cover and the
        // table are measured within this view.
        screen->view()->setFrame({0, 20, 320, 460});
        bar = std::make_shared<SearchBar>(Rect{0, 0, 320, 44});
        bar->setPlaceholder("Search");
        // The bar keeps this delegate after the controller is attached: the tests expect the bar's
        // own calls as well as the controller's.
        bar->setDelegate(screen);
        screen->view()->addSubview(bar);
        search = std::make_shared<SearchDisplayController>(bar, screen);
        search->setDelegate(screen);
        search->setSearchResultsDataSource(screen);
        search->setSearchResultsDelegate(screen);
        window().addSubview(screen->view());
        host->runUntilIdle();
    }
    void TearDown() override {
        // The controller goes first, while the bar and the screen it was built with still exist.
        search.reset();
        // The keyboard is shared by the whole process, so its state would otherwise carry over
        // into the next test.
        Keyboard::shared().reset();
        ViewTest::TearDown();
    }
    std::shared_ptr<SearchScreen> screen;
    std::shared_ptr<SearchBar> bar;
    std::shared_ptr<SearchDisplayController> search;
};

// Follows one search from the first tap to Cancel. The steps build on each other: the typed text,
// the open table and the delegate's answer carry over from one block to the next.
TEST_F(SearchTest, AWholeSearchCallsTheControllerAndTheBarInOrder) {
    // A tap on the text field is enough to start the search, and the controller's delegate hears
    // of it before the bar's does.
    ASSERT_TRUE(host->tap(*bar->textField()));
    EXPECT_EQ(screen->take(),
              (std::vector<std::string>{"willBeginSearch", "didBeginSearch", "bar didBegin"}));
    EXPECT_TRUE(search->isActive());
    EXPECT_TRUE(bar->showsCancelButton());
    ASSERT_TRUE(search->dimmingView());
    // The cover begins under the 44-point bar and takes the rest of the screen: 460 - 44 = 416.
    EXPECT_EQ(search->dimmingView()->frame(), Rect(0, 44, 320, 416));

    // Each letter is a change of its own. The first one creates the table and shows it; the second
    // finds it showing, so just the question about reloading follows.
    Keyboard::shared().typeText("Ga");
    EXPECT_EQ(screen->take(),
              (std::vector<std::string>{"bar textDidChange 'G'", "shouldReload 'G'", "didLoadTable",
                                        "willShowTable", "didShowTable", "bar textDidChange 'Ga'",
                                        "shouldReload 'Ga'"}));
    EXPECT_FALSE(search->dimmingView());
    auto results = search->searchResultsTableView();
    // The table takes the place of the cover, in the same view and with the same frame.
    EXPECT_EQ(results->superview(), screen->view());
    EXPECT_EQ(results->frame(), Rect(0, 44, 320, 416));
    host->runUntilIdle();
    // "Garage" and "Gas station".
    EXPECT_EQ(results->visibleCells().size(), 2u);

    // A delegate that answers no keeps the table as it was.
    screen->reloadOnChange = false;
    Keyboard::shared().typeText("r");
    host->runUntilIdle();
    // The data has already narrowed to "Garage" while the table still shows two cells, which
    // proves that it was not reloaded.
    EXPECT_EQ(screen->results.size(), 1u);
    EXPECT_EQ(results->visibleCells().size(), 2u);
    screen->take();

    // Emptied text: the table goes and the cover comes back.
    for (int i = 0; i < 3; ++i)
        Keyboard::shared().pressKey(Key::Backspace);
    const auto emptied = screen->take();
    // Only the end of the log matters here, as the first two key presses leave their own entries
    // before it. No "shouldReload" comes between the change to empty text and the hiding of the
    // table.
    EXPECT_EQ(std::vector<std::string>(emptied.end() - 3, emptied.end()),
              (std::vector<std::string>{"bar textDidChange ''", "willHideTable", "didHideTable"}));
    EXPECT_TRUE(search->dimmingView());

    // The Search key goes to the bar's delegate; a result can be picked.
    Keyboard::shared().typeText("B");
    // Return stands for the Search key while the bar is being edited.
    Keyboard::shared().pressKey(Key::Return);
    host->runUntilIdle();
    // The row's centre is in the table's coordinates; converting it to a null view gives the
    // window point that the tap needs.
    host->tap(
        results->convertPointToView(results->rectForRowAtIndexPath({0, 0}).center(), nullptr));
    auto picked = screen->take();
    // The delegate still answers no to reloading at this point, and the row can be picked all the
    // same.
    EXPECT_EQ(std::vector<std::string>(picked.end() - 2, picked.end()),
              (std::vector<std::string>{"bar search", "picked Bakery"}));

    // Cancel ends the search: the bar is emptied and the keyboard goes.
    ASSERT_TRUE(host->tap(*bar->cancelButton()));
    // The bar's delegate hears of Cancel first, and the controller's end calls enclose the rest.
    // The table is hidden because "B" was still in the field. Emptying the bar adds no
    // "textDidChange" entry.
    EXPECT_EQ(screen->take(),
              (std::vector<std::string>{"bar cancel", "willEndSearch", "willHideTable",
                                        "didHideTable", "bar didEnd", "didEndSearch"}));
    EXPECT_FALSE(search->isActive());
    EXPECT_EQ(bar->text(), "");
    EXPECT_FALSE(bar->showsCancelButton());
    EXPECT_FALSE(search->dimmingView());
    // The test's own pointer keeps the table alive, so it can be asked whether it has left the
    // screen.
    EXPECT_FALSE(results->superview());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(SearchTest, ATapOnTheCoverEndsTheSearch) {
    host->tap(*bar->textField());
    host->runUntilIdle();
    screen->take();
    // In the window the cover starts at 20 + 44 = 64, so y = 150 falls on it.
    host->tap({160, 150}); // above the keyboard
    // No "bar cancel", since the button was not used, and no hiding of a table, since no text was
    // typed to bring one up.
    EXPECT_EQ(screen->take(),
              (std::vector<std::string>{"willEndSearch", "bar didEnd", "didEndSearch"}));
    EXPECT_FALSE(search->isActive());
    // A controller that goes away leaves the bar working on its own.
    search.reset();
    host->tap(*bar->textField());
    Keyboard::shared().typeText("x");
    // Neither a "willBeginSearch" nor a "shouldReload" is among the calls, so the bar is no longer
    // tied to the search display.
    EXPECT_EQ(screen->take(), (std::vector<std::string>{"bar didBegin", "bar textDidChange 'x'"}));
}

// The bar's Cancel and the key panel's words are those of the language chosen when they show, and
// a longer word widens the button rather than being cut.
TEST_F(SearchTest, CancelAndTheKeyWordsAreInTheLanguageChosenWhenTheyShow) {
    // The words expected in one language: the bar's button, the Search key and the space key.
    struct Row {
        const char* language;
        const char* cancel;
        const char* search;
        const char* space;
    };
    for (const Row& row :
         {Row{"en", "Cancel", "Search", "space"}, Row{"de", "Abbrechen", "Suchen", "Leerzeichen"},
          Row{"fr", "Annuler", "Rechercher", "espace"}}) {
        SCOPED_TRACE(row.language);
        // Set before the tap because the words are chosen when the button and keys show.
        Bundle::mainBundle().setLanguage(row.language);
        ASSERT_TRUE(host->tap(*bar->textField()));
        host->runUntilIdle();
        EXPECT_EQ(bar->cancelButton()->titleForState(ControlStateNormal), row.cancel);
        const Rect button = bar->cancelButton()->frame();
        // The constant acts as a least width, which a short word such as "Cancel" does not go
        // below.
        EXPECT_GE(button.size.width, SearchBar::kCancelButtonWidth);
        // Measures the word in the label's own font; if the label were narrower than this, the
        // word would be cut.
        EXPECT_LE(sizeWithFont(row.cancel, bar->cancelButton()->titleLabel()->font()).width,
                  bar->cancelButton()->titleLabel()->frame().size.width);
        // A wider button must take its room from the text field and not lie over it.
        EXPECT_LE(bar->textField()->frame().maxX(), button.minX());
        const std::string panel = host->dumpViewTree();
        // The quotes are part of the search, so the word has to be a whole title and not a piece
        // of a longer one.
        for (const char* word : {row.search, row.space})
            EXPECT_NE(panel.find('"' + std::string(word) + '"'), std::string::npos) << word;
        // Ends the search, so the next language starts with the button and keys gone and has them
        // shown anew.
        ASSERT_TRUE(host->tap(*bar->cancelButton()));
        host->runUntilIdle();
    }
    // The bundle is shared too, so English is put back for the tests that run afterwards.
    Bundle::mainBundle().setLanguage("en");
}

} // namespace
