// SynchronizationViewController: the sync screen, pushed by the profile screen. It explains what
// to do, owns the driver of the device-to-device exchange (SyncPicker) and starts a search for
// the other device each time it appears and on each tap of its search button. Leaving the
// screen ends any exchange.
//
//   navigation->pushViewController(std::make_shared<SynchronizationViewController>(), true);
//
// registerSynchronizationScreen() makes it the screen the shell opens for device sync.
#pragma once

#include "sync/sync_picker.h"
#include "ui/base_view_controller.h"

#include <memory>

namespace platform {
class Button;
class TextView;
} // namespace platform

namespace ledrix {

class SynchronizationViewController : public UIBaseViewController, public SyncPickerDelegate {
public:
    static constexpr platform::TimeInterval kStartDelay = 0.1;

    SynchronizationViewController();
    ~SynchronizationViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void createSyncPicker();
    void syncButtonTap();
    void startPicker();
    // No control reaches it: restarts the cloud sync and dismisses a modal sync screen.
    void closeButtonClick();

    const std::shared_ptr<SyncPicker>& syncPicker() const { return syncPicker_; }
    const std::shared_ptr<platform::TextView>& helpTextView() const { return textView_; }

    // SyncPickerDelegate
    std::shared_ptr<platform::ViewController> syncPickerPresenter() override;
    void syncPickerDidFinish() override;

private:
    void afterDelay(void (SynchronizationViewController::*step)());

    std::shared_ptr<SyncPicker> syncPicker_;
    std::shared_ptr<platform::TextView> textView_;
    std::shared_ptr<platform::Button> searchButton_;
    // The screen disappeared under a modal screen (the picker), not off the stack.
    bool coveredByModal_ = false;
};

// Registers the sync screen with the shell's screen list.
void registerSynchronizationScreen();

} // namespace ledrix
