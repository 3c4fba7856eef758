// Desktop notifications: a local notification shown by the desktop's notification service
// (org.freedesktop.Notifications over the session D-Bus, through GIO). The window host sends each
// due notification here and shows its own banner in the window when no service answers.
//
//   std::string why;
//   if (!platform::sendDesktopNotification("Ledrix", "Rent: $900.00", &why))
//       showBanner("Rent: $900.00");
//
// The service reads bodies as a small markup, so the body is sent escaped: "<b>" shows as those
// three characters. The call blocks for at most two seconds; call it off the main thread.
#pragma once

#include <string>

namespace platform {

// Whether a session bus is there to ask; without one no call is made (GIO would otherwise try
// to start a bus of its own).
bool desktopNotificationBusAvailable();

// False, with the reason, when no session bus or no notification service answered.
bool sendDesktopNotification(const std::string& summary, const std::string& body,
                             std::string* error);

} // namespace platform
