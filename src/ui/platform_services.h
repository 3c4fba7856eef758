// The toolkit's hooks for the platform's services, filled with the real ones: the error report's
// mail composer, the one image picker of the run and the usage-analytics client. The launch calls
// installPlatformServices() once; tests call it to send real mail into the outbox.
//
//   installPlatformServices();
//   UICustomAlertView::...   // the error report now opens the platform's composer
#pragma once

namespace ledrix {

class ZembraLedrixAppDelegate;

// Registers the platform's composer and analytics client with the toolkit and, when a delegate
// is given, its image picker factory.
void installPlatformServices(ZembraLedrixAppDelegate* delegate = nullptr);

} // namespace ledrix
