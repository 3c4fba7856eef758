// The table view: the fixed cell geometry of every style and accessory, only visible rows having
// cells in a long list, selection by tap, row changes, and editing (delete, swipe, reorder).
#include "uikit_table_test_support.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"

#include <gtest/gtest.h>

namespace {

using ledrix::test::ListModel;
using ledrix::test::ViewTest;
using namespace platform;

// Shows cells made by the test, one list per section.
class CellsModel : public TableViewDataSource, public TableViewDelegate {
public:
    // The test keeps pointers to these same cells, so it can look at a cell directly after layout.
    // Each request for a path returns the same object; nothing is dequeued or made here, and the
    // path must lie within these lists.
    std::vector<std::vector<std::shared_ptr<TableViewCell>>> cells;
    bool editable = false;
    bool movable = false;
    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(cells.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int section) override {
        return static_cast<int>(cells[static_cast<std::size_t>(section)].size());
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&,
                                                                  const IndexPath& path) override {
        return cells[static_cast<std::size_t>(path.section)][static_cast<std::size_t>(path.row)];
    }
    bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) override { return editable; }
    bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) override { return movable; }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&,
                                                           const IndexPath& p) override {
        calls.push_back("accessory " + p.description());
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
        calls.push_back("select " + p.description());
    }
    std::vector<std::string> calls;
};

std::shared_ptr<Image> blankImage(Size size) {
    // The image has to be taken while the context is still open. Nothing is drawn, since the tests
    // only need an image that has a size.
    beginImageContext(size);
    auto image = imageFromCurrentImageContext();
    endImageContext();
    return image;
}

class TableTest : public ViewTest {
protected:
    // The table joins the window so that it is laid out and receives touches. It stays there until
    // it is removed, which matters to a test that makes several tables.
    std::shared_ptr<TableView> makeTable(TableViewStyle style, Rect frame = {0, 0, 320, 480}) {
        auto table = std::make_shared<TableView>(frame, style);
        window().addSubview(table);
        return table;
    }
    // The centre of a row in window coordinates.
    Point rowCenter(TableView& table, const IndexPath& path) {
        // The null view stands for the window. The point is worked out from where the row is at
        // the moment of the call, so it has to be asked for again once rows have moved or the
        // table has scrolled.
        return table.convertPointToView(table.rectForRowAtIndexPath(path).center(), nullptr);
    }
};

