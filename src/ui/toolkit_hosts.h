// The toolkit's answers to what the layers below ask of the interface: the store's error alert
// and wait window (StoreHost) and the alerts of the form logic (FormAlerts), shown through
// Messager, UICustomAlertView and the locator's wait window. installToolkitHosts registers them
// at start-up; the store host keeps the host registered before it for everything else (repairs,
// the profiles store).
#pragma once

#include "logic/transactions/form_alerts.h"
#include "store/store_host.h"

#include <memory>

namespace ledrix {

class ToolkitStoreHost : public StoreHost {
public:
    explicit ToolkitStoreHost(std::shared_ptr<StoreHost> next);

    // Each runs on the main thread; a call from another queue is handed to the main queue.
    void showErrorAlert(const std::string& message) override;
    void showWaitWindow(int kind) override;
    void hideWaitWindow() override;

    void forgetLastProfile() override { next_->forgetLastProfile(); }
    void reloadAccount() override { next_->reloadAccount(); }
    bool testIntegrity(const std::string& path) override { return next_->testIntegrity(path); }
    bool quickTestIntegrity(const std::string& path) override {
        return next_->quickTestIntegrity(path);
    }
    IntegrityVerdict testIntegrityOfOpenBooks(const std::string& path) override {
        return next_->testIntegrityOfOpenBooks(path);
    }
    bool repairDatabase(const std::string& path) override { return next_->repairDatabase(path); }

private:
    std::shared_ptr<StoreHost> next_;
};

class ToolkitFormAlerts : public FormAlerts {
public:
    void showErrorAlertWihMessage(const std::string& message) override;
    void showAlertWithMessage(const std::string& message) override;
};

void installToolkitHosts();

} // namespace ledrix
