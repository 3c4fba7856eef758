// Base cells and bound tables: tags, grouped backgrounds by position, accessory events by index
// path (also past 999 rows), selections beyond the rows, the load indicator, and the binding to a
// logic object whose rows load on the table's queue and are installed on the main queue.
#include "ui/base_table_view.h"
#include "ui/edit_cells.h"
#include "ui/wait_view.h"

#include "ui/ui_test_support.h"

#include "store/base_object.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/image.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include "support/ui_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace ledrix {
namespace {

using platform::IndexPath;
using test::SampleTableScreen;

class BaseTableTest : public test::UiTest {};

TEST_F(BaseTableTest, GroupedBackgroundsFollowTheRowsPlaceInItsSection) {
    auto screen = std::make_shared<SampleTableScreen>(std::vector<int>{1, 2, 3}, 1);
    show(screen);
    auto& table = *screen->tableView();
    // A missing cell, or one of another class, gives "no cell", so the comparison fails with a
    // readable text instead of a null access.
    auto background = [&](int section, int row) {
        auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
            table.cellForRowAtIndexPath(IndexPath::indexPathForRow(row, section)));
        return cell ? cell->backgroundImageName() : std::string("no cell");
    };
    // The sections have 1, 2 and 3 rows, which covers each place a row can have: alone, top,
    // middle and bottom.
    EXPECT_EQ(background(0, 0), "cellBackOne.png");
    EXPECT_EQ(background(1, 0), "cellBackTop.png");
    EXPECT_EQ(background(1, 1), "cellBackBottom.png");
    EXPECT_EQ(background(2, 0), "cellBackTop.png");
    EXPECT_EQ(background(2, 1), "cellBackMiddle.png");
    EXPECT_EQ(background(2, 2), "cellBackBottom.png");
    // The grouped tag is still row + rows in section × 1000.
    EXPECT_EQ(table.cellForRowAtIndexPath(IndexPath::indexPathForRow(2, 2))->tag(), 3002);
    EXPECT_THAT(host->dumpViewTree(), testing::HasSubstr("background=cellBackMiddle.png"));
}

// A grouped table whose first section is a name field (an image and a text field on a 60-point
// row, as the editors of categories and payees show it) above rows of 40 points.
class NameFieldScreen : public SampleTableScreen {
public:
    NameFieldScreen() : SampleTableScreen({1, 3}, 1) {}
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override {
        // Sections other than the first get the sample screen's own cells.
        if (path.section != 0)
            return SampleTableScreen::tableViewCellForRowAtIndexPath(table, path);
        auto cell = std::make_shared<UIImageAndTextEditTableViewCell>("name");
        cell->textField()->setPlaceholder("Name");
        // The base method is not run for this row, so the cell has to be customized here. The seam
        // test needs it to have a background view.
        customizeCell(*cell, path);
        return cell;
    }
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView&,
                                     const platform::IndexPath& path) override {
        return path.section == 0 ? 60 : 40;
    }
};

// How many of `count` pixels from (x, y) in steps of (dx, dy) are lighter or darker by more than
// two levels than both their neighbours before and after them: a faint seam across the line in
// a flat or graded background.
int seamPixels(const platform::Image& shot, int x, int y, int dx, int dy, int count) {
    // Colour parts run from 0 to 1 and are scaled to 0 to 255, so that the limit of 2 is in the
    // usual 8-bit levels. Channels 0, 1 and 2 are red, green and blue.
    auto level = [&](int px, int py, int channel) {
        const platform::Color c = shot.pixelColor(px, py);
        const double value = channel == 0 ? c.red : channel == 1 ? c.green : c.blue;
        return value * 255;
    };
    int seams = 0;
    // The position moves before it is read, so the first and last pixels serve as neighbours and
    // are not tested themselves. A count of 5 tests 3 pixels, and a count below 3 tests none and
    // returns 0.
    for (int i = 1; i + 1 < count; ++i) {
        x += dx;
        y += dy;
        const int ax = x - dx, ay = y - dy, bx = x + dx, by = y + dy;
        for (int channel = 0; channel < 3; ++channel) {
            const double before = level(x, y, channel) - level(ax, ay, channel);
            const double after = level(x, y, channel) - level(bx, by, channel);
            // Both differences need the same sign. Levels 100, 103, 100 give 3 and 3 and count as
            // a seam, while the gradient 100, 103, 106 gives 3 and -3 and doesn't. A plain step
            // such as 100, 100, 110 doesn't count either, as one difference is 0.
            if ((before > 2 && after > 2) || (before < -2 && after < -2)) {
                ++seams;
                // A pixel counts once, even if it stands out in several channels.
                break;
            }
        }
    }
    return seams;
}