// Lays out one 320 by 44 cell for each case and compares the frames of its parts with fixed
// numbers, so a change to any inset or accessory size shows up under the name of the case.
TEST_F(TableTest, CellGeometryOfEachStyleAccessoryAndEditingState) {
    using Style = TableViewCellStyle;
    using Accessory = TableViewCellAccessoryType;
    struct Case {
        const char* name;
        TableViewStyle table;
        Style style;
        Accessory accessory;
        double accessoryViewWidth; // 0: none
        bool image;
        bool editing;
        bool reorder;
        // The content and accessory frames are in the cell's coordinates, but the text and detail
        // frames are in the content view's. That is why the text starts at 10 even where editing
        // pushes the content view to 32 or 42.
        Rect content;
        Rect text;
        Rect detail;     // empty when the style has none
        Rect accessory_; // the accessory's frame in the cell, empty when none
    };
    // Labels keep 10 points from both content edges: 300 wide content gives 280 wide text. An
    // accessory ends 10 points before the edge of the background, and the content stops where it
    // begins: a 14 wide checkmark in a grouped cell spans 286 to 300, so the content runs from 10
    // to 286. An image of 30 moves the text to 10 + 30 + 10 = 50. Editing takes 32 on the left,
    // and reordering another 32 on the right: 320 - 64 = 256.
    const Case cases[] = {
        {"grouped default",
         TableViewStyle::Grouped,
         Style::Default,
         Accessory::None,
         0,
         false,
         false,
         false,
         {10, 0, 300, 44},
         {10, 0, 280, 44},
         {},
         {}},
        {"grouped value 1 with disclosure",
         TableViewStyle::Grouped,
         Style::Value1,
         Accessory::DisclosureIndicator,
         0,
         false,
         false,
         false,
         {10, 0, 280, 44},
         {10, 0, 260, 44},
         {10, 0, 260, 44},
         {290, 15, 10, 14}},
        {"grouped value 2 with checkmark",
         TableViewStyle::Grouped,
         Style::Value2,
         Accessory::Checkmark,
         0,
         false,
         false,
         false,
         {10, 0, 276, 44},
         {10, 0, 67, 44},
         {83, 0, 183, 44},
         {286, 15, 14, 14}},
        {"grouped subtitle with detail button",
         TableViewStyle::Grouped,
         Style::Subtitle,
         Accessory::DetailDisclosureButton,
         0,
         false,
         false,
         false,
         {10, 0, 261, 44},
         {10, 2, 241, 22},
         {10, 24, 241, 18},
         {271, 7, 29, 31}},
        {"plain with accessory view",
         TableViewStyle::Plain,
         Style::Default,
         Accessory::None,
         50,
         false,
         false,
         false,
         {0, 0, 260, 44},
         {10, 0, 240, 44},
         {},
         {260, 7, 50, 30}},
        {"plain with image",
         TableViewStyle::Plain,
         Style::Default,
         Accessory::None,
         0,
         true,
         false,
         false,
         {0, 0, 320, 44},
         {50, 0, 260, 44},
         {},
         {}},
        {"plain editing with reorder",
         TableViewStyle::Plain,
         Style::Default,
         Accessory::DisclosureIndicator,
         0,
         false,
         true,
         true,
         {32, 0, 256, 44},
         {10, 0, 236, 44},
         {},
         {}},
        {"grouped editing",
         TableViewStyle::Grouped,
         Style::Value1,
         Accessory::None,
         0,
         false,
         true,
         false,
         {42, 0, 268, 44},
         {10, 0, 248, 44},
         {10, 0, 248, 44},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<CellsModel>();
        auto cell = std::make_shared<TableViewCell>(c.style, "form");
        cell->textLabel()->setText("Amount");
        cell->setAccessoryType(c.accessory);
        // The height of 30 centres the view in the 44 high row at (44 - 30) / 2 = 7, the y the
        // case expects.
        if (c.accessoryViewWidth > 0)
            cell->setAccessoryView(std::make_shared<View>(Rect{0, 0, c.accessoryViewWidth, 30}));
        if (c.image)
            cell->imageView()->setImage(blankImage({30, 30}));
        // The model is filled and its flags are set before the table gets it, so the first load
        // already sees the final state.
        model->cells = {{cell}};
        model->editable = c.editing;
        model->movable = c.reorder;
        auto table = makeTable(c.table);
        table->setDataSource(model);
        table->setDelegate(model);
        table->setEditing(c.editing);
        host->runUntilIdle();

        // Comparing pointers proves that the table shows this very cell, which lets the checks
        // below read the frames from the test's own pointer.
        ASSERT_EQ(table->cellForRowAtIndexPath({0, 0}), cell);
        // The y is taken from the table because the first row starts at 10 in a grouped table and
        // at 0 in a plain one. The cell itself spans the full 320 in both; only its parts are
        // inset.
        EXPECT_EQ(cell->frame(), Rect(0, table->rectForRowAtIndexPath({0, 0}).minY(), 320, 44));
        EXPECT_EQ(cell->contentView()->frame(), c.content);
        EXPECT_EQ(cell->textLabel()->frame(), c.text);
        // An empty expected frame occurs only with the default style here, and that style must
        // have no detail label at all.
        if (c.detail.isEmpty())
            EXPECT_FALSE(cell->detailTextLabel() && cell->style() == Style::Default);
        else
            EXPECT_EQ(cell->detailTextLabel()->frame(), c.detail);
        // Grouped backgrounds are inset by 10 on each side. Editing does not move them, so the
        // expected frame depends on the table style alone.
        const Rect background =
            c.table == TableViewStyle::Grouped ? Rect{10, 0, 300, 44} : Rect{0, 0, 320, 44};
        EXPECT_EQ(cell->backgroundView()->frame(), background);
        if (!c.accessory_.isEmpty()) {
            std::shared_ptr<View> accessory = cell->accessoryView();
            // Without a custom accessory view, the built-in one has to be found among the
            // subviews: neither content nor background, and between 1 and 60 wide. The last match
            // wins, so another narrow subview added to the cell could be picked up instead.
            if (!accessory)
                for (const auto& view : cell->subviews())
                    if (view != cell->contentView() && view != cell->backgroundView() &&
                        view->frame().width() < 60 && view->frame().width() > 1)
                        accessory = view;
            // The assertion stops the test before a null accessory is dereferenced, which also
            // skips the remaining cases.
            ASSERT_TRUE(accessory);
            EXPECT_EQ(accessory->frame(), c.accessory_);
        }
        // Without this, the tables of earlier cases would pile up in the window beneath the later
        // ones.
        table->removeFromSuperview();
    }
}

// Puts all four cell styles in one grouped table and checks fonts, section spacing and the two
// ways a tap on a row with a detail button can go.
TEST_F(TableTest, GroupedFormShowsEveryStyleWithItsFontsAndTitles) {
    auto model = std::make_shared<CellsModel>();
    struct Row {
        TableViewCellStyle style;
        TableViewCellAccessoryType accessory;
        double textSize;
        double detailSize; // 0: no detail label
    };
    const Row rows[] = {
        {TableViewCellStyle::Default, TableViewCellAccessoryType::DisclosureIndicator, 20, 0},
        {TableViewCellStyle::Value1, TableViewCellAccessoryType::Checkmark, 17, 17},
        {TableViewCellStyle::Value2, TableViewCellAccessoryType::DetailDisclosureButton, 12, 15},
        {TableViewCellStyle::Subtitle, TableViewCellAccessoryType::None, 18, 14},
    };
    // Both sections must exist before cells are pushed into them by index below.
    model->cells.resize(2);
    for (const Row& row : rows) {
        auto cell = std::make_shared<TableViewCell>(row.style);
        cell->textLabel()->setText("Payee");
        // The default style gives no detail label, so the pointer has to be tested before it is
        // used.
        if (cell->detailTextLabel())
            cell->detailTextLabel()->setText("Groceries");
        cell->setAccessoryType(row.accessory);
        model->cells[0].push_back(cell);
    }
    // The second section holds one cell only so that the gap between two groups can be measured.
    model->cells[1].push_back(std::make_shared<TableViewCell>());

    auto table = makeTable(TableViewStyle::Grouped);
    table->setDataSource(model);
    table->setDelegate(model);
    host->runUntilIdle();

    // Cells were pushed in the order of the table above, so one index serves both lists.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        auto& cell = *model->cells[0][i];
        EXPECT_EQ(cell.textLabel()->font().pointSize(), rows[i].textSize);
        if (rows[i].detailSize > 0)
            EXPECT_EQ(cell.detailTextLabel()->font().pointSize(), rows[i].detailSize);
        else
            EXPECT_FALSE(cell.detailTextLabel());
    }
    // Grouped sections: 10 above, 44 a row, 10 below, and the next section after that.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), Rect(0, 10, 320, 44));
    // The sum is 10 + 176 + 10 + 10 = 206: space above, four rows, space below, then the space
    // above the next section.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), Rect(0, 10 + 4 * 44 + 10 + 10, 320, 44));
    const std::string dump = host->dumpViewTree();
    EXPECT_NE(dump.find("\"Groceries\""), std::string::npos);
    EXPECT_NE(dump.find("DisclosureIndicator"), std::string::npos);

    // The detail button reports its row; a tap elsewhere on the cell selects it.
    const Point row =
        table->convertPointToView(table->rectForRowAtIndexPath({0, 2}).center(), nullptr);
    // This x is 286. The button is 29 wide and ends at 300, so it spans 271 to 300 and the tap
    // lands near its middle.
    host->tap({320 - 10 - 10 - 14, row.y});
    host->tap({100, row.y});
    // The list is compared whole, so a tap on the button that also selected the row would fail
    // here with an extra entry.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"accessory [0, 2]", "select [0, 2]"}));
}

