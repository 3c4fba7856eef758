// What the report filter and the export filter share: how a restriction row reads and the period
// panel under the table.
//
// A restriction row reads "All" (and hides its clear button) when nothing or everything is
// chosen, the one record's name and icon when one is, and "Several" otherwise.
#pragma once

#include "ui/date_time_edit.h"

#include "store/settings_handler.h"

#include "platform/foundation/date.h"

#include <memory>
#include <optional>

namespace platform {
class View;
} // namespace platform

namespace ledrix {

class ItemTableViewCell;

void showFilterRowAll(ItemTableViewCell& cell);
// `total` is how many records there are to choose from, when a full choice should read "All".
// Leaves the row as it is when `list` is not known.
void showFilterRowList(ItemTableViewCell& cell,
                       const std::optional<BaseSettingsHandler::Records>& list,
                       std::optional<int> total);

// The period panel (openPeriodDatePanel): opens at the bottom of `screen`, as wide as
// `tableFrame`. closePeriodDatePanel takes it away.
constexpr double kFilterDatePanelHeight = 216;
std::shared_ptr<UIDateTimeEditView>
openFilterDatePanel(platform::View& screen, const platform::Rect& tableFrame,
                    const std::shared_ptr<UIDateTimeEditViewDelegate>& delegate, int tag,
                    platform::Date begin, platform::Date end);

} // namespace ledrix