TEST_F(BaseTableTest, GroupedCellsAndNameFieldsHaveNoSeams) {
    auto screen = std::make_shared<NameFieldScreen>();
    show(screen);
    auto shot = host->screenshot();
    ASSERT_TRUE(shot);
    // The scan below turns points into pixels by a factor of 2, so a screenshot at another scale
    // would be read in the wrong places.
    ASSERT_EQ(shot->scale(), 2);
    test::writeScreenshotIfAsked(*host, "grouped_cells_and_name_field");
    auto& table = *screen->tableView();
    // These are the name field, alone in its section, and the top, middle and bottom rows of the
    // section below it.
    for (const IndexPath path :
         {IndexPath::indexPathForRow(0, 0), IndexPath::indexPathForRow(0, 1),
          IndexPath::indexPathForRow(1, 1), IndexPath::indexPathForRow(2, 1)}) {
        SCOPED_TRACE(::testing::Message() << path.section << "." << path.row);
        auto cell = table.cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell && cell->backgroundView());
        const platform::View& background = *cell->backgroundView();
        // The background's area is converted to window coordinates, the ones the screenshot uses.
        // The inset keeps the outer 2 points on each side, where the cell's border would count as
        // a seam, out of the scan.
        const platform::Rect area =
            background.convertRectToView(background.bounds(), nullptr).insetBy(2, 2);
        // Left and top are rounded up, right and bottom down, so that just the pixels wholly
        // inside the area are read. A left edge at 8.75 points is 17.5 pixels and becomes 18.
        const int left = static_cast<int>(std::ceil(area.minX() * 2));
        const int top = static_cast<int>(std::ceil(area.minY() * 2));
        const int width = static_cast<int>(std::floor(area.maxX() * 2)) - left;
        const int height = static_cast<int>(std::floor(area.maxY() * 2)) - top;
        // Down the blank strip left of the text, and along the blank strip above it.
        for (int column = left + 2; column < left + 6; ++column)
            EXPECT_EQ(seamPixels(*shot, column, top, 0, 1, height), 0) << "column " << column;
        for (int row = top + 1; row < top + 4; ++row)
            EXPECT_EQ(seamPixels(*shot, left, row, 1, 0, width), 0) << "row " << row;
    }
}

TEST_F(BaseTableTest, PositionRuleHoldsPastNineHundredNinetyNineRows) {
    // With tags, row 1000 of a 1500-row section would read as the top row of a 1-row section.
    EXPECT_EQ(groupedBackgroundImageName(1000, 1500, false), "cellBackMiddle.png");
    // Rows count from 0, so 1499 is the last of 1500. The last argument selects the highlighted
    // variant of the picture.
    EXPECT_EQ(groupedBackgroundImageName(1499, 1500, true), "cellBackBottomHighlighted.png");
    EXPECT_EQ(groupedBackgroundImageName(0, 1, false), "cellBackOne.png");
}