// Follows the cell counters and the content offset of a 1000 row table through the three scroll
// positions and a drag.
TEST_F(TableTest, LongListMakesOnlyVisibleCellsAndScrollsToARow) {
    auto model = std::make_shared<ListModel>();
    model->sections = {ListModel::rows("Payee ", 1000)};
    auto table = makeTable(TableViewStyle::Plain, {0, 0, 320, 416});
    table->setDataSource(model);
    table->setDelegate(model);
    host->runUntilIdle();

    // 416 / 44: rows 0 to 9 are (partly) visible.
    EXPECT_EQ(model->cellsAsked, 10);
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(table->contentSize().height, 44000);
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath{0, 9}));

    table->scrollToRowAtIndexPath({0, 500}, TableViewScrollPosition::Top, false);
    host->runUntilIdle();
    // Row 500 starts at 22000 and the view ends at 22416, inside row 509, so ten rows are visible
    // again.
    EXPECT_EQ(table->contentOffset().y, 500 * 44);
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 500}));
    auto cell = table->cellForRowAtIndexPath({0, 500});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "Payee 500");
    EXPECT_EQ(table->visibleCells().size(), 10u);
    // The cells that scrolled away were reused, not made anew.
    EXPECT_EQ(model->cellsMade, 10);

    table->scrollToRowAtIndexPath({0, 999}, TableViewScrollPosition::Middle, false);
    host->runUntilIdle();
    // Centring row 999 would need an offset of 43978 - 208 = 43770, but the last possible offset
    // is 43584.
    EXPECT_EQ(table->contentOffset().y, 44000 - 416); // clamped at the end
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath{0, 999}));

    table->scrollToRowAtIndexPath({0, 10}, TableViewScrollPosition::Bottom, false);
    host->runUntilIdle();
    // Row 10 ends at 11 * 44 = 484, and putting that at the bottom edge gives 484 - 416 = 68.
    EXPECT_EQ(table->contentOffset().y, 11 * 44 - 416);

    // A drag scrolls too, and the rows under the finger follow.
    host->drag({160, 400}, {160, 100});
    // Time is moved on so that any scrolling that goes on after the finger lifts is over before
    // the offset is read.
    host->advance(3);
    // The finger travels 300 points, and 250 is asked for, which leaves room for the distance used
    // up before the drag counts as a scroll.
    EXPECT_GT(table->contentOffset().y, 11 * 44 - 416 + 250);
    // At an offset between rows, 416 points can touch 11 rows: 4 points of the first, nine whole
    // rows (396) and 16 of the last. So one more cell than before may be needed, but no more than
    // that.
    EXPECT_LE(table->visibleCells().size(), 11u);
    EXPECT_LE(model->cellsMade, 11);
}

