/*
 * Shows the rows of a data source as cells, making cells just for the rows that cross the visible
 * bounds and keeping the others in a pool by reuse identifier. rebuildGeometry asks the data
 * source and delegate for counts and heights and stores running offsets in sections_; the rect,
 * hit test and tiling code reads those offsets. Setters clear loaded_ to have them rebuilt at the
 * next layout or geometry query. Row and section changes go through applyRowChange, which
 * rebuilds, checks the new counts against the expected ones and lays out again, so the data source
 * must already hold the new data by then. Selection, delete confirmation and reordering keep their
 * state as index paths in the table and copy it to the cells in configureCell.
 */
#include "platform/uikit/table_view.h"

#include "platform/foundation/programming_error.h"
#include "platform/uikit/label.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Walks up from a touched view to the cell that holds it. The cell must be a direct subview of the
// table, so a cell of another table nested inside a row is passed over. The result is null for a
// touch on a header or on the bare table.
std::shared_ptr<TableViewCell> cellAbove(View* view, const View* table) {
    for (; view && view != table; view = view->superviewPointer())
        if (auto* cell = dynamic_cast<TableViewCell*>(view);
            cell && view->superviewPointer() == table)
            return std::static_pointer_cast<TableViewCell>(cell->sharedFromThis());
    return nullptr;
}

} // namespace

// The grouped style uses the same spacing above and below a section, while the plain style starts
// from the plain header height for both. In the plain style these heights take effect just for
// sections that have a title or a view; see rebuildGeometry.
TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame), style_(style),
      sectionHeaderHeight_(style == TableViewStyle::Grouped ? kGroupedSpacing : kPlainHeaderHeight),
      sectionFooterHeight_(style == TableViewStyle::Grouped ? kGroupedSpacing
                                                            : kPlainHeaderHeight) {
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgba(0.77, 0.80, 0.84)
                                                        : Color::whiteColor());
    setAlwaysBounceVertical(true);
    setShowsHorizontalScrollIndicator(false);
}

TableView::~TableView() = default;

// Clearing loaded_ puts off the questions to the new source until the next layout or geometry
// query, so a program can set several properties in a row at the cost of one rebuild.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    loaded_ = false;
    setNeedsLayout();
}

// The delegate is also handed to the scroll view, which keeps its own weak pointer for the
// scrolling calls. Row heights, header heights and header views come from the delegate, so the
// geometry has to be built again.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    delegate_ = delegate;
    std::weak_ptr<ScrollViewDelegate> scrolling = delegate.lock();
    ScrollView::setDelegate(scrolling);
    loaded_ = false;
    setNeedsLayout();
}

// --- Look ----------------------------------------------------------------------------------------

void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = height;
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    loaded_ = false;
    setNeedsLayout();
}

// The separator is part of a cell's look and not of the geometry, so the cells on screen are
// configured again in place and loaded_ stays as it is.
void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    setNeedsLayout();
    for (auto& [path, cell] : visible_)
        configureCell(*cell, path);
}

void TableView::setSeparatorColor(const Color& color) {
    separatorColor_ = color;
    for (auto& [path, cell] : visible_)
        configureCell(*cell, path);
}

// The background takes no touches and goes in at index 0. makeCell counts on that position when it
// inserts cells just above it.
void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setUserInteractionEnabled(false);
        insertSubviewAtIndex(backgroundView_, 0);
    }
    setNeedsLayout();
}

// The height of the header view shifts the sections below it, so the offsets are rebuilt. The
// view's own frame gives that height, and layout changes just its position and width.
void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (tableHeaderView_)
        tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_)
        addSubview(tableHeaderView_);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_)
        tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_)
        addSubview(tableFooterView_);
    loaded_ = false;
    setNeedsLayout();
}

// --- Loading -------------------------------------------------------------------------------------

void TableView::ensureLoaded() const {
    if (!loaded_)
        const_cast<TableView*>(this)->rebuildGeometry();
}

