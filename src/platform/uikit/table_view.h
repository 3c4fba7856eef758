// A table view: a scrolling list of rows in sections, plain (rows edge to edge, section headers
// that stay at the top while their section scrolls) or grouped (sections as rounded blocks on the
// table's background). A data source says how many sections and rows there are and makes the
// cell of each row; a delegate answers heights and header views and hears taps.
//
//   auto table = std::make_shared<platform::TableView>(platform::Rect{0, 0, 320, 416},
//                                                      platform::TableViewStyle::Grouped);
//   table->setDataSource(screen);   // a std::shared_ptr of a TableViewDataSource
//   table->setDelegate(screen);     // a std::shared_ptr of a TableViewDelegate
//   table->reloadData();
//
// Rules the table keeps:
//  1. Only the rows that intersect the bounds have cells. A cell that scrolls out goes to the
//     reuse pool of its identifier and comes back from dequeueReusableCellWithIdentifier, after
//     prepareForReuse. The data source is asked for a cell only when its row becomes visible.
//  2. Counts and heights are read again on reloadData and on each row or section change;
//     between them the table trusts what it read. A change whose counts disagree with the data
//     source is a caller's bug (reported as a programming error) and the table reloads.
//  3. The selected row follows inserted and deleted rows; a deleted selected row is deselected.
//  4. Content layout, top to bottom: the table header view, then per section its header, rows
//     and footer, then the table footer view. Defaults: rows 44; plain headers and footers 22
//     when they have a title or view and 0 otherwise; grouped ones 10, or 46 (header) and 30
//     (footer) with a title; the delegate's answer wins.
//  5. A tap selects: the delegate may redirect it (will-select), then the old row is
//     deselected and the new one selected and reported (did-select). While editing, taps select
//     only with allowsSelectionDuringEditing; a tap while a delete confirmation shows only
//     hides it.
//  6. Editing: rows the data source can edit show the delegate's editing style (delete by
//     default) and, when they can move, a reorder control. The delete control shows the row's
//     delete confirmation; its button commits the delete to the data source. A horizontal
//     swipe over an editable row outside editing shows the confirmation too. A reorder drag
//     asks the delegate for the target of each proposed place and commits the move on lift.
#pragma once

#include "platform/uikit/index_path.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/table_view_cell.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class TableView;

enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView& table, int section) = 0;
    virtual std::shared_ptr<TableViewCell>
    tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int) {
        return std::nullopt;
    }
    // Rows are editable (and can be swiped to delete) only where the data source says so.
    virtual bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(TableView&, TableViewCellEditingStyle,
                                                              const IndexPath&) {}
    virtual void tableViewMoveRowAtIndexPathToIndexPath(TableView&, const IndexPath& /*from*/,
                                                        const IndexPath& /*to*/) {}
};

// Heights answered as empty take the table's defaults (rule 4).
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView&, int) {
        return std::nullopt;
    }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView&, int) {
        return std::nullopt;
    }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int) {
        return nullptr;
    }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int) {
        return nullptr;
    }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView&, TableViewCell&,
                                                           const IndexPath&) {}
    // The row to select instead, or empty to select none.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&,
                                                                       const IndexPath& path) {
        return path;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) {}
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&,
                                                                             const IndexPath&) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string
    tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) {
        return "Delete";
    }
    virtual bool tableViewShouldIndentWhileEditingRowAtIndexPath(TableView&, const IndexPath&) {
        return true;
    }
    // Around a swipe to delete.
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView&, const IndexPath&) {}
    // Where a row being reordered may go when the finger is over `proposed`.
    virtual IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        TableView&, const IndexPath& /*source*/, const IndexPath& proposed) {
        return proposed;
    }
};