// Checks the order of the selection calls, how the selected path shifts with row changes, and the
// switches that turn selection off.
TEST_F(TableTest, TapSelectsThroughTheDelegateAndTheSelectionFollowsRowChanges) {
    auto model = std::make_shared<ListModel>();
    model->sections = {ListModel::rows("A", 5), ListModel::rows("B", 3)};
    auto table = makeTable(TableViewStyle::Plain);
    table->setDataSource(model);
    table->setDelegate(model);
    host->runUntilIdle();

    host->tap(rowCenter(*table, {0, 2}));
    host->tap(rowCenter(*table, {1, 1}));
    // The old row is deselected before the new one is reported as selected.
    EXPECT_EQ(model->calls,
              (std::vector<std::string>{"select [0, 2]", "deselect [0, 2]", "select [1, 1]"}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({1, 1})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());

    // Rows inserted above move the selection down; deleting the selected row clears it.
    model->sections[1].insert(model->sections[1].begin(), "B new");
    // The model already holds the new row, so the table finds 3 + 1 = 4 rows as it expects. The
    // checks below run without waiting for idle, so the change must be in place when this call
    // returns.
    table->insertRowsAtIndexPaths({{1, 0}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 2}));
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->textLabel()->text(), "B new");
    EXPECT_TRUE(table->cellForRowAtIndexPath({1, 2})->isSelected());
    // Index 2 is now B1, the row that was tapped at [1, 1] before the insertion pushed it down.
    model->sections[1].erase(model->sections[1].begin() + 2);
    table->deleteRowsAtIndexPaths({{1, 2}}, TableViewRowAnimation::None);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // Selection off, or editing without selection during editing: taps select nothing.
    model->calls.clear();
    table->setAllowsSelection(false);
    host->tap(rowCenter(*table, {0, 0}));
    table->setAllowsSelection(true);
    // Selection is allowed again here, so editing alone has to keep the next tap from selecting.
    table->setEditing(true);
    host->tap(rowCenter(*table, {0, 0}));
    EXPECT_TRUE(model->calls.empty());
    table->setAllowsSelectionDuringEditing(true);
    host->tap(rowCenter(*table, {0, 0}));
    // No deselect comes first, because deleting the selected row had already cleared the
    // selection.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"select [0, 0]"}));
}

