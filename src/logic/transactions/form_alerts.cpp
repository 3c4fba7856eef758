/*
 * Keeps one process-wide alerts object behind a mutex, creating a default that shows its text
 * through the store host when none is registered.
 */
#include "logic/transactions/form_alerts.h"

#include "store/store_host.h"

#include <mutex>

namespace ledrix {
namespace {

std::mutex& alertsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<FormAlerts>& registeredAlerts() {
    static std::shared_ptr<FormAlerts> alerts;
    return alerts;
}

} // namespace

void FormAlerts::showErrorAlertWihMessage(const std::string& message) {
    storeHost()->showErrorAlert(message);
}

void FormAlerts::showAlertWithMessage(const std::string& message) {
    storeHost()->showErrorAlert(message);
}

// Passing null brings the default back at the next formAlerts call.
void setFormAlerts(std::shared_ptr<FormAlerts> alerts) {
    std::lock_guard lock(alertsMutex());
    registeredAlerts() = std::move(alerts);
}

std::shared_ptr<FormAlerts> formAlerts() {
    std::lock_guard lock(alertsMutex());
    if (!registeredAlerts())
        registeredAlerts() = std::make_shared<FormAlerts>();
    // The returned copy keeps its object alive after a later replacement.
    return registeredAlerts();
}

} // namespace ledrix
