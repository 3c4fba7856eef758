/*
 * Moves a screen between three looks: idle, dimmed by a cover, and showing a results table.
 * setActive and searchBarTextDidChange drive the changes, while showResults and hideResults swap
 * the table in and out, with resultsShown_ keeping either from running twice. The bar and the
 * cover are each given a plain pointer to the controller, so the destructor clears both. The
 * contents controller is held weakly, and nothing is placed on screen once it or its view is gone.
 */
#include "platform/uikit/search_display_controller.h"

#include "platform/uikit/controller.h"

namespace platform {

namespace {

// The dark cover over the screen while the search text is empty; a tap on it ends the search.
class DimmingView : public View {
public:
    explicit DimmingView(SearchDisplayController& controller) : controller_(&controller) {
        setBackgroundColor(Color::white(0, 0.8));
    }
    void detach() { controller_ = nullptr; }
    void touchesEnded(const TouchSet&, const Event&) override {
        // Ending the search takes this view off the screen and runs delegate code, which may drop
        // the last references to it. The local pointer keeps the view alive until the handler
        // returns.
        auto keep = sharedFromThis();
        if (controller_)
            controller_->setActive(false, true);
    }
    std::string className() const override { return "SearchDimmingView"; }

private:
    SearchDisplayController* controller_;
};

} // namespace

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> searchBar,
                                                 std::weak_ptr<ViewController> contentsController)
    : searchBar_(std::move(searchBar)), contentsController_(std::move(contentsController)) {
    if (searchBar_)
        searchBar_->setDisplayController(this);
}

SearchDisplayController::~SearchDisplayController() {
    // Another controller may have registered with the bar since, and its pointer must stay.
    if (searchBar_ && searchBar_->displayController() == this)
        searchBar_->setDisplayController(nullptr);
    if (cover_) {
        // The cast holds because setActive makes cover_ as a DimmingView. A caller that kept the
        // result of dimmingView() can outlive the controller, and a later touch then finds a null
        // pointer.
        static_cast<DimmingView*>(cover_.get())->detach();
        cover_->removeFromSuperview();
    }
    if (resultsTable_)
        resultsTable_->removeFromSuperview();
}

void SearchDisplayController::setSearchResultsDataSource(
    std::weak_ptr<TableViewDataSource> dataSource) {
    resultsDataSource_ = dataSource;
    if (resultsTable_)
        resultsTable_->setDataSource(std::move(dataSource));
}

void SearchDisplayController::setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    resultsDelegate_ = delegate;
    if (resultsTable_)
        resultsTable_->setDelegate(std::move(delegate));
}

std::shared_ptr<TableView> SearchDisplayController::searchResultsTableView() {
    if (!resultsTable_) {
        resultsTable_ = std::make_shared<TableView>(coverFrame(), TableViewStyle::Plain);
        // The setters may have run before the table existed, so their stored values are applied
        // here.
        resultsTable_->setDataSource(resultsDataSource_);
        resultsTable_->setDelegate(resultsDelegate_);
        // resultsTable_ is already set, so a delegate that asks for the table during this call
        // gets the same one.
        if (auto delegate = this->delegate())
            delegate->searchDisplayControllerDidLoadSearchResultsTableView(*this, *resultsTable_);
    }
    return resultsTable_;
}

std::shared_ptr<View> SearchDisplayController::dimmingView() const {
    return cover_ && cover_->superviewPointer() ? cover_ : nullptr;
}

Rect SearchDisplayController::coverFrame() const {
    auto contents = contentsController_.lock();
    auto view = contents ? contents->view() : nullptr;
    if (!view || !searchBar_)
        return {};
    const Rect bar = searchBar_->convertRectToView(searchBar_->bounds(), view.get());
    const Rect b = view->bounds();
    // A bar scrolled above the visible part must not pull the cover up with it. In a 320 × 460
    // view with the bar ending at 44 the frame is {0, 44, 320, 416}; with the bar ending at -20
    // the top stays at 0.
    const double top = std::max(b.minY(), bar.maxY());
    return {b.minX(), top, b.width(), std::max(0.0, b.maxY() - top)};
}