TEST_F(TableTest, SectionChangesMoveTheSelectionAndBatchedUpdatesApplyOnce) {
    auto model = std::make_shared<ListModel>();
    model->sections = {ListModel::rows("A", 2), ListModel::rows("B", 2)};
    auto table = makeTable(TableViewStyle::Plain);
    table->setDataSource(model);
    table->setDelegate(model);
    host->runUntilIdle();
    // The selection is made by a call instead of a tap, so the test starts from a known path
    // without touch handling.
    table->selectRowAtIndexPath(IndexPath{1, 1}, false, TableViewScrollPosition::None);

    model->sections.insert(model->sections.begin(), ListModel::rows("New", 3));
    // The sections are now New, A, B, so the selected B1 goes from [1, 1] to [2, 1].
    table->insertSections({0}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{2, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({2, 1})->isSelected());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "New2");

    model->sections.erase(model->sections.begin() + 2);
    // Section 2 is B, which holds the selected row, so the selection goes with it and New and A
    // remain.
    table->deleteSections({2}, TableViewRowAnimation::Fade);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_EQ(table->numberOfSections(), 2);

    // Inside begin/end the counts are checked once, against the sum of the changes.
    model->calls.clear();
    table->beginUpdates();
    model->sections[0].erase(model->sections[0].begin());
    // Deleted paths count rows as they were before the batch, inserted paths as they are after it.
    // New0, New1, New2 lose index 0 and gain indexes 2 and 3, giving New1, New2, New3, New4: 3 - 1
    // + 2 = 4 rows.
    table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
    model->sections[0].push_back("New3");
    model->sections[0].push_back("New4");
    table->insertRowsAtIndexPaths({{0, 2}, {0, 3}}, TableViewRowAnimation::Fade);
    // The model holds 4 rows by now, so this 3 shows that the table answers from its own stored
    // count until the batch ends.
    EXPECT_EQ(table->numberOfRowsInSection(0), 3); // not yet applied
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->textLabel()->text(), "New4");
    EXPECT_TRUE(programmingErrors().empty());
}