TEST_F(BaseTableTest, AccessoryTapCarriesTheTagAndTheIndexPath) {
    auto screen = std::make_shared<SampleTableScreen>(std::vector<int>{1, 1, 5}, 0);
    screen->accessoryButtons = true;
    show(screen);
    auto& table = *screen->tableView();
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.cellForRowAtIndexPath(IndexPath::indexPathForRow(3, 2)));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->accessoryButton());
    // In a plain table the tag is section × 1000 + row, here 2 × 1000 + 3. The grouped table above
    // puts the number of rows in place of the section.
    EXPECT_EQ(cell->tag(), 2003);
    ASSERT_TRUE(host->tap(*cell->accessoryButton()));
    host->runUntilIdle();
    // A single tap must arrive once, with the tag and the index path describing the same row.
    EXPECT_EQ(screen->accessoryTags, std::vector<int>{2003});
    ASSERT_EQ(screen->accessoryPaths.size(), 1u);
    EXPECT_EQ(screen->accessoryPaths[0], IndexPath::indexPathForRow(3, 2));
}

TEST_F(BaseTableTest, PlainCellWithoutAccessoryButtonHasTheNoRowTag) {
    auto screen = std::make_shared<SampleTableScreen>(std::vector<int>{2}, 0);
    show(screen);
    // The sample screen's accessory buttons are left off here. Without them the cell of a plain
    // table carries no position in its tag.
    EXPECT_EQ(screen->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRow(1, 0))->tag(),
              UIBaseTableViewCell::kNoRowTag);
}

TEST_F(BaseTableTest, AccessoryTapOfRowOneThousandAndThreeReachesThatRow) {
    auto screen = std::make_shared<SampleTableScreen>(std::vector<int>{1200}, 0);
    screen->accessoryButtons = true;
    show(screen);
    auto& table = *screen->tableView();
    // By the rule for plain tables this row's tag would be 0 × 1000 + 1003, the same as that of
    // row 3 in section 1. The index path is what tells the two apart.
    const IndexPath path = IndexPath::indexPathForRow(1003, 0);
    // A table holds cells for the rows in sight, so row 1003 has to be scrolled in before its cell
    // can be asked for and tapped.
    table.scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle, false);
    host->runUntilIdle();
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(table.cellForRowAtIndexPath(path));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(host->tap(*cell->accessoryButton()));
    host->runUntilIdle();
    ASSERT_EQ(screen->accessoryPaths.size(), 1u);
    EXPECT_EQ(screen->accessoryPaths[0], path);
}

TEST_F(BaseTableTest, AccessoryButtonShownTwiceNarrowsTheContentOnce) {
    auto cell = std::make_shared<UIBaseTableViewCell>("cell");
    cell->setFrame({0, 0, 320, 44});
    cell->layoutIfNeeded();
    // The width is read after a layout, so that it is a valid measure for the comparisons below.
    const double full = cell->contentView()->frame().size.width;
    cell->setAccessoryButtonShow(true);
    // Asking again for what is already shown must change nothing: the content loses 20 points, not
    // 40.
    cell->setAccessoryButtonShow(true);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->contentView()->frame().size.width, full - 20);
    cell->setAccessoryButtonShow(false);
    cell->layoutIfNeeded();
    // Hiding the button gives the 20 points back, and the cell lets go of the button.
    EXPECT_EQ(cell->contentView()->frame().size.width, full);
    EXPECT_FALSE(cell->accessoryButton());
}

TEST_F(BaseTableTest, WaitKindTextsOutsideTheKindsAreEmpty) {
    // A number above the kinds and one below them both give an empty text. Kind 2 shows that a
    // valid number still finds its own.
    EXPECT_EQ(LoadIndicatorView::textForWaitViewType(18), "");
    EXPECT_EQ(LoadIndicatorView::textForWaitViewType(-1), "");
    EXPECT_EQ(LoadIndicatorView::textForWaitViewType(2),
              localizedString("WaitViewTypeLoadTransactionsString"));
}