void TableView::rebuildGeometry() {
    // Set before the first call out, so a data source or delegate that asks the table for its
    // geometry during the rebuild does not start a second rebuild through ensureLoaded.
    loaded_ = true;
    // The old header and footer views leave the table before their entries are cleared, since
    // afterwards nothing here could find them to remove them.
    for (auto& [section, views] : headerViews_) {
        if (views.header)
            views.header->removeFromSuperview();
        if (views.footer)
            views.footer->removeFromSuperview();
    }
    headerViews_.clear();
    sections_.clear();
    auto source = dataSource();
    auto delegate = this->delegate();
    // A missing data source or a negative count gives a table with no sections, which still has
    // the height of its header and footer views.
    const int count = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    sectionsTop_ = y;
    sections_.resize(static_cast<std::size_t>(count));
    const bool grouped = style_ == TableViewStyle::Grouped;
    for (int s = 0; s < count; ++s) {
        HeaderViews views;
        views.headerTitle = source->tableViewTitleForHeaderInSection(*this, s);
        views.footerTitle = source->tableViewTitleForFooterInSection(*this, s);
        if (delegate) {
            views.header = delegate->tableViewViewForHeaderInSection(*this, s);
            views.footer = delegate->tableViewViewForFooterInSection(*this, s);
        }
        const bool hasHeader = views.header || views.headerTitle;
        const bool hasFooter = views.footer || views.footerTitle;
        // A grouped table leaves room around a section even without a title, and uses the taller
        // titled height when there is a title but no view. A plain table gives no room to a
        // section that has neither. A height from the delegate, asked for next, overrides both.
        double headerHeight = grouped
                                  ? (views.headerTitle && !views.header ? kGroupedTitledHeaderHeight
                                                                        : sectionHeaderHeight_)
                                  : (hasHeader ? sectionHeaderHeight_ : 0);
        double footerHeight = grouped
                                  ? (views.footerTitle && !views.footer ? kGroupedTitledFooterHeight
                                                                        : sectionFooterHeight_)
                                  : (hasFooter ? sectionFooterHeight_ : 0);
        if (delegate) {
            headerHeight =
                delegate->tableViewHeightForHeaderInSection(*this, s).value_or(headerHeight);
            footerHeight =
                delegate->tableViewHeightForFooterInSection(*this, s).value_or(footerHeight);
        }
        headerViews_[s] = std::move(views);

        SectionGeometry& geometry = sections_[static_cast<std::size_t>(s)];
        geometry.top = y;
        geometry.headerHeight = std::max(0.0, headerHeight);
        geometry.footerHeight = std::max(0.0, footerHeight);
        const int rows = std::max(0, source->tableViewNumberOfRowsInSection(*this, s));
        // rowTops gets one entry more than there are rows: entry r is the top of row r and the
        // last entry is the bottom of the last row. With rows starting at 22 and two rows of 44
        // points it holds 22, 66, 110. An empty section still has one entry, so front() and back()
        // can be read on it.
        geometry.rowTops.reserve(static_cast<std::size_t>(rows) + 1);
        double rowY = geometry.rowsTop();
        geometry.rowTops.push_back(rowY);
        for (int r = 0; r < rows; ++r) {
            double height = rowHeight_;
            // The delegate may answer for some rows and leave others to rowHeight_. A negative
            // height counts as zero, which keeps the offsets from going down, as the binary
            // searches over them need.
            if (delegate)
                height = delegate->tableViewHeightForRowAtIndexPath(*this, {s, r}).value_or(height);
            rowY += std::max(0.0, height);
            geometry.rowTops.push_back(rowY);
        }
        y = geometry.bottom();
    }
    applyContentSize();
}

// Sets the scrollable height and pulls the offset back when the content has shrunk. With content
// of 1000 points in a view of 460 and no insets the furthest offset is 540; with content of 300 it
// is 0, the lower bound kept by the max.
void TableView::applyContentSize() {
    double height = sections_.empty() ? sectionsTop_ : sections_.back().bottom();
    if (tableFooterView_)
        height += tableFooterView_->frame().height();
    setContentSize({bounds().width(), height});
    const double highest =
        std::max(-contentInset().top, height + contentInset().bottom - bounds().height());
    if (contentOffset().y > highest)
        setContentOffset({contentOffset().x, highest});
}

// Drops the selection and an open delete confirmation without telling the delegate, because their
// index paths may mean other rows in the new data. The cells go back to the pool first, and the
// next layout asks the data source for new ones.
void TableView::reloadData() {
    recycleAllCells();
    selected_.reset();
    confirming_.reset();
    confirmingBySwipe_ = false;
    rebuildGeometry();
    setNeedsLayout();
}

// A cell without a reuse identifier is not pooled, since no dequeue call could ask for it by name;
// it goes away with its last owner.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->setHighlighted(false, false);
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty())
        reusePool_[cell->reuseIdentifier()].push_back(cell);
}

// visible_ is emptied before the cells are recycled, so code that runs while they leave the table
// finds no cell listed as visible.
void TableView::recycleAllCells() {
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells)
        recycle(cell);
}

// Returns null when the pool has nothing under this identifier, and the data source then has to
// make a cell itself. A cell handed out leaves the pool, so it cannot serve two rows at once.
std::shared_ptr<TableViewCell>
TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty())
        return nullptr;
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

// --- Updates -------------------------------------------------------------------------------------

void TableView::beginUpdates() {
    ++updateDepth_;
}

// Calls may nest, and just the outermost end applies the collected changes, in one rebuild and one
// check. Without pending changes it does nothing.
void TableView::endUpdates() {
    if (updateDepth_ == 0) {
        reportProgrammingError("TableView::endUpdates without beginUpdates");
        return;
    }
    if (--updateDepth_ > 0 || !updatesPending_)
        return;
    updatesPending_ = false;
    // The pending state is moved to locals and cleared before it is applied. applyRowChange calls
    // the data source and delegate, and a new batch begun there must start empty.
    auto fresh = std::move(pendingFresh_);
    auto rowDeltas = std::move(pendingRowDeltas_);
    const int sectionsDelta = pendingSectionsDelta_;
    pendingFresh_.clear();
    pendingRowDeltas_.clear();
    pendingSectionsDelta_ = 0;
    applyRowChange(fresh, TableViewRowAnimation::Fade, sectionsDelta, std::move(rowDeltas));
}