// The delegate reloads the table in the middle of the selection call, so the table has to finish
// handling the tap with its rows already replaced.
TEST_F(TableTest, ADelegateThatReloadsWhileHearingATapIsSafe) {
    class Reloading : public ListModel {
    public:
        void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) override {
            ListModel::tableViewDidSelectRowAtIndexPath(table, path);
            // This drops A2, the very row being tapped, so the path the table passed in names no
            // row once the call returns.
            sections[0].pop_back();
            table.reloadData();
        }
    };
    auto model = std::make_shared<Reloading>();
    model->sections = {ListModel::rows("A", 3)};
    auto table = makeTable(TableViewStyle::Plain);
    table->setDataSource(model);
    table->setDelegate(model);
    host->runUntilIdle();
    host->tap(rowCenter(*table, {0, 2}));
    host->runUntilIdle();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->visibleCells().size(), 2u);
}

TEST_F(TableTest, ARowChangeThatDisagreesWithTheDataSourceIsReported) {
    expectProgrammingErrors();
    auto model = std::make_shared<ListModel>();
    model->sections = {ListModel::rows("A", 3)};
    auto table = makeTable(TableViewStyle::Plain);
    table->setDataSource(model);
    table->setDelegate(model);
    host->runUntilIdle();
    // The table held 3 rows and was told of one more, so it expects 4, while the data source still
    // answers 3.
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::None); // model unchanged
    // The count is asserted because the next line reads the first entry.
    ASSERT_EQ(programmingErrors().size(), 1u);
    EXPECT_NE(programmingErrors()[0].find("section 0 has 3 rows, expected 4"), std::string::npos);
    // The table shows what the data source holds.
    EXPECT_EQ(table->visibleCells().size(), 3u);
}

// Stacks a table header view, a section header and rows of two heights, then checks each position
// and the pinned header.
TEST_F(TableTest, HeadersFootersAndTableHeaderViewTakeTheirPlaces) {
    class Titled : public ListModel {
    public:
        std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
            return s == 0 ? std::optional<std::string>("Accounts") : std::nullopt;
        }
        std::optional<double> tableViewHeightForRowAtIndexPath(TableView&,
                                                               const IndexPath& p) override {
            // The first row of each section is taller, so positions must be summed row by row
            // instead of multiplied from one height.
            return p.row == 0 ? 60.0 : 44.0;
        }
    };
    auto model = std::make_shared<Titled>();
    model->sections = {ListModel::rows("A", 20), ListModel::rows("B", 2)};
    auto table = makeTable(TableViewStyle::Plain);
    table->setTableHeaderView(std::make_shared<View>(Rect{0, 0, 320, 40}));
    table->setDataSource(model);
    table->setDelegate(model);
    host->runUntilIdle();

    EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 40, 320, 22));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), Rect(0, 62, 320, 60));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), Rect(0, 122, 320, 44));
    // Section 1 has no title: no header in the plain style.
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 0);
    // The table header (40) and the section header (22) make 62, then come 60 for the first row
    // and 19 * 44 = 836 for the rest: 958 in all.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).minY(), 62 + 60 + 19 * 44);
    // Row 1 covers y from 122 to 166, so 130 falls inside it. The point at 45 below lies in the
    // section header, from 40 to 62, and so belongs to no row.
    EXPECT_EQ(table->indexPathForRowAtPoint({100, 130}), (IndexPath{0, 1}));
    EXPECT_FALSE(table->indexPathForRowAtPoint({100, 45}));
    EXPECT_NE(host->dumpViewTree().find("\"Accounts\""), std::string::npos);

    // The plain header stays at the top while its section scrolls under it.
    table->setContentOffset({0, 300});
    host->runUntilIdle();
    std::shared_ptr<View> header;
    // The header is recognised by its height of 22, which differs from the 40 of the table header
    // view and the 60 and 44 of the rows.
    for (const auto& view : table->subviews())
        if (view->frame().height() == 22)
            header = view;
    ASSERT_TRUE(header);
    // Frames are in the scrolled content's coordinates, so staying at the top means that y equals
    // the offset. Section 0 reaches to 958, so its header is still the current one at 300.
    EXPECT_EQ(header->frame().minY(), 300);
}

