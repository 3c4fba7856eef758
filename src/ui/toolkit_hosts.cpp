/*
 * Routes requests from the store and the form logic to the toolkit's alerts and wait window. Store
 * calls pass through onMainThread, while form alerts run on the caller's thread.
 * installToolkitHosts registers both objects and wraps the store host found in place.
 */
#include "ui/toolkit_hosts.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/queue.h"

namespace ledrix {

namespace {

// On the main thread the work is done before this returns; elsewhere it runs later, so the lambdas
// capture their arguments by value.
void onMainThread(std::function<void()> work) {
    if (platform::Queue::isMainThread())
        work();
    else
        platform::Queue::main().async(std::move(work));
}

} // namespace

// A null `next` becomes a plain StoreHost, so the forwarding calls have a target.
ToolkitStoreHost::ToolkitStoreHost(std::shared_ptr<StoreHost> next)
    : next_(next ? std::move(next) : std::make_shared<StoreHost>()) {}

void ToolkitStoreHost::showErrorAlert(const std::string& message) {
    onMainThread([message] { Messager::showErrorAlertWihMessage(message); });
}

void ToolkitStoreHost::showWaitWindow(int kind) {
    onMainThread([kind] {
        if (auto app = ZembraLedrixAppDelegate::appDelegate())
            app->showWaitWindowWithType(kind);
    });
}

void ToolkitStoreHost::hideWaitWindow() {
    onMainThread([] {
        if (auto app = ZembraLedrixAppDelegate::appDelegate())
            app->hideWaitWindow();
    });
}

void ToolkitFormAlerts::showErrorAlertWihMessage(const std::string& message) {
    Messager::showErrorAlertWihMessage(message);
}

void ToolkitFormAlerts::showAlertWithMessage(const std::string& message) {
    UICustomAlertView::showAlertWithMessage(message);
}

void installToolkitHosts() {
    // The cast keeps a second call from wrapping one toolkit host in another.
    if (!std::dynamic_pointer_cast<ToolkitStoreHost>(storeHost()))
        setStoreHost(std::make_shared<ToolkitStoreHost>(storeHost()));
    setFormAlerts(std::make_shared<ToolkitFormAlerts>());
}

} // namespace ledrix