// Common end of the insert, delete, reload and move calls. `fresh` lists the rows to fade in, by
// their positions after the change; the expected deltas say how the section and row counts should
// differ from the last rebuild.
void TableView::applyRowChange(const std::vector<IndexPath>& fresh, TableViewRowAnimation animation,
                               int expectedSectionsDelta, std::map<int, int> expectedRowDeltas) {
    // Inside a batch the deltas are added up instead of applied, so inserting two rows and
    // deleting one in section 0 leaves an expected delta of +1 there.
    if (updateDepth_ > 0) {
        updatesPending_ = true;
        pendingFresh_.insert(pendingFresh_.end(), fresh.begin(), fresh.end());
        pendingSectionsDelta_ += expectedSectionsDelta;
        for (auto [section, delta] : expectedRowDeltas)
            pendingRowDeltas_[section] += delta;
        return;
    }
    // The counts must be copied before rebuildGeometry, which replaces sections_ with the data
    // source's new answers.
    std::vector<int> before;
    for (const auto& section : sections_)
        before.push_back(section.rows());
    // With loaded_ false the old counts are missing or out of date, so there is nothing to compare
    // with and the check is skipped.
    const bool wasLoaded = loaded_;
    confirming_.reset();
    confirmingBySwipe_ = false;
    recycleAllCells();
    rebuildGeometry();
    if (wasLoaded) {
        std::string problem;
        const int sections = static_cast<int>(sections_.size());
        // Catches a data source whose data was not changed to match the call. If section 0 had 5
        // rows and two were inserted, it must now report 7. Row counts are compared just when the
        // number of sections should stay the same, because otherwise a section number may stand
        // for another section than before.
        if (sections != static_cast<int>(before.size()) + expectedSectionsDelta) {
            problem = "the data source has " + std::to_string(sections) + " sections, expected " +
                      std::to_string(static_cast<int>(before.size()) + expectedSectionsDelta);
        } else if (expectedSectionsDelta == 0) {
            for (int s = 0; s < sections && problem.empty(); ++s) {
                const int expected = before[static_cast<std::size_t>(s)] + expectedRowDeltas[s];
                const int rows = sections_[static_cast<std::size_t>(s)].rows();
                if (rows != expected)
                    problem = "section " + std::to_string(s) + " has " + std::to_string(rows) +
                              " rows, expected " + std::to_string(expected);
            }
        }
        // The new geometry is kept even after a mismatch. The selection is dropped, since its
        // index path was shifted by deltas that turned out not to hold.
        if (!problem.empty()) {
            selected_.reset();
            reportProgrammingError("TableView: row change does not match the data source: " +
                                   problem);
        }
    }
    if (selected_ && !isValid(*selected_))
        selected_.reset();
    // The layout is forced now so that the cells of the new rows exist before the fade looks them
    // up. Rows outside the visible bounds have no cell and are passed over.
    setNeedsLayout();
    layoutIfNeeded();
    if (animation == TableViewRowAnimation::None || !areAnimationsEnabled())
        return;
    for (const auto& path : fresh) {
        if (auto cell = cellForRowAtIndexPath(path)) {
            cell->setAlpha(0);
            animateWithDuration(0.3, [cell] { cell->setAlpha(1); });
        }
    }
}

// The paths are positions after the insertion, so they are taken in ascending order: with row 3
// selected and rows 1 and 4 inserted, the selection moves to 4 and then, as 4 is not below 4, to
// 5. A path should be given once, since each entry adds one to the expected count.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                       TableViewRowAnimation animation) {
    auto sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    std::map<int, int> deltas;
    for (const auto& path : sorted) {
        ++deltas[path.section];
        if (selected_ && selected_->section == path.section && selected_->row >= path.row)
            ++selected_->row;
    }
    applyRowChange(paths, animation, 0, std::move(deltas));
}

// The paths are positions before the deletion, so they are taken from the last to the first: with
// row 5 selected and rows 1 and 3 deleted, the selection goes to 4 and then to 3. Going upwards,
// the already shifted selection would be compared with old positions. Deleting the selected row
// clears the selection.
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                       TableViewRowAnimation animation) {
    auto sorted = paths;
    std::sort(sorted.rbegin(), sorted.rend());
    std::map<int, int> deltas;
    for (const auto& path : sorted) {
        --deltas[path.section];
        if (selected_ && *selected_ == path)
            selected_.reset();
        else if (selected_ && selected_->section == path.section && selected_->row > path.row)
            --selected_->row;
    }
    applyRowChange({}, animation, 0, std::move(deltas));
}

// Expects the same counts as before. The cells are recycled and asked for again like after other
// changes; `paths` just picks the ones to fade in.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                       TableViewRowAnimation animation) {
    applyRowChange(paths, animation, 0, {});
}

// Works like insertRowsAtIndexPaths one level up: in ascending order, a selection at or after a
// new section moves down by one, so its row number stays the same.
void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
    auto sorted = sections;
    std::sort(sorted.begin(), sorted.end());
    for (int section : sorted)
        if (selected_ && selected_->section >= section)
            ++selected_->section;
    applyRowChange({}, animation, static_cast<int>(sections.size()), {});
    if (animation == TableViewRowAnimation::None || !areAnimationsEnabled())
        return;
    for (auto& [path, cell] : visible_)
        if (std::find(sections.begin(), sections.end(), path.section) != sections.end()) {
            cell->setAlpha(0);
            auto shown = cell;
            animateWithDuration(0.3, [shown] { shown->setAlpha(1); });
        }
}

// Descending order for the same reason as with rows. A selection inside a deleted section is
// cleared, and one in a later section moves up.
void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
    auto sorted = sections;
    std::sort(sorted.rbegin(), sorted.rend());
    for (int section : sorted) {
        if (selected_ && selected_->section == section)
            selected_.reset();
        else if (selected_ && selected_->section > section)
            --selected_->section;
    }
    applyRowChange({}, animation, -static_cast<int>(sections.size()), {});
}

// The rows to fade in are listed from the geometry before the rebuild, and no change in counts is
// expected, so a section that has gained or lost rows in the data source is reported as a
// mismatch.
void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
    std::vector<IndexPath> fresh;
    for (int section : sections)
        for (int row = 0; row < numberOfRowsInSection(section); ++row)
            fresh.push_back({section, row});
    applyRowChange(fresh, animation, 0, {});
}

// --- Geometry ------------------------------------------------------------------------------------

int TableView::numberOfSections() const {
    ensureLoaded();
    return static_cast<int>(sections_.size());
}

// An unknown section has no rows, so isValid can turn down a path with a bad section without a
// check of its own.
int TableView::numberOfRowsInSection(int section) const {
    ensureLoaded();
    if (section < 0 || section >= static_cast<int>(sections_.size()))
        return 0;
    return sections_[static_cast<std::size_t>(section)].rows();
}

