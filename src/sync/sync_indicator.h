// The sync indicator: a counter that the application services show as activity while a merge
// writes received changes. The merge sits below the interface, so the services register their
// raise and lower at start-up; until then (and in tests without a window) both do nothing.
//
//   setSyncIndicatorHandlers({[] { app->showSyncIndicator(); }, [] { app->hideSyncIndicator(); }});
//   {
//       SyncIndicatorRaise raised;   // show now, hide when the scope ends, on every path
//       ...
//   }
#pragma once

#include <functional>

namespace ledrix {

struct SyncIndicatorHandlers {
    std::function<void()> show;
    std::function<void()> hide;
};

// Replaces the registered handlers; empty handlers unregister. Thread-safe.
void setSyncIndicatorHandlers(SyncIndicatorHandlers handlers);
void showSyncIndicator();
void hideSyncIndicator();

// Raises the indicator for the lifetime of the object: every raise is matched by one lower.
class SyncIndicatorRaise {
public:
    SyncIndicatorRaise() { showSyncIndicator(); }
    ~SyncIndicatorRaise() { hideSyncIndicator(); }
    SyncIndicatorRaise(const SyncIndicatorRaise&) = delete;
    SyncIndicatorRaise& operator=(const SyncIndicatorRaise&) = delete;
};

} // namespace ledrix
