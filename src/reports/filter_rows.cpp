#include "reports/filter_rows.h"

#include "reports/select_guides_list_view_controller.h"

#include "lists/icon_images.h"
#include "ui/list_cells.h"

#include "store/text_lookup.h"

#include "platform/uikit/date_picker.h"
#include "platform/uikit/view.h"

namespace ledrix {

void showFilterRowAll(ItemTableViewCell& cell) {
    cell.setTextAndImage(localizedString("FiltrTypeAllTitle"), nullptr);
    cell.setClearButtonHidden(true);
}

void showFilterRowList(ItemTableViewCell& cell,
                       const std::optional<BaseSettingsHandler::Records>& list,
                       std::optional<int> total) {
    if (!list)
        return;
    if (list->empty()) {
        showFilterRowAll(cell);
        return;
    }
    if (list->size() == 1) {
        const auto* record = dynamic_cast<const BaseGuideObject*>(list->front().get());
        cell.setTextAndImage(record ? restrictionRecordName(*record) : std::string(),
                             record ? iconImageForName(record->imageName()) : nullptr);
        cell.setClearButtonHidden(false);
        return;
    }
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
    auto panel = std::make_shared<UIDateTimeEditView>(
        platform::Rect{tableFrame.origin.x, screen.bounds().size.height - 206,
                       tableFrame.size.width, kFilterDatePanelHeight});
    panel->setDelegate(delegate);
    panel->setTag(tag);
    panel->setShowTime(false);
    if (tag == 0) {
        panel->setDate(begin);
        panel->datePicker()->setMaximumDate(end);
    } else {
        panel->setDate(end);
        panel->datePicker()->setMinimumDate(begin);
    }
    platform::View::animateWithDuration(kFilterDatePanelSeconds, 0,
                                        platform::ViewAnimationOptionCurveLinear,
                                        [&screen, panel] { screen.addSubview(panel); });
    return panel;
}

bool closeFilterDatePanel(std::shared_ptr<UIDateTimeEditView>& panel) {
    if (!panel)
        return false;
    const auto closing = std::move(panel);
    panel.reset();
    platform::View::animateWithDuration(kFilterDatePanelSeconds, 0,
                                        platform::ViewAnimationOptionCurveLinear,
                                        [closing] { closing->removeFromSuperview(); });
    return true;
}

} // namespace ledrix