bool TableView::isValid(const IndexPath& path) const {
    return path.row >= 0 && path.row < numberOfRowsInSection(path.section);
}

Rect TableView::rectForSection(int section) const {
    if (section < 0 || section >= numberOfSections())
        return {};
    const auto& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.top, bounds().width(), s.bottom() - s.top};
}

// Gives the header's resting place at the top of its section; tileHeaders moves it from there in
// the plain style.
Rect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections())
        return {};
    const auto& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.top, bounds().width(), s.headerHeight};
}

Rect TableView::rectForFooterInSection(int section) const {
    if (section < 0 || section >= numberOfSections())
        return {};
    const auto& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.rowTops.back(), bounds().width(), s.footerHeight};
}

// The height is the distance to the next entry in rowTops, which exists for the last row too.
Rect TableView::rectForRowAtIndexPath(const IndexPath& path) const {
    if (!isValid(path))
        return {};
    const auto& s = sections_[static_cast<std::size_t>(path.section)];
    const auto row = static_cast<std::size_t>(path.row);
    return {0, s.rowTops[row], bounds().width(), s.rowTops[row + 1] - s.rowTops[row]};
}

// A section is skipped unless the point lies between its first row's top and its last row's
// bottom, so headers and footers give no path. upper_bound finds the first top below the point:
// with tops 22, 66, 110 and y at 70 that is index 2, hence row 1. A point exactly at 66 also
// belongs to row 1. The x value plays no part.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
    ensureLoaded();
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const auto& tops = sections_[static_cast<std::size_t>(s)].rowTops;
        if (point.y < tops.front() || point.y >= tops.back())
            continue;
        const auto it = std::upper_bound(tops.begin(), tops.end(), point.y);
        return IndexPath{s, static_cast<int>(it - tops.begin()) - 1};
    }
    return std::nullopt;
}

// Looks among the cells on screen, so a cell that has been recycled has no path. The touch
// handlers below use this to ignore calls from such a cell.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& [path, shown] : visible_)
        if (shown.get() == &cell)
            return path;
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : visible_)
        paths.push_back(path);
    return paths;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [path, cell] : visible_)
        cells.push_back(cell);
    return cells;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path) const {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

// None scrolls through scrollRectToVisible; the other positions work out an offset. In a view of
// 460 points without insets, a row from 440 to 484 placed in the middle gives 462 - 230 = 232.
void TableView::scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position,
                                       bool animated) {
    if (!isValid(path)) {
        reportProgrammingError("TableView::scrollToRowAtIndexPath: no row " + path.description());
        return;
    }
    const Rect row = rectForRowAtIndexPath(path);
    if (position == TableViewScrollPosition::None) {
        scrollRectToVisible(row, animated);
        return;
    }
    const double height = bounds().height();
    double y = row.minY() - contentInset().top;
    if (position == TableViewScrollPosition::Middle)
        y = row.midY() - height / 2;
    else if (position == TableViewScrollPosition::Bottom)
        y = row.maxY() - height + contentInset().bottom;
    // The offset is kept within the content, so a row near either end may stop short of the
    // position asked for. The max keeps the upper bound from falling below the lower one when the
    // content is shorter than the view, as std::clamp requires.
    const double lowest = -contentInset().top;
    const double highest = std::max(lowest, contentSize().height + contentInset().bottom - height);
    setContentOffset({contentOffset().x, std::clamp(y, lowest, highest)}, animated);
}

// --- Layout --------------------------------------------------------------------------------------

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!loaded_)
        rebuildGeometry();
    const Rect b = bounds();
    if (std::abs(contentSize().width - b.width()) > 0.001)
        setContentSize({b.width(), contentSize().height});
    // The bounds move with the scroll offset, so a background set to them stays still while the
    // rows pass over it.
    if (backgroundView_) {
        backgroundView_->setFrame(b);
        sendSubviewToBack(backgroundView_.get());
    }
    if (tableHeaderView_)
        tableHeaderView_->setFrame({0, 0, b.width(), tableHeaderView_->frame().height()});
    if (tableFooterView_) {
        const double top = sections_.empty() ? sectionsTop_ : sections_.back().bottom();
        tableFooterView_->setFrame({0, top, b.width(), tableFooterView_->frame().height()});
    }
    // Cells come first and headers second, because tileHeaders brings its views to the front, over
    // the cells tile has just added.
    tile();
    tileHeaders();
}

// Brings visible_ in line with the rows that cross the bounds: lists the wanted rows, recycles the
// cells that are no longer among them, then makes the missing ones. Recycling first lets the new
// rows reuse those cells in the same pass.
void TableView::tile() {
    const Rect b = bounds();
    const double top = b.minY(), bottom = b.maxY();
    std::vector<IndexPath> wanted;
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const auto& section = sections_[static_cast<std::size_t>(s)];
        const auto& tops = section.rowTops;
        if (tops.back() <= top || tops.front() >= bottom)
            continue;
        // Finds the first visible row without walking through the ones above: with tops 0, 44, 88,
        // 132 and the bounds starting at 50, upper_bound gives index 2 and so row 1. If the
        // section starts below the top of the bounds the result would be -1, which the max turns
        // into 0.
        auto first = std::upper_bound(tops.begin(), tops.end(), top);
        int row = std::max(0, static_cast<int>(first - tops.begin()) - 1);
        // Rows of zero height get no cell. The paths are added by section and then by row, and the
        // binary search below relies on that order.
        for (; row < section.rows() && tops[static_cast<std::size_t>(row)] < bottom; ++row)
            if (tops[static_cast<std::size_t>(row) + 1] > tops[static_cast<std::size_t>(row)])
                wanted.push_back({s, row});
    }
    // The cell being dragged is neither recycled when its row scrolls out nor moved back to its
    // row's frame; reorderMoved sets its position.
    const TableViewCell* moving = reorder_ ? reorder_->cell.get() : nullptr;
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (it->second.get() != moving &&
            !std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            auto cell = it->second;
            it = visible_.erase(it);
            recycle(cell);
        } else {
            ++it;
        }
    }
    for (const auto& path : wanted) {
        auto it = visible_.find(path);
        std::shared_ptr<TableViewCell> cell;
        if (it != visible_.end()) {
            cell = it->second;
            if (cell.get() == moving)
                continue;
        } else {
            cell = makeCell(path);
            if (!cell)
                continue;
        }
        cell->setFrame(rectForRowAtIndexPath(path));
    }
}