TEST_F(BaseTableTest, LoadIndicatorKeepsItsMarkWithoutADateAndShrinksWhenTooLow) {
    auto indicator = std::make_shared<LoadIndicatorView>(platform::Rect{0, 0, 300, 300});
    indicator->setLastLoadPeriodBeginDate(platform::Date(1000));
    EXPECT_TRUE(indicator->loadLastPeriod());
    indicator->showLoadIndicator();
    // Showing the indicator takes the mark back, so it has to be set anew for each load that needs
    // it. Passing no date afterwards doesn't bring it back.
    EXPECT_FALSE(indicator->loadLastPeriod());
    indicator->setLastLoadPeriodBeginDate(std::nullopt);
    EXPECT_FALSE(indicator->loadLastPeriod());

    auto flat = std::make_shared<LoadIndicatorView>(platform::Rect{0, 0, 300, 20});
    flat->setShowText(false);
    // White is UIKit's small indicator style. The large one is taller than the 20 points there are
    // here.
    EXPECT_EQ(flat->activityIndicator()->activityIndicatorViewStyle(),
              platform::ActivityIndicatorViewStyle::White);
}

// A logic object whose rows are made on request; counts the loads.
class CountingLogic : public BaseLogic {
public:
    explicit CountingLogic(std::weak_ptr<BaseProvider> provider) : BaseLogic(std::move(provider)) {}
    // This runs on whichever thread the table loads on, while the test reads and sets the members
    // from the main thread. That is why they are atomic.
    Records rows() {
        ++loads;
        // Once set, the flag stays set, so a single load on the main thread is enough to show up
        // at the end of a test.
        loadedOnMainThread = loadedOnMainThread || platform::Queue::isMainThread();
        Records records;
        for (int i = 0; i < count.load(); ++i)
            records.push_back(std::make_shared<BaseObject>("key" + std::to_string(i)));
        return records;
    }
    std::atomic<int> count{3};
    std::atomic<int> loads{0};
    std::atomic<bool> loadedOnMainThread{false};
};

class RecordingTableDelegate : public BaseTableViewDelegate {
public:
    void selectItem(const std::shared_ptr<BaseObject>& item, const IndexPath& path) override {
        // Key and row are joined so that one comparison checks both. "key1@1" means the record at
        // index 1 came with the path of row 1; a record from another row would show as a mismatch.
        selected.push_back(item->primaryKey() + "@" + std::to_string(path.row));
    }
    void accessoryItem(const std::shared_ptr<BaseObject>& item, const IndexPath& path) override {
        accessory.push_back(item->primaryKey() + "@" + std::to_string(path.row));
    }
    std::vector<std::string> selected;
    std::vector<std::string> accessory;
};

class BoundTableTest : public BaseTableTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the rest uses the host and its window.
        BaseTableTest::SetUp();
        store = openProfile();
        // A failed assertion here ends the set-up, and the test body is then not run, so the tests
        // can rely on the members below.
        ASSERT_TRUE(store);
        logic = std::make_shared<CountingLogic>(store);
        table =
            BaseTableView::make<UIBaseTableView>({0, 0, 320, 400}, platform::TableViewStyle::Plain);
        // The selector is set before a test binds a logic object, so the first load already has
        // something to call. The cast is unchecked and holds because each test binds a
        // CountingLogic.
        table->setSelectorInLogic(
            [](BaseLogic& logic) { return static_cast<CountingLogic&>(logic).rows(); });
        table->setTableDelegate(delegate);
        // From here on both the window and the fixture refer to the table, which matters to the
        // test that destroys it.
        host->window().addSubview(table);
    }
    std::shared_ptr<UIBaseTableView> table;
    std::shared_ptr<DatabaseProvider> store;
    std::shared_ptr<CountingLogic> logic;
    std::shared_ptr<RecordingTableDelegate> delegate = std::make_shared<RecordingTableDelegate>();
};