class EditingTest : public TableTest {
protected:
    void SetUp() override {
        // The base fixture comes first because the lines below use its window and host.
        TableTest::SetUp();
        model = std::make_shared<ListModel>();
        model->sections = {ListModel::rows("A", 3), ListModel::rows("B", 3)};
        // Rows are editable from the first load but not movable; the reorder test turns that on
        // itself.
        model->editable = true;
        table = makeTable(TableViewStyle::Plain);
        table->setDataSource(model);
        table->setDelegate(model);
        host->runUntilIdle();
    }
    // This reads the model, not the screen, so the tests check the cells' labels separately to see
    // that both agree.
    std::vector<std::string> texts(int section) {
        return model->sections[static_cast<std::size_t>(section)];
    }
    std::shared_ptr<ListModel> model;
    std::shared_ptr<TableView> table;
};

TEST_F(EditingTest, DeleteControlShowsTheConfirmationWhoseButtonCommitsTheDelete) {
    table->setEditing(true);
    host->runUntilIdle();
    // One point serves all the taps on this row, since no row moves until the delete is committed.
    const Point row = rowCenter(*table, {0, 1});
    // The control lies in the 32 points that editing opens at the left, and 16 is their middle.
    host->tap({16, row.y}); // the delete control
    EXPECT_EQ(table->deleteConfirmationRow(), (IndexPath{0, 1}));
    auto cell = table->cellForRowAtIndexPath({0, 1});
    EXPECT_TRUE(cell->showingDeleteConfirmation());
    // The content gives up 84 points on the right for the button: it starts at 32, is 204 wide and
    // ends at 236.
    EXPECT_EQ(cell->contentView()->frame(), Rect(32, 0, 320 - 32 - 84, 44));
    EXPECT_NE(host->dumpViewTree().find("\"Delete\""), std::string::npos);

    // A tap elsewhere only hides it.
    host->tap(rowCenter(*table, {1, 0}));
    EXPECT_FALSE(table->deleteConfirmationRow());
    // The tap that hides the confirmation is used up by that: it neither selects the row it hits
    // nor commits anything.
    EXPECT_TRUE(model->calls.empty());

    host->tap({16, row.y});
    // This x is 278, the middle of the 84 points between 236 and 320.
    host->tap({320 - 10 - 32, row.y}); // the Delete button
    EXPECT_EQ(model->calls, (std::vector<std::string>{"commit delete [0, 1]"}));
    EXPECT_EQ(texts(0), (std::vector<std::string>{"A0", "A2"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    // A2 moved up into row 1, so the table has followed the model's deletion.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "A2");
    EXPECT_TRUE(programmingErrors().empty());
}

TEST_F(EditingTest, SwipeToDeleteOnlyOnEditableRows) {
    const Point row = rowCenter(*table, {1, 2});
    // The drag runs 160 points sideways and only 3 down, so it must be taken as a swipe on the row
    // and not as a scroll.
    host->drag({100, row.y}, {260, row.y + 3});
    EXPECT_EQ(table->deleteConfirmationRow(), (IndexPath{1, 2}));
    EXPECT_EQ(table->contentOffset().y, 0); // the swipe did not scroll
    host->tap({320 - 10 - 32, row.y});
    // A swipe edits a single row outside editing mode, so it is framed by the will and did calls.
    // Editing ends before the commit, while [1, 2] still names a row.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"will edit [1, 2]", "did edit [1, 2]",
                                                      "commit delete [1, 2]"}));
    EXPECT_EQ(texts(1), (std::vector<std::string>{"B0", "B1"}));

    model->calls.clear();
    model->editable = false;
    // The rows are loaded again so that the table works with the changed answer about editing.
    table->reloadData();
    host->runUntilIdle();
    // The swiped row is gone, so the drag goes one row higher, over B1, which is now the last row.
    host->drag({100, row.y - 44}, {260, row.y - 44});
    EXPECT_FALSE(table->deleteConfirmationRow());
    // The row is refused before editing starts, so not even the will edit call is made.
    EXPECT_TRUE(model->calls.empty());
}