// A data source that gives no cell is reported and gets a blank one in its place, so tiling goes
// on and does not ask for that row again at the next layout.
std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& path) {
    auto source = dataSource();
    auto cell = source ? source->tableViewCellForRowAtIndexPath(*this, path) : nullptr;
    if (!cell) {
        reportProgrammingError("TableView: the data source made no cell for row " +
                               path.description());
        cell = std::make_shared<TableViewCell>();
    }
    configureCell(*cell, path);
    cell->setFrame(rectForRowAtIndexPath(path));
    // Cells go in beneath the other subviews and just above the background, so section headers
    // already in the table stay on top of them.
    const std::size_t above =
        backgroundView_ && backgroundView_->superviewPointer() == this ? 1 : 0;
    insertSubviewAtIndex(cell, above);
    visible_[path] = cell;
    // The delegate is told last, when the cell is configured, placed and listed in visible_. It
    // can look the cell up by path and its changes to the look are not overwritten here.
    if (auto delegate = this->delegate())
        delegate->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, path);
    return cell;
}

// Copies the table's state for this path into the cell. A reused cell may still carry the state of
// another row, so the values are set in both directions, also when they are off.
void TableView::configureCell(TableViewCell& cell, const IndexPath& path, bool animated) {
    cell.setTable(std::static_pointer_cast<TableView>(sharedFromThis()));
    const int rows = numberOfRowsInSection(path.section);
    using Position = TableViewCell::GroupPosition;
    // In a section of three rows these are Top, Middle and Bottom; a lone row is Single, which has
    // to be tested first because it is both the first and the last.
    const Position position = rows <= 1              ? Position::Single
                              : path.row == 0        ? Position::Top
                              : path.row == rows - 1 ? Position::Bottom
                                                     : Position::Middle;
    cell.setTableLook(style_, separatorStyle_, separatorColor_, position);
    auto source = dataSource();
    auto delegate = this->delegate();
    // The data source has the first word: a row it does not let edit gets the style None and no
    // reorder control, whatever the delegate says. Without a delegate an editable row can be
    // deleted.
    const bool canEdit = source && source->tableViewCanEditRowAtIndexPath(*this, path);
    TableViewCellEditingStyle style = TableViewCellEditingStyle::None;
    if (canEdit)
        style = delegate ? delegate->tableViewEditingStyleForRowAtIndexPath(*this, path)
                         : TableViewCellEditingStyle::Delete;
    cell.setEditingStyle(style);
    cell.setShowsReorderControl(canEdit && source->tableViewCanMoveRowAtIndexPath(*this, path));
    cell.setShouldIndentWhileEditing(
        !delegate || delegate->tableViewShouldIndentWhileEditingRowAtIndexPath(*this, path));
    cell.setEditing(editing_, animated);
    cell.setSelected(selected_ && *selected_ == path, false);
    if (confirming_ && *confirming_ == path)
        cell.setShowingDeleteConfirmation(
            true, delegate ? delegate->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
                                 *this, path)
                           : "Delete");
    else if (cell.showingDeleteConfirmation())
        cell.setShowingDeleteConfirmation(false);
}

// Makes the view for a section that has a title but no view from the delegate. The plain style
// gives a translucent bar, so rows can be seen passing under it; the grouped style gives bare text
// on a clear view.
std::shared_ptr<View> TableView::makeTitleView(const std::string& title, bool header,
                                               double height) {
    const double width = bounds().width();
    if (style_ == TableViewStyle::Plain) {
        auto bar = std::make_shared<View>(Rect{0, 0, width, height});
        bar->setBackgroundColor(Color::rgba(0.56, 0.62, 0.68, 0.92));
        auto label = std::make_shared<Label>(Rect{12, 0, width - 24, height});
        label->setText(title);
        label->setFont(Font::boldSystemFontOfSize(18));
        label->setTextColor(Color::whiteColor());
        label->setShadowColor(Color::white(0, 0.4));
        label->setShadowOffset({0, 1});
        label->setBackgroundColor(Color::clearColor());
        bar->addSubview(label);
        return bar;
    }
    auto holder = std::make_shared<View>(Rect{0, 0, width, height});
    holder->setBackgroundColor(Color::clearColor());
    holder->setOpaque(false);
    auto label = std::make_shared<Label>();
    label->setText(title);
    label->setBackgroundColor(Color::clearColor());
    label->setShadowColor(Color::whiteColor());
    label->setShadowOffset({0, 1});
    if (header) {
        label->setFont(Font::boldSystemFontOfSize(17));
        label->setTextColor(Color::rgba(0.30, 0.34, 0.42));
        // The header text sits near the bottom of its space, next to the rows it names: at a
        // height of 46 it runs from 10 to 36. Below a height of 36 it starts at 0.
        label->setFrame({20, std::max(0.0, height - 36), width - 40, 26});
    } else {
        label->setFont(Font::systemFontOfSize(15));
        label->setTextColor(Color::rgba(0.30, 0.34, 0.42));
        label->setTextAlignment(TextAlignment::Center);
        label->setFrame({20, 4, width - 40, std::max(0.0, height - 8)});
    }
    holder->addSubview(label);
    return holder;
}

