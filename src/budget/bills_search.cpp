// The search of the bills tab (list mode only): the bar heading the table, the display
// controller's results table, the nothing-found cover and the one flag that blocks touches while
// a search runs.
#include "budget/bills_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/wait_view.h"

#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/image.h"
#include "platform/uikit/application.h"
#include "platform/uikit/image_view.h"

namespace ledrix {
namespace {

std::shared_ptr<DatabaseProvider> billsSearchDataProvider() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

} // namespace

// --- Search --------------------------------------------------------------------------------------

bool BillsViewController::isSearchActive() const {
    return searchActive_;
}

// Calling this again with a bar in place, or before the table is built, changes nothing. The bar
// sits in a container because the table header spans the full width while the bar keeps 7 points
// free on both sides: a 320 wide table gives a bar from 7 to 313.
void BillsViewController::createSearchBar() {
    if (searchBar_ || !table_)
        return;
    const double width = table_->bounds().size.width;
    auto container = std::make_shared<platform::View>(platform::Rect{0, 0, width, 44});
    container->setBackgroundColor(platform::Color::clearColor());
    searchBar_ = std::make_shared<platform::SearchBar>(platform::Rect{7, 0, width - 14, 44});
    searchBar_->setTintColor(platform::Color::rgba(0.812, 0.682, 0.49));
    searchBar_->setPlaceholder(localizedString("SearchType"));
    searchBar_->setDelegate(std::weak_ptr<platform::SearchBarDelegate>(self()));
    container->addSubview(searchBar_);
    // The display controller uses this screen as data source and delegate of its own results
    // table; the table methods tell that table from table_ by its address.
    searchController_ = std::make_shared<platform::SearchDisplayController>(
        searchBar_, std::weak_ptr<platform::ViewController>(self()));
    searchController_->setDelegate(std::weak_ptr<platform::SearchDisplayDelegate>(self()));
    searchController_->setSearchResultsDataSource(
        std::weak_ptr<platform::TableViewDataSource>(self()));
    searchController_->setSearchResultsDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    table_->setTableHeaderView(container);
}

// Bar and display controller go together, since the controller was built around this bar. With
// both null, createSearchBar can build a fresh pair.
void BillsViewController::deleteSearchBar() {
    if (searchBar_)
        searchBar_->removeFromSuperview();
    searchBar_.reset();
    searchController_.reset();
    if (table_)
        table_->setTableHeaderView(nullptr);
}

// Shared by typing, the search button and a data change. A search that starts before the last one
// has ended finds touchesBlocked_ set and adds no second block, so one release is enough.
void BillsViewController::startSearch(const std::string& text) {
    if (!touchesBlocked_) {
        touchesBlocked_ = true;
        platform::Application::sharedApplication().beginIgnoringInteractionEvents();
    }
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->showWaitWindowWithType(kWaitViewTypeSearch);
    // Without logic nothing would report back, so an empty result is delivered at once;
    // searchCompleted then hides the wait window and frees the touches.
    if (transactionLogic_)
        transactionLogic_->searchTransactions(text);
    else
        searchCompleted({});
}

// Ends the block only if startSearch began one, so the cancel, end and completion paths can call
// it in whatever order they come.
void BillsViewController::releaseSearchTouches() {
    if (!touchesBlocked_)
        return;
    touchesBlocked_ = false;
    platform::Application::sharedApplication().endIgnoringInteractionEvents();
}

void BillsViewController::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
    // The former answer no longer belongs to this text. With the flag down, an empty result list
    // is not yet taken for nothing found.
    searchDelivered_ = false;
    notFoundView_->removeFromSuperview();
    if (text.empty()) {
        searchResultArray_.clear();
        if (searchController_)
            searchController_->searchResultsTableView()->reloadData();
        return;
    }
    const auto provider = billsSearchDataProvider();
    const auto settings = provider ? provider->settingsHandler() : nullptr;
    // Search type 0 searches while typing; with another type, or without settings, the text waits
    // for the search button.
    if (settings && settings->searchType() == 0)
        startSearch(text);
}