TEST_F(BoundTableTest, BindingLoadsOnTheTablesQueueUnderTheIndicator) {
    // Binding starts the load at once and shows the indicator. The rows arrive when the host runs
    // the queues, so the state before and after that call differs.
    table->setLogic(logic);
    EXPECT_TRUE(table->loadIndicatorView()->show());
    EXPECT_TRUE(table->array().empty()); // nothing is assigned before the main queue installs it
    host->runUntilIdle();
    EXPECT_EQ(table->array().size(), 3u);
    EXPECT_FALSE(logic->loadedOnMainThread.load());
    EXPECT_FALSE(table->loadIndicatorView()->show());
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    // The table must register with its logic object once; a second registration would make it hear
    // each change twice.
    EXPECT_EQ(logic->observerCount(), 1u);
}

TEST_F(BoundTableTest, ChangeNoticesWhileALoadIsQueuedMergeIntoIt) {
    table->setLogic(logic);
    host->runUntilIdle();
    // Binding has already loaded once, so the number is taken here and the later check is relative
    // to it.
    const int before = logic->loads.load();
    // The load queue is busy with an earlier item while the notices arrive.
    std::promise<void> release;
    // The blocking item gets its own copy of the shared future, so it can wait on it independently
    // of this function's variables.
    std::shared_future<void> released = release.get_future().share();
    table->q_loadTransactionData()->async([released] { released.wait(); });
    // The new count is set before the notices, and the load that answers them is still waiting. It
    // therefore sees 5 rows.
    logic->count = 5;
    logic->perform();
    logic->perform();
    logic->perform();
    // The queue is released before the host runs, since the merged load can't start while the item
    // ahead of it is waiting.
    release.set_value();
    host->runUntilIdle();
    // Three notices lead to one more load, not three.
    EXPECT_EQ(logic->loads.load(), before + 1);
    EXPECT_EQ(table->array().size(), 5u);
}

TEST_F(BoundTableTest, SelectionsReachTheDelegateOnlyForRowsThatExist) {
    table->setLogic(logic);
    host->runUntilIdle();
    // The methods are called directly, because a tap can't produce a row that doesn't exist. Of
    // the 3 loaded rows, 1 is valid and 7 lies far beyond the end.
    table->tableViewDidSelectRowAtIndexPath(*table, IndexPath::indexPathForRow(1, 0));
    table->tableViewDidSelectRowAtIndexPath(*table, IndexPath::indexPathForRow(7, 0));
    table->tableViewAccessoryButtonTappedForRowWithIndexPath(*table,
                                                             IndexPath::indexPathForRow(2, 0));
    // Row 3 is the first one past the end, so this checks the exact limit: valid rows are 0 to 2.
    table->tableViewAccessoryButtonTappedForRowWithIndexPath(*table,
                                                             IndexPath::indexPathForRow(3, 0));
    EXPECT_EQ(delegate->selected, std::vector<std::string>{"key1@1"});
    EXPECT_EQ(delegate->accessory, std::vector<std::string>{"key2@2"});
}

TEST_F(BoundTableTest, RebindingLeavesTheOldLogicsObservers) {
    table->setLogic(logic);
    auto other = std::make_shared<CountingLogic>(store);
    table->setLogic(other);
    // The observers have to change over during setLogic itself, before the host has run anything.
    // Otherwise a change in the old object could still reload this table.
    EXPECT_EQ(logic->observerCount(), 0u);
    EXPECT_EQ(other->observerCount(), 1u);
    // The loads that the bindings queued are finished before the fixture is taken down.
    host->runUntilIdle();
}

TEST_F(BoundTableTest, NoInstallAfterTheTableIsGone) {
    table->setLogic(logic);
    // The window's reference has to go as well as the fixture's. With either one left the table
    // would live on, and the load would find it.
    table->removeFromSuperview();
    table.reset();
    host->runUntilIdle(); // the queued load runs, its install finds no table
    // The table must also have taken its observer off the logic object, which outlives it here.
    EXPECT_EQ(logic->observerCount(), 0u);
}

} // namespace
} // namespace ledrix