// Both branches end with the view in front of the cells, whether it is new to the table or has
// been there since an earlier layout.
void TableView::placeHeaderOrFooter(const std::shared_ptr<View>& view, const Rect& frame) {
    view->setFrame(frame);
    if (view->superviewPointer() != this)
        addSubview(view);
    else
        bringSubviewToFront(view.get());
}

void TableView::tileHeaders() {
    const Rect b = bounds();
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const auto& section = sections_[static_cast<std::size_t>(s)];
        auto& views = headerViews_[s];
        const bool sectionVisible = section.bottom() > b.minY() && section.top < b.maxY();
        // Header: in the plain style it stays at the top while its section scrolls under it.
        Rect header = rectForHeaderInSection(s);
        // The header follows the top of the view but stays inside its section. For a section from
        // 100 to 400 with a header of 22 points, offset 50 leaves it at 100, offset 150 puts it at
        // 150, and offset 390 holds it at 378, so the next section pushes it out.
        if (style_ == TableViewStyle::Plain)
            header.origin.y =
                std::clamp(b.minY() + contentInset().top, section.top,
                           std::max(section.top, section.bottom() - section.headerHeight));
        // Title views are made when their section first comes into view and then kept in
        // headerViews_, so scrolling away takes them out of the table but does not discard them.
        // rebuildGeometry clears them.
        if (!views.header && views.headerTitle && section.headerHeight > 0 && sectionVisible)
            views.header = makeTitleView(*views.headerTitle, true, section.headerHeight);
        if (views.header) {
            if (sectionVisible && section.headerHeight > 0)
                placeHeaderOrFooter(views.header, header);
            else
                views.header->removeFromSuperview();
        }
        const Rect footer = rectForFooterInSection(s);
        if (!views.footer && views.footerTitle && section.footerHeight > 0 && sectionVisible)
            views.footer = makeTitleView(*views.footerTitle, false, section.footerHeight);
        if (views.footer) {
            if (sectionVisible && section.footerHeight > 0)
                placeHeaderOrFooter(views.footer, footer);
            else
                views.footer->removeFromSuperview();
        }
    }
    // The headers have just been brought to the front, so the dragged cell has to be raised again
    // to stay above them.
    if (reorder_)
        bringSubviewToFront(reorder_->cell.get());
}

// --- Selection -----------------------------------------------------------------------------------

void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool animated,
                                     TableViewScrollPosition position) {
    if (path && !isValid(*path)) {
        reportProgrammingError("TableView::selectRowAtIndexPath: no row " + path->description());
        return;
    }
    if (selected_ && selected_ != path)
        if (auto cell = cellForRowAtIndexPath(*selected_))
            cell->setSelected(false, animated);
    selected_ = path;
    if (!path)
        return;
    if (auto cell = cellForRowAtIndexPath(*path))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*path, position, animated);
}

// Does nothing unless this very row is selected, so a late call for another row cannot clear a
// newer selection.
void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated) {
    if (!selected_ || *selected_ != path)
        return;
    selected_.reset();
    if (auto cell = cellForRowAtIndexPath(path))
        cell->setSelected(false, animated);
}

// Turning the highlight off is allowed at any time, so a cell cannot stay lit when editing or a
// drag begins under the finger. Turning it on needs a table that would accept the tap.
void TableView::cellHighlightRequested(TableViewCell& cell, bool highlighted) {
    if (!highlighted) {
        cell.setHighlighted(false, false);
        return;
    }
    const bool selectable = allowsSelection_ && (!editing_ || allowsSelectionDuringEditing_);
    if (selectable && !confirming_ && !reorder_)
        cell.setHighlighted(true, false);
}

void TableView::cellTapped(TableViewCell& cell) {
    // The delegate calls below may release the last outside reference to the table; this one holds
    // it until the method is done. The other cell handlers do the same.
    auto keep = std::static_pointer_cast<TableView>(sharedFromThis());
    auto path = indexPathForCell(cell);
    if (!path || reorder_)
        return;
    // While a delete button is showing, a tap on a row just puts it away and selects nothing.
    if (confirming_) {
        hideDeleteConfirmation();
        return;
    }
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_))
        return;
    auto delegate = this->delegate();
    std::optional<IndexPath> target = *path;
    // The delegate may refuse with an empty path or send the selection to another row. Its answer
    // is checked against the table because it need not be a row that exists.
    if (delegate)
        target = delegate->tableViewWillSelectRowAtIndexPath(*this, *path);
    if (!target || !isValid(*target))
        return;
    // The old row is cleared and reported before the new one is selected. Tapping the row already
    // selected skips this step, but the delegate still hears of the selection again.
    if (selected_ && *selected_ != *target) {
        const IndexPath old = *selected_;
        deselectRowAtIndexPath(old, false);
        if (delegate)
            delegate->tableViewDidDeselectRowAtIndexPath(*this, old);
    }
    selectRowAtIndexPath(target, false, TableViewScrollPosition::None);
    if (delegate)
        delegate->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void TableView::cellAccessoryTapped(TableViewCell& cell) {
    auto keep = std::static_pointer_cast<TableView>(sharedFromThis());
    auto path = indexPathForCell(cell);
    if (!path)
        return;
    if (auto delegate = this->delegate())
        delegate->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, *path);
}