void SearchDisplayController::setActive(bool active, bool animated) {
    if (active == active_)
        return;
    auto delegate = this->delegate();
    auto contents = contentsController_.lock();
    auto view = contents ? contents->view() : nullptr;
    if (active) {
        if (delegate)
            delegate->searchDisplayControllerWillBeginSearch(*this);
        // Set before the bar takes focus: the begin-editing callback calls setActive(true, true)
        // again, and that call must stop at the check above.
        active_ = true;
        searchBar_->setShowsCancelButton(true, animated);
        if (!cover_)
            cover_ = std::make_shared<DimmingView>(*this);
        if (view) {
            cover_->setFrame(coverFrame());
            view->addSubview(cover_);
        }
        if (!searchBar_->isFirstResponder())
            searchBar_->becomeFirstResponder();
        if (delegate)
            delegate->searchDisplayControllerDidBeginSearch(*this);
        // Text left in the bar goes through the normal path at once, so the results replace the
        // cover just added.
        if (!searchBar_->text().empty())
            searchBarTextDidChange(searchBar_->text());
        return;
    }
    if (delegate)
        delegate->searchDisplayControllerWillEndSearch(*this);
    hideResults();
    if (cover_)
        cover_->removeFromSuperview();
    // Cleared before the bar is emptied, so that a text change reported from there is ignored and
    // cannot bring the cover back.
    active_ = false;
    searchBar_->setText("");
    searchBar_->setShowsCancelButton(false, animated);
    searchBar_->resignFirstResponder();
    if (delegate)
        delegate->searchDisplayControllerDidEndSearch(*this);
}

void SearchDisplayController::showResults() {
    auto contents = contentsController_.lock();
    auto view = contents ? contents->view() : nullptr;
    // Fetched before the checks, so the first call loads the table, and tells the delegate so,
    // even if it cannot be shown. Later calls with the table in place stop below.
    auto table = searchResultsTableView();
    if (resultsShown_ || !view)
        return;
    auto delegate = this->delegate();
    table->setFrame(coverFrame());
    if (delegate)
        delegate->searchDisplayControllerWillShowSearchResultsTableView(*this, *table);
    view->addSubview(table);
    resultsShown_ = true;
    if (cover_)
        cover_->removeFromSuperview();
    if (delegate)
        delegate->searchDisplayControllerDidShowSearchResultsTableView(*this, *table);
}

void SearchDisplayController::hideResults() {
    if (!resultsShown_ || !resultsTable_)
        return;
    auto delegate = this->delegate();
    if (delegate)
        delegate->searchDisplayControllerWillHideSearchResultsTableView(*this, *resultsTable_);
    resultsTable_->removeFromSuperview();
    resultsShown_ = false;
    if (delegate)
        delegate->searchDisplayControllerDidHideSearchResultsTableView(*this, *resultsTable_);
}

void SearchDisplayController::searchBarDidBeginEditing() {
    setActive(true, true);
}

void SearchDisplayController::searchBarTextDidChange(const std::string& text) {
    if (!active_)
        return;
    if (text.empty()) {
        hideResults();
        auto contents = contentsController_.lock();
        if (auto view = contents ? contents->view() : nullptr; view && cover_) {
            cover_->setFrame(coverFrame());
            view->addSubview(cover_);
        }
        return;
    }
    auto delegate = this->delegate();
    // The delegate is asked before the table appears, which lets it prepare its rows for the new
    // text. A no leaves the old rows but still shows the table.
    const bool reload =
        !delegate || delegate->searchDisplayControllerShouldReloadTableForSearchString(*this, text);
    showResults();
    if (reload && resultsTable_)
        resultsTable_->reloadData();
}

void SearchDisplayController::searchBarCancelClicked() {
    setActive(false, true);
}

} // namespace platform
