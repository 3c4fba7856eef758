// A small list model for the table tests: sections of named rows that a table shows through the
// data source and delegate calls, recording what the table asked and told.
#pragma once

#include "uikit_fixture.h"

#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix::test {

// Backs a table with rows of text and writes down what the table reports, so a test can compare
// both afterwards. The table pulls counts and cells straight from the sections, and taps and edits
// come back through the delegate calls as lines of text in the order they happened. A committed
// delete or move changes the same sections, so rows and record stay in step. A test that changes
// the sections itself has to do so before it tells the table, because the table reads the counts
// from here.
class ListModel : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    std::vector<std::vector<std::string>> sections;
    std::vector<std::string> calls;
    int cellsMade = 0;
    int cellsAsked = 0;
    bool editable = false;
    bool movable = false;
    // Moves into the first section are turned back to row 0 of the source's section.
    bool redirectMovesAwayFromFirstSection = false;

    int numberOfSectionsInTableView(platform::TableView&) override {
        return static_cast<int>(sections.size());
    }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override {
        return static_cast<int>(sections[static_cast<std::size_t>(section)].size());
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override {
        ++cellsAsked;
        // A null result means no scrolled-off cell was free, so only then is a new one made and
        // counted. Comparing the two counters shows how well cells are reused: 20 asked and 10
        // made means 10 were recycled.
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            ++cellsMade;
            cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default,
                                                             "row");
        }
        // The text is set on every request, since a recycled cell still carries the text of the
        // row it showed before.
        cell->textLabel()->setText(text(path));
        return cell;
    }
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return editable;
    }
    bool tableViewCanMoveRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return movable;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView& table,
                                                      platform::TableViewCellEditingStyle style,
                                                      const platform::IndexPath& path) override {
        calls.push_back("commit " +
                        std::string(style == platform::TableViewCellEditingStyle::Delete
                                        ? "delete "
                                        : "insert ") +
                        path.description());
        // Only a delete changes the rows. An insert is recorded and leaves both the sections and
        // the table as they were.
        if (style == platform::TableViewCellEditingStyle::Delete) {
            // The row leaves the model before the table hears of it, because the table checks its
            // new count against the data source. Deleting [0, 1] from A0, A1, A2 leaves A0, A2,
            // and the table then expects 2 rows.
            auto& rows = sections[static_cast<std::size_t>(path.section)];
            rows.erase(rows.begin() + path.row);
            table.deleteRowsAtIndexPaths({path}, platform::TableViewRowAnimation::Fade);
        }
    }
    // The target row counts positions after the source row has been taken out, so the erase has to
    // come before the insert. Moving [0, 0] to [0, 2] in A0, A1, A2 first gives A1, A2, then
    // inserts at index 2, the end: A1, A2, A0.
    void tableViewMoveRowAtIndexPathToIndexPath(platform::TableView&,
                                                const platform::IndexPath& from,
                                                const platform::IndexPath& to) override {
        calls.push_back("move " + from.description() + " " + to.description());
        auto& source = sections[static_cast<std::size_t>(from.section)];
        // This must be a copy: a reference into the vector would no longer name this text after
        // the erase.
        const std::string moved = source[static_cast<std::size_t>(from.row)];
        source.erase(source.begin() + from.row);
        auto& target = sections[static_cast<std::size_t>(to.section)];
        target.insert(target.begin() + to.row, moved);
    }
    platform::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        platform::TableView&, const platform::IndexPath& source,
        const platform::IndexPath& proposed) override {
        // A row from [1, 2] proposed at [0, 1] is sent to [1, 0]. Moves that start in section 0
        // keep their proposal, even with the flag set.
        if (redirectMovesAwayFromFirstSection && proposed.section == 0 && source.section != 0)
            return {source.section, 0};
        return proposed;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                          const platform::IndexPath& path) override {
        calls.push_back("select " + path.description());
    }
    void tableViewDidDeselectRowAtIndexPath(platform::TableView&,
                                            const platform::IndexPath& path) override {
        calls.push_back("deselect " + path.description());
    }
    void
    tableViewAccessoryButtonTappedForRowWithIndexPath(platform::TableView&,
                                                      const platform::IndexPath& path) override {
        calls.push_back("accessory " + path.description());
    }
    void tableViewWillBeginEditingRowAtIndexPath(platform::TableView&,
                                                 const platform::IndexPath& path) override {
        calls.push_back("will edit " + path.description());
    }
    void tableViewDidEndEditingRowAtIndexPath(platform::TableView&,
                                              const platform::IndexPath& path) override {
        calls.push_back("did edit " + path.description());
    }

    // There is no bounds check, so the path must name a row that exists in the sections now.
    std::string text(const platform::IndexPath& path) const {
        return sections[static_cast<std::size_t>(path.section)][static_cast<std::size_t>(path.row)];
    }
    // The numbers start at 0 and follow the prefix directly, so "A" with 3 gives A0, A1, A2 and
    // each text tells its original row. A count of 0 gives an empty section.
    static std::vector<std::string> rows(const std::string& prefix, int count) {
        std::vector<std::string> result;
        for (int i = 0; i < count; ++i)
            result.push_back(prefix + std::to_string(i));
        return result;
    }
};

} // namespace ledrix::test