// --- Editing -------------------------------------------------------------------------------------

void TableView::setEditing(bool editing, bool animated) {
    // Runs before the early return, because a swipe can show a delete button while the table is
    // not in editing mode, and turning editing off should put that away too.
    if (!editing)
        hideDeleteConfirmation();
    if (editing_ == editing)
        return;
    editing_ = editing;
    confirming_.reset();
    for (auto& [path, cell] : visible_) {
        cell->setShowingDeleteConfirmation(false);
        configureCell(*cell, path, animated);
    }
}

void TableView::hideDeleteConfirmation() {
    if (!confirming_)
        return;
    // The path is copied and the state cleared before the delegate is called, so a call back into
    // this method returns at once and the end of editing is reported once.
    const IndexPath path = *confirming_;
    confirming_.reset();
    if (auto cell = cellForRowAtIndexPath(path))
        cell->setShowingDeleteConfirmation(false);
    // The end call is the partner of the begin call made by a swipe. A confirmation opened with
    // the editing control made no begin call and so gets no end call.
    if (confirmingBySwipe_) {
        confirmingBySwipe_ = false;
        if (auto delegate = this->delegate())
            delegate->tableViewDidEndEditingRowAtIndexPath(*this, path);
    }
}

void TableView::cellEditingControlTapped(TableViewCell& cell) {
    auto keep = std::static_pointer_cast<TableView>(sharedFromThis());
    auto path = indexPathForCell(cell);
    if (!path)
        return;
    // An insert is committed at once, while a delete first shows the confirmation button, and a
    // second tap on the control takes that away again.
    if (cell.editingStyle() == TableViewCellEditingStyle::Insert) {
        if (auto source = dataSource())
            source->tableViewCommitEditingStyleForRowAtIndexPath(
                *this, TableViewCellEditingStyle::Insert, *path);
        return;
    }
    if (confirming_ && *confirming_ == *path) {
        hideDeleteConfirmation();
        return;
    }
    hideDeleteConfirmation();
    confirming_ = path;
    auto delegate = this->delegate();
    cell.setShowingDeleteConfirmation(
        true, delegate ? delegate->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this,
                                                                                              *path)
                       : "Delete");
}

void TableView::cellDeleteConfirmed(TableViewCell& cell) {
    auto keep = std::static_pointer_cast<TableView>(sharedFromThis());
    auto path = indexPathForCell(cell);
    if (!path)
        return;
    // The confirmation is closed before the data source is asked to commit. The table removes no
    // row by itself here: the data source changes its data and then calls deleteRowsAtIndexPaths
    // or reloadData.
    hideDeleteConfirmation();
    if (auto source = dataSource())
        source->tableViewCommitEditingStyleForRowAtIndexPath(
            *this, TableViewCellEditingStyle::Delete, *path);
}

// --- Swipe to delete and reordering --------------------------------------------------------------

bool TableView::interceptTouchBegan(const std::shared_ptr<Touch>& touch, View& target,
                                    const Event& event) {
    // The reorder control takes its finger itself: its drag moves the row, not the content.
    for (View* view = &target; view && view != this; view = view->superviewPointer())
        if (auto* cell = dynamic_cast<TableViewCell*>(view->superviewPointer());
            cell && cell->reorderControl().get() == view)
            return false;
    // A new touch replaces an earlier swipe record. Swipes are followed outside editing mode; the
    // scroll view sees the touch as well, and the first clear movement decides between the two.
    swipe_.reset();
    if (!editing_)
        if (auto cell = cellAbove(&target, this))
            swipe_ = Swipe{touch, touch->locationInView(nullptr), cell, false};
    return ScrollView::interceptTouchBegan(touch, target, event);
}

void TableView::interceptedTouchMoved(const std::shared_ptr<Touch>& touch, const Event& event) {
    if (swipe_ && swipe_->touch == touch) {
        // Once the swipe is recognised, further movement of that finger is swallowed, so the
        // content does not scroll under the delete button.
        if (swipe_->swiped)
            return;
        const Point at = touch->locationInView(nullptr);
        const double dx = at.x - swipe_->start.x, dy = at.y - swipe_->start.y;
        // The movement must pass the drag threshold and be more than twice as wide as high: 30
        // across and 10 down is a swipe, 30 across and 16 down is left to scrolling. Both
        // directions count, and a drag already under way rules a swipe out.
        if (!isDragging() && std::hypot(dx, dy) > kDragThreshold &&
            std::abs(dx) > 2 * std::abs(dy)) {
            swipe_->swiped = true;
            // Takes the touch away from the scroll view. The base method is named outright because
            // this class's own override would clear swipe_, which is still needed below.
            ScrollView::interceptedTouchCancelled(touch, event);
            auto cell = swipe_->cell.lock();
            auto path = cell ? indexPathForCell(*cell) : std::nullopt;
            auto source = dataSource();
            auto delegate = this->delegate();
            // A swipe while a delete button is showing just closes it; another swipe is needed to
            // open one elsewhere.
            if (confirming_) {
                hideDeleteConfirmation();
                return;
            }
            if (!path || !source || !source->tableViewCanEditRowAtIndexPath(*this, *path))
                return;
            const auto style = delegate
                                   ? delegate->tableViewEditingStyleForRowAtIndexPath(*this, *path)
                                   : TableViewCellEditingStyle::Delete;
            if (style != TableViewCellEditingStyle::Delete)
                return;
            // Announced before the button appears. The matching end call comes from
            // hideDeleteConfirmation, which looks at confirmingBySwipe_ to know that it is due.
            if (delegate)
                delegate->tableViewWillBeginEditingRowAtIndexPath(*this, *path);
            confirming_ = path;
            confirmingBySwipe_ = true;
            cell->setShowingDeleteConfirmation(
                true, delegate
                          ? delegate->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
                                *this, *path)
                          : "Delete");
            return;
        }
    }
    ScrollView::interceptedTouchMoved(touch, event);
}