class TableView : public ScrollView {
public:
    static constexpr double kPlainHeaderHeight = 22;
    static constexpr double kGroupedSpacing = 10;
    static constexpr double kGroupedTitledHeaderHeight = 46;
    static constexpr double kGroupedTitledFooterHeight = 30;
    static constexpr double kSwipeDistance = 30;

    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    // --- Look ----------------------------------------------------------------------------------
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    // Behind the content, filling the bounds; it does not scroll.
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);

    // --- Data ----------------------------------------------------------------------------------
    void reloadData();
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // --- Geometry (content coordinates) ------------------------------------------------------
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    Rect rectForSection(int section) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForFooterInSection(int section) const;
    Rect rectForRowAtIndexPath(const IndexPath& path) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    // The row's cell while the row is visible.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& path) const;
    void scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position,
                                bool animated);

    // --- Selection -----------------------------------------------------------------------------
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // Selects without telling the delegate; an empty path deselects.
    void selectRowAtIndexPath(std::optional<IndexPath> path, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& path, bool animated);

    // --- Editing -------------------------------------------------------------------------------
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    // The row showing its delete confirmation, if any.
    std::optional<IndexPath> deleteConfirmationRow() const { return confirming_; }

    void layoutSubviews() override;
    bool interceptTouchBegan(const std::shared_ptr<Touch>& touch, View& target,
                             const Event& event) override;
    void interceptedTouchMoved(const std::shared_ptr<Touch>& touch, const Event& event) override;
    void interceptedTouchEnded(const std::shared_ptr<Touch>& touch, const Event& event) override;
    void interceptedTouchCancelled(const std::shared_ptr<Touch>& touch,
                                   const Event& event) override;

    // --- From the cells ----------------------------------------------------------------------
    void cellHighlightRequested(TableViewCell& cell, bool highlighted);
    void cellTapped(TableViewCell& cell);
    void cellAccessoryTapped(TableViewCell& cell);
    void cellEditingControlTapped(TableViewCell& cell);
    void cellDeleteConfirmed(TableViewCell& cell);
    void reorderBegan(TableViewCell& cell, Point locationInTable);
    void reorderMoved(Point locationInTable);
    void reorderEnded(bool cancelled);

private:
    struct SectionGeometry {
        double top = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops; // one more than rows: the last is the rows' end
        int rows() const { return static_cast<int>(rowTops.size()) - 1; }
        double rowsTop() const { return top + headerHeight; }
        double bottom() const { return rowTops.back() + footerHeight; }
    };
    struct Swipe {
        std::shared_ptr<Touch> touch;
        Point start;
        std::weak_ptr<TableViewCell> cell;
        bool swiped = false;
    };
    struct Reorder {
        std::shared_ptr<TableViewCell> cell;
        IndexPath source;
        IndexPath target;
        double grabOffset = 0; // finger y less the cell's top
    };

    void rebuildGeometry();
    void ensureLoaded() const;
    void applyContentSize();
    void tile();
    void tileHeaders();
    std::shared_ptr<View> makeTitleView(const std::string& title, bool header, double height);
    void placeHeaderOrFooter(const std::shared_ptr<View>& view, const Rect& frame);
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& path);
    void configureCell(TableViewCell& cell, const IndexPath& path, bool animated = false);
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    void recycleAllCells();
    // After a change of rows: re-read everything, keep the offset, fade in `fresh` rows.
    void applyRowChange(const std::vector<IndexPath>& fresh, TableViewRowAnimation animation,
                        int expectedSectionsDelta, std::map<int, int> expectedRowDeltas);
    void hideDeleteConfirmation();
    std::optional<IndexPath> proposedIndexPathAt(double y) const;
    bool isValid(const IndexPath& path) const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = TableViewCell::kDefaultRowHeight;
    double sectionHeaderHeight_;
    double sectionFooterHeight_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::white(0.88);
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;

    std::vector<SectionGeometry> sections_;
    double sectionsTop_ = 0;
    bool loaded_ = false;
    int updateDepth_ = 0;
    bool updatesPending_ = false;
    std::vector<IndexPath> pendingFresh_;
    int pendingSectionsDelta_ = 0;
    std::map<int, int> pendingRowDeltas_;

    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
    // A section's header and footer: the delegate's views, or views made from the titles on
    // first display.
    struct HeaderViews {
        std::shared_ptr<View> header;
        std::shared_ptr<View> footer;
        std::optional<std::string> headerTitle;
        std::optional<std::string> footerTitle;
    };
    std::map<int, HeaderViews> headerViews_;

    std::optional<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    std::optional<IndexPath> confirming_;
    bool confirmingBySwipe_ = false;
    std::optional<Swipe> swipe_;
    std::optional<Reorder> reorder_;
};

} // namespace platform