TEST_F(EditingTest, ReorderAsksForTheTargetOfEachProposalAndCommitsTheMove) {
    model->movable = true;
    model->redirectMovesAwayFromFirstSection = true;
    table->setEditing(true);
    host->runUntilIdle();
    // The reorder control takes 32 points on the right, as the delete control does on the left.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->contentView()->frame(),
              Rect(32, 0, 320 - 64, 44));

    // Within a section: A0 dragged below A2.
    Point from = rowCenter(*table, {0, 0});
    // The drag starts at x 304, the middle of the reorder strip from 288 to 320. It ends 10 points
    // below the centre of A2, so the row is dropped past it.
    host->drag({304, from.y}, {304, rowCenter(*table, {0, 2}).y + 10});
    // Only the finished move is recorded; the proposals on the way pass through the target call,
    // which writes nothing.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"move [0, 0] [0, 2]"}));
    EXPECT_EQ(texts(0), (std::vector<std::string>{"A1", "A2", "A0"}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "A0");
    EXPECT_EQ(table->contentOffset().y, 0);

    // Into the first section from the second: the delegate turns it back to row 0 of its own.
    model->calls.clear();
    from = rowCenter(*table, {1, 2});
    // The finger lets go over [0, 1], but the recorded move must carry the redirected target [1,
    // 0].
    host->drag({304, from.y}, {304, rowCenter(*table, {0, 1}).y});
    EXPECT_EQ(model->calls, (std::vector<std::string>{"move [1, 2] [1, 0]"}));
    EXPECT_EQ(texts(1), (std::vector<std::string>{"B2", "B0", "B1"}));

    // Without the redirect a row can move to another section.
    model->calls.clear();
    model->redirectMovesAwayFromFirstSection = false;
    // After the last move [1, 0] is B2, so the point has to be worked out again.
    from = rowCenter(*table, {1, 0});
    host->drag({304, from.y}, {304, rowCenter(*table, {0, 1}).y});
    EXPECT_EQ(model->calls, (std::vector<std::string>{"move [1, 0] [0, 1]"}));
    // The model only moves the text and makes no insert or delete call, so the table itself has to
    // adjust the counts of both sections, from 3 and 3 to 4 and 2.
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    EXPECT_TRUE(programmingErrors().empty());
}

TEST_F(EditingTest, InsertControlCommitsAnInsert) {
    class Inserting : public ListModel {
    public:
        TableViewCellEditingStyle
        tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath& p) override {
            // Only the first row of a section offers an insert, so the tap below has to land on
            // row 0.
            return p.row == 0 ? TableViewCellEditingStyle::Insert
                              : TableViewCellEditingStyle::Delete;
        }
    };
    auto inserting = std::make_shared<Inserting>();
    inserting->sections = {ListModel::rows("A", 2)};
    inserting->editable = true;
    // This model takes the place of the fixture's, whose rows all keep the default editing style.
    table->setDataSource(inserting);
    table->setDelegate(inserting);
    table->setEditing(true);
    host->runUntilIdle();
    host->tap({16, rowCenter(*table, {0, 0}).y});
    // An insert is committed by the first tap, with no confirmation step. The base model only
    // records it, so the row count stays at 2 and the table is told of no change.
    EXPECT_EQ(inserting->calls, (std::vector<std::string>{"commit insert [0, 0]"}));
    EXPECT_FALSE(table->deleteConfirmationRow());
}

} // namespace
