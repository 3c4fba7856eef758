// Sample screens and helpers of the toolkit's tests.
#pragma once

#include "ui/base_table_view.h"
#include "ui/base_view_controller.h"

#include "platform/host/headless_host.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix::test {

// A table screen whose sections hold the given numbers of rows, each row titled "Row s.r".
class SampleTableScreen : public UIBaseTableViewController {
public:
    SampleTableScreen(std::vector<int> rows, int style, int type = 0)
        : UIBaseTableViewController(style, type), rows_(std::move(rows)) {
        setTitleText("Accounts");
    }

    int numberOfSectionsInTableView(platform::TableView&) override {
        return static_cast<int>(rows_.size());
    }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override {
        return rows_[static_cast<std::size_t>(section)];
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override {
        auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
            table.dequeueReusableCellWithIdentifier("row"));
        if (!cell)
            cell = std::make_shared<UIBaseTableViewCell>("row");
        cell->setEditingAccessoryType(editingAccessoryType);
        cell->setAccessoryButtonShow(accessoryButtons);
        // As the profile screens do: the platform's detail button asked for after the own one.
        cell->setAccessoryType(accessoryType);
        cell->textLabel()->setText("Row " + std::to_string(path.section) + "." +
                                   std::to_string(path.row));
        customizeCell(*cell, path);
        return cell;
    }
    void accessoryButtonClick(platform::Button& button,
                              std::optional<platform::IndexPath> path) override {
        accessoryTags.push_back(button.tag());
        accessoryPaths.push_back(path);
    }

    bool accessoryButtons = false;
    platform::TableViewCellAccessoryType accessoryType = platform::TableViewCellAccessoryType::None;
    platform::TableViewCellAccessoryType editingAccessoryType =
        platform::TableViewCellAccessoryType::None;
    std::vector<int> accessoryTags;
    std::vector<std::optional<platform::IndexPath>> accessoryPaths;

private:
    std::vector<int> rows_;
};

// Writes the host's screenshot as NAME.png into the folder named by LEDRIX_UI_SCREENSHOTS, when
// that is set (to look at the screens); does nothing otherwise.
inline void writeScreenshotIfAsked(platform::HeadlessHost& host, const std::string& name) {
    if (const char* folder = std::getenv("LEDRIX_UI_SCREENSHOTS"))
        host.writeScreenshot(std::string(folder) + "/" + name + ".png");
}

} // namespace ledrix::test
