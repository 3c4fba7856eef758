// A search display controller: runs a search over a screen through a search bar. Editing the bar
// makes the search active: a dark cover dims the screen below the bar while the text is empty;
// once there is text, the controller's own results table (data source and delegate given by the
// screen) takes the cover's place; Cancel ends the search, empties the bar and hides it all.
//
//   search = std::make_shared<platform::SearchDisplayController>(bar, screen);
//   search->setDelegate(screen);
//   search->setSearchResultsDataSource(screen);
//   search->setSearchResultsDelegate(screen);
//
// The delegate hears, in this order:
//   begin:  will-begin-search, did-begin-search (the bar's delegate hears did-begin-editing next)
//   text:   should-reload-table-for-search-string (the table reloads when it answers yes), then,
//           for the first text, did-load (once per table), will-show and did-show the results
//           table; text emptied again: will-hide and did-hide it, and the cover comes back
//   end:    will-end-search, will-hide and did-hide the results table when shown,
//           did-end-search
// The results table and the cover cover the contents screen's view below the bar.
#pragma once

#include "platform/uikit/search_bar.h"
#include "platform/uikit/table_view.h"

#include <memory>
#include <string>

namespace platform {

class SearchDisplayController;
class ViewController;

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController&) {}
    virtual bool searchDisplayControllerShouldReloadTableForSearchString(SearchDisplayController&,
                                                                         const std::string&) {
        return true;
    }
    virtual void searchDisplayControllerDidLoadSearchResultsTableView(SearchDisplayController&,
                                                                      TableView&) {}
    virtual void searchDisplayControllerWillShowSearchResultsTableView(SearchDisplayController&,
                                                                       TableView&) {}
    virtual void searchDisplayControllerDidShowSearchResultsTableView(SearchDisplayController&,
                                                                      TableView&) {}
    virtual void searchDisplayControllerWillHideSearchResultsTableView(SearchDisplayController&,
                                                                       TableView&) {}
    virtual void searchDisplayControllerDidHideSearchResultsTableView(SearchDisplayController&,
                                                                      TableView&) {}
};

class SearchDisplayController {
public:
    SearchDisplayController(std::shared_ptr<SearchBar> searchBar,
                            std::weak_ptr<ViewController> contentsController);
    ~SearchDisplayController();
    SearchDisplayController(const SearchDisplayController&) = delete;
    SearchDisplayController& operator=(const SearchDisplayController&) = delete;

    const std::shared_ptr<SearchBar>& searchBar() const { return searchBar_; }
    std::shared_ptr<ViewController> searchContentsController() const {
        return contentsController_.lock();
    }
    void setDelegate(std::weak_ptr<SearchDisplayDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<SearchDisplayDelegate> delegate() const { return delegate_.lock(); }
    void setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    void setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> delegate);
    // Made on first use.
    std::shared_ptr<TableView> searchResultsTableView();
    // The dimming cover, for tests and the dump (empty while not shown).
    std::shared_ptr<View> dimmingView() const;

    bool isActive() const { return active_; }
    void setActive(bool active) { setActive(active, false); }
    void setActive(bool active, bool animated);

    // --- From the search bar -------------------------------------------------------------------
    void searchBarDidBeginEditing();
    void searchBarTextDidChange(const std::string& text);
    void searchBarCancelClicked();

private:
    Rect coverFrame() const;
    void showResults();
    void hideResults();

    std::shared_ptr<SearchBar> searchBar_;
    std::weak_ptr<ViewController> contentsController_;
    std::weak_ptr<SearchDisplayDelegate> delegate_;
    std::weak_ptr<TableViewDataSource> resultsDataSource_;
    std::weak_ptr<TableViewDelegate> resultsDelegate_;
    std::shared_ptr<TableView> resultsTable_;
    std::shared_ptr<View> cover_;
    bool active_ = false;
    bool resultsShown_ = false;
};

} // namespace platform
