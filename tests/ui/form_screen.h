// A grouped form screen of the editing-cell tests: one section holding the given cells, as the
// form screens build theirs once and keep them.
#pragma once

#include "ui/base_table_view.h"
#include "ui/base_view_controller.h"

#include <memory>
#include <vector>

namespace ledrix::test {

class FormScreen : public UIBaseTableViewController {
public:
    explicit FormScreen(std::vector<std::shared_ptr<UIBaseTableViewCell>> cells)
        : UIBaseTableViewController(1), cells_(std::move(cells)) {
        setTitleText("Form");
    }

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override {
        return static_cast<int>(cells_.size());
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView&, const platform::IndexPath& path) override {
        auto& cell = cells_[static_cast<std::size_t>(path.row)];
        customizeCell(*cell, path);
        return cell;
    }

private:
    std::vector<std::shared_ptr<UIBaseTableViewCell>> cells_;
};

} // namespace ledrix::test
