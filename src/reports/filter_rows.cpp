/*
 * Fills the cells of the restriction rows and places the date panel for a filter screen. Several
 * chosen records show no icon, since no one picture stands for them.
 */
#include "reports/filter_rows.h"

#include "reports/select_guides_list_view_controller.h"

#include "lists/icon_images.h"
#include "ui/list_cells.h"

#include "store/text_lookup.h"

#include "platform/uikit/view.h"

namespace ledrix {

void showFilterRowAll(ItemTableViewCell& cell) {
    cell.setTextAndImage(localizedString("FiltrTypeAllTitle"), nullptr);
    cell.setClearButtonHidden(true);
}

void showFilterRowList(ItemTableViewCell& cell,
                       const std::optional<BaseSettingsHandler::Records>& list,
                       std::optional<int> total) {
    // An unknown list is not an empty one: the first leaves the cell untouched, the second means
    // no restriction and reads as everything.
    if (!list)
        return;
    if (list->empty()) {
        showFilterRowAll(cell);
        return;
    }
    if (list->size() == 1) {
        // A record of another type gives an empty text and no icon, yet keeps the clear button so
        // the choice can be undone.
        const auto* record = dynamic_cast<const BaseGuideObject*>(list->front().get());
        cell.setTextAndImage(record ? restrictionRecordName(*record) : std::string(),
                             record ? iconImageForName(record->imageName()) : nullptr);
        cell.setClearButtonHidden(false);
        return;
    }
    // Reached with two or more records, so a single record shows its name even when total is 1.
    // With a total of 5, five chosen read as everything and four as several.
    if (total && static_cast<int>(list->size()) == *total) {
        showFilterRowAll(cell);
        return;
    }
    cell.setTextAndImage(localizedString("SeveralTitle"), nullptr);
    cell.setClearButtonHidden(false);
}

std::shared_ptr<UIDateTimeEditView>
openFilterDatePanel(platform::View& screen, const platform::Rect& tableFrame,
                    const std::shared_ptr<UIDateTimeEditViewDelegate>& delegate, int tag,
                    platform::Date begin, platform::Date end) {
    return openPeriodDatePanel(screen,
                               {tableFrame.origin.x, screen.bounds().size.height - 206,
                                tableFrame.size.width, kFilterDatePanelHeight},
                               delegate, tag, begin, end);
}

} // namespace ledrix