void TableView::interceptedTouchEnded(const std::shared_ptr<Touch>& touch, const Event& event) {
    if (swipe_ && swipe_->touch == touch) {
        // The flag is read before the record is cleared. The scroll view was already told that a
        // swiped touch was cancelled, so it must not hear of its end as well.
        const bool swiped = swipe_->swiped;
        swipe_.reset();
        if (swiped)
            return;
    }
    ScrollView::interceptedTouchEnded(touch, event);
}

void TableView::interceptedTouchCancelled(const std::shared_ptr<Touch>& touch, const Event& event) {
    if (swipe_ && swipe_->touch == touch) {
        const bool swiped = swipe_->swiped;
        swipe_.reset();
        if (swiped)
            return;
    }
    ScrollView::interceptedTouchCancelled(touch, event);
}

// Turns a height in the content into the place where a dragged row would land. The last section
// takes in everything below it, and a point above a section's rows, for instance on its header,
// means its first row.
std::optional<IndexPath> TableView::proposedIndexPathAt(double y) const {
    if (sections_.empty() || !reorder_)
        return std::nullopt;
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const auto& section = sections_[static_cast<std::size_t>(s)];
        const bool last = s + 1 == static_cast<int>(sections_.size());
        if (y >= section.bottom() && !last)
            continue;
        // Below its own section's rows a row goes last; into another section it goes after
        // that section's last row.
        const int end = s == reorder_->source.section ? section.rows() - 1 : section.rows();
        if (y < section.rowsTop())
            return IndexPath{s, 0};
        const auto& tops = section.rowTops;
        if (y >= tops.back())
            return IndexPath{s, std::max(0, end)};
        const auto it = std::upper_bound(tops.begin(), tops.end(), y);
        // The search works as in indexPathForRowAtPoint, and the result is held to the last place
        // allowed.
        return IndexPath{s, std::min(std::max(0, end), static_cast<int>(it - tops.begin()) - 1)};
    }
    return std::nullopt;
}

void TableView::reorderBegan(TableViewCell& cell, Point locationInTable) {
    auto path = indexPathForCell(cell);
    if (!path || !editing_)
        return;
    hideDeleteConfirmation();
    auto shared = std::static_pointer_cast<TableViewCell>(cell.sharedFromThis());
    // The target starts as the source, so letting go without moving changes nothing. The offset
    // keeps the cell at the same place under the finger: touched at 120 with its top at 100, it
    // stays 20 points above the finger.
    reorder_ = Reorder{shared, *path, *path, locationInTable.y - cell.frame().minY()};
    cell.setAlpha(0.8);
    bringSubviewToFront(&cell);
}

void TableView::reorderMoved(Point locationInTable) {
    if (!reorder_)
        return;
    auto& cell = *reorder_->cell;
    const Rect f = cell.frame();
    const double lowest = sectionsTop_;
    // The cell stays between the top of the first section and the end of the last: with sections
    // ending at 440 and a cell of 44 points its top goes no further than 396.
    const double highest = std::max(
        lowest, (sections_.empty() ? sectionsTop_ : sections_.back().bottom()) - f.height());
    const double y = std::clamp(locationInTable.y - reorder_->grabOffset, lowest, highest);
    cell.setFrame({f.minX(), y, f.width(), f.height()});
    // The middle of the cell decides, not the finger, so the result does not depend on where the
    // cell was grabbed. Other rows keep their frames during the drag; the order changes in
    // reorderEnded.
    auto proposed = proposedIndexPathAt(y + f.height() / 2);
    if (!proposed)
        return;
    IndexPath target = *proposed;
    if (auto delegate = this->delegate())
        target = delegate->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
            *this, reorder_->source, *proposed);
    // A target outside the rows the move can reach is ignored.
    const int rows = numberOfRowsInSection(target.section);
    // The same limits as in proposedIndexPathAt, checked again because the delegate may answer
    // with a path of its own. After a refused answer the last accepted target stays in force.
    const int limit = target.section == reorder_->source.section ? rows - 1 : rows;
    if (target.section >= 0 && target.section < numberOfSections() && target.row >= 0 &&
        target.row <= limit)
        reorder_->target = target;
}

void TableView::reorderEnded(bool cancelled) {
    if (!reorder_)
        return;
    auto keep = std::static_pointer_cast<TableView>(sharedFromThis());
    // The record is moved out and cleared before the calls below, so the layout in applyRowChange
    // treats the dragged cell like the others and recycles it.
    const Reorder done = std::move(*reorder_);
    reorder_.reset();
    done.cell->setAlpha(1);
    if (!cancelled && done.target != done.source) {
        // The data source must move its data during this call, because applyRowChange reads the
        // counts again right after it.
        if (auto source = dataSource())
            source->tableViewMoveRowAtIndexPathToIndexPath(*this, done.source, done.target);
        if (selected_ && *selected_ == done.source)
            selected_ = done.target;
        // A move within one section adds up to a delta of 0; a move from section 0 to section 1
        // expects one row less in the first and one more in the second.
        std::map<int, int> deltas;
        --deltas[done.source.section];
        ++deltas[done.target.section];
        applyRowChange({}, TableViewRowAnimation::None, 0, std::move(deltas));
        return;
    }
    // A cancelled drag, or one that ended where it began, puts the cell back in its row's frame
    // without a rebuild.
    done.cell->setFrame(rectForRowAtIndexPath(done.source));
}

} // namespace platform
