// The bill reminders' place in the rest of the system: the transaction logic's hooks and
// reminder work go to the open profile's LocalNotificationLogic, and the refresh after start
// flags a full recalculation. The statement import's hooks of the transaction logic pass on to
// whatever was registered before.
//
//   installReminderLogic();      // at start-up, after the device defaults
#pragma once

namespace ledrix {

// Registers the device defaults (so "notifiedSettings" is never read missing), the transaction
// logic's reminder hooks and the refresh step setNeedReloadNotification. Installing twice keeps
// one set of hooks.
void installReminderLogic();

} // namespace ledrix
