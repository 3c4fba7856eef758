// The currency screens set their texts again when the user picks another language: every
// "changeLanguage" notice calls the screen's setLocalizedText on the main queue, for as long as
// the screen lives (the notification centre holds it weakly).
//
//   observeLanguageChanges(std::static_pointer_cast<CurrencyListViewController>(shared_from_this()));
//   ~CurrencyListViewController() {
//   platform::NotificationCenter::defaultCenter().removeObserver(this); }
#pragma once

#include "platform/foundation/notification_center.h"
#include "platform/foundation/operation_queue.h"

#include <memory>

namespace ledrix {

template <class Screen> void observeLanguageChanges(const std::shared_ptr<Screen>& screen) {
    const std::weak_ptr<Screen> weakScreen = screen;
    platform::NotificationCenter::defaultCenter().addObserver(
        screen, "changeLanguage", nullptr, [weakScreen](const platform::Notification&) {
            platform::OperationQueue::mainQueue().addOperationWithBlock([weakScreen] {
                if (const auto alive = weakScreen.lock())
                    alive->setLocalizedText();
            });
        });
}

} // namespace ledrix