void BillsViewController::searchBarSearchButtonClicked(platform::SearchBar& bar) {
    startSearch(bar.text());
}

void BillsViewController::searchBarCancelButtonClicked(platform::SearchBar&) {
    if (transactionLogic_)
        transactionLogic_->cancelSearch();
    // A cancelled search delivers nothing: the wait and the touches end here.
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
    releaseSearchTouches();
}

void BillsViewController::searchDisplayControllerWillBeginSearch(
    platform::SearchDisplayController&) {
    searchActive_ = true;
    searchDelivered_ = false;
    searchResultArray_.clear();
    const std::weak_ptr<BillsViewController> weak = self();
    platform::View::animateWithDuration(0.1, 0, platform::ViewAnimationOptionCurveLinear, [weak] {
        if (const auto screen = weak.lock()) {
            if (screen->searchBar_)
                screen->searchBar_->setFrame({0, 0, 320, 44});
            screen->table_->setFrame({0, 0, 320, 416});
        }
    });
    if (searchController_) {
        const auto results = searchController_->searchResultsTableView();
        results->setBackgroundColor(platform::Color::clearColor());
        results->setBackgroundView(std::make_shared<platform::ImageView>(
            platform::Image::imageNamed("searchBackground.png")));
        results->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    }
}

void BillsViewController::searchDisplayControllerWillEndSearch(platform::SearchDisplayController&) {
    auto& application = platform::Application::sharedApplication();
    // This begin has its own end at the bottom and is independent of touchesBlocked_, which
    // releaseSearchTouches settles in between.
    application.beginIgnoringInteractionEvents();
    searchActive_ = false;
    if (transactionLogic_)
        transactionLogic_->cancelSearch();
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
    releaseSearchTouches();
    const double height = view()->bounds().size.height;
    // Back to the list-mode place under the segmented control: top 100 and 9 points free below, so
    // a view 460 high gives the table 351.
    table_->setFrame({0, 100, 320, height - 109});
    searchResultArray_.clear();
    const std::weak_ptr<BillsViewController> weak = self();
    // A new bar and display controller take the place of the used ones once this one is done.
    platform::Queue::main().after(0.01, [weak] {
        if (const auto screen = weak.lock()) {
            // The calendar may have been opened during the delay, and calendar mode has no search
            // bar.
            if (screen->calendarShow())
                return;
            screen->deleteSearchBar();
            screen->createSearchBar();
        }
    });
    notFoundView_->removeFromSuperview();
    application.endIgnoringInteractionEvents();
}

// The cover needs three things: an answer has arrived, it is empty, and there is a results table
// to lie over. Before the answer, an empty list may just mean that the search is still running.
void BillsViewController::showNotFoundViewIfNeed(platform::TableView* resultsTable) {
    if (!searchDelivered_ || !searchResultArray_.empty() || !resultsTable) {
        notFoundView_->removeFromSuperview();
        return;
    }
    notFoundView_->setFrame(resultsTable->frame());
    view()->addSubview(notFoundView_);
}

void BillsViewController::searchDisplayControllerDidShowSearchResultsTableView(
    platform::SearchDisplayController&, platform::TableView& table) {
    showNotFoundViewIfNeed(&table);
}

void BillsViewController::searchDisplayControllerWillHideSearchResultsTableView(
    platform::SearchDisplayController&, platform::TableView& table) {
    notFoundView_->removeFromSuperview();
    searchResultArray_.clear();
    table.reloadData();
}

void BillsViewController::searchCompleted(const Transactions& found) {
    searchResultArray_ = found;
    searchDelivered_ = true;
    platform::TableView* results = nullptr;
    if (searchController_) {
        results = searchController_->searchResultsTableView().get();
        results->reloadData();
    }
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
    // An answer that arrives after the search was closed must not lay the cover over the ordinary
    // list, yet the touches still have to be released.
    if (isSearchActive())
        showNotFoundViewIfNeed(results);
    releaseSearchTouches();
}

} // namespace ledrix
