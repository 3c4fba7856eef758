// The cloud switch of the profiles: the decision between the user's wish, the applied value and
// the container, its alerts, the profiles query it starts and stops, and the status line.
#include "sync/cloud_user_account_sync_logic.h"

#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/profile_services.h"
#include "store/settings_handler.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "sync/cloud_status.h"
#include "sync/sync_indicator.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_container.h"
#include "platform/uikit/application.h"

#include <exception>

namespace ledrix {

// ---- The switch --------------------------------------------------------------------------------

void CloudUserAccountSyncLogic::startiCloudIfNeed() {
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    // The queue is serial, so decisions asked for in quick succession run one after another. The
    // weak pointer lets the logic go away while a decision still waits.
    queueCloud_->async([weak] {
        if (auto self = weak.lock())
            self->decideiCloud();
    });
}

// Compares the user's wish with the applied value and asks whether the container has a URL. Wish
// and URL: apply the setting and start both the books and the profiles query. URL but no wish: ask
// the user first and change nothing yet. Wish but no URL: say that the cloud is not available.
// Neither, with the value still applied: switch off, then ask.
void CloudUserAccountSyncLogic::decideiCloud() {
    try {
        const bool wish = BaseSettingsHandler::useiCloudFromUserDefaults();
        const bool applied = BaseSettingsHandler::useiCloud();
        if (!wish && !applied)
            return;
        std::optional<std::string> url;
        {
            // The optional stays empty without a wish, so the indicator belongs only to a lookup
            // the user wants. It lives until this block ends, before the alerts and starts below.
            std::optional<SyncIndicatorRaise> raised;
            if (wish)
                raised.emplace();
            // Asked before the lock is taken, so other threads do not wait on mutex_ during the
            // lookup.
            url = containerUrl();
            std::lock_guard lock(mutex_);
            iCloudContainerUrl_ = url;
        }
        std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
        if (url) {
            if (wish) {
                // The profile logic hears of the change while the applied value is still off; the
                // setting follows.
                if (!applied)
                    if (auto logic = profileLogic())
                        logic->setiCloudOn();
                if (wish != applied)
                    BaseSettingsHandler::setUseiCloud(true);
                redraw();
                startDataiCloudIfNeed();
                // A first check only, to spare the main queue a needless block. startiCloud()
                // tests again under the lock, since another start may come in between.
                if (!isQueryRunning())
                    platform::Queue::main().async([weak] {
                        if (auto self = weak.lock())
                            self->startiCloud();
                    });
            } else {
                bool show = false;
                {
                    // Test and set in one lock, so one alert at most is up. If two decisions run
                    // before the user answers, the first reads false and shows it, the second
                    // reads true and does not. The answer in alertViewClickedButtonAtIndex()
                    // clears the flag.
                    std::lock_guard lock(mutex_);
                    show = !settingsOffAlertUp_;
                    settingsOffAlertUp_ = true;
                }
                if (show) {
                    increaseStatusiCloudSync(kCloudStatusOff);
                    showAlertLater(kSettingsOffAlertTag);
                }
            }
        } else if (wish) {
            // Neither the wish nor the applied value is touched here, so a later decision can try
            // again once the container has a URL.
            increaseStatusiCloudSync(kCloudStatusOff);
            bool show = false;
            {
                std::lock_guard lock(mutex_);
                show = !notAvailableAlertUp_;
                notAvailableAlertUp_ = true;
            }
            if (show)
                showAlertLater(kNotAvailableAlertTag);
        } else {
            // Called without mutex_ held, because it takes that lock itself through
            // isQueryRunning().
            iCloudOff();
            bool show = false;
            {
                std::lock_guard lock(mutex_);
                show = !settingsOffAlertUp_;
                settingsOffAlertUp_ = true;
            }
            if (show)
                showAlertLater(kSettingsOffAlertTag);
        }
        // Compares the values read at the start, not the present ones. With wish true and applied
        // false this still runs, although setUseiCloud(true) has been called above.
        if (wish != applied)
            platform::Queue::main().async([] {
                if (auto logic = profileLogic())
                    logic->perform();
            });
        redraw();
    } catch (const std::exception& exception) {
        // An exception ends only this decision. Steps already done are not undone, and the status
        // line is drawn from the flags as they stand.
        debugLog(std::string("The cloud decision stopped: ") + exception.what());
        redraw();
    }
}

std::shared_ptr<platform::AlertView> CloudUserAccountSyncLogic::makeSettingsOffAlert() {
    const std::string model = platform::Application::sharedApplication().deviceModel();
    // Puts the device model in place of the first "%@", which is two characters long; a text
    // without it stays unchanged. "Keep on %@" with the model "iPad" becomes "Keep on iPad".
    auto format = [&](const std::string& key) {
        std::string text = localizedString(key);
        if (auto at = text.find("%@"); at != std::string::npos)
            text.replace(at, 2, model);
        return text;
    };
    // The order of the buttons is a contract with alertViewClickedButtonAtIndex(): continue is the
    // cancel button, and delete must stay last because the handler knows it by index 2.
    auto alert = std::make_shared<UICustomAlertView>(
        localizedString("iCloudSettingsOffTitle"), format("iCloudSettingsOffMessage"),
        std::weak_ptr<CloudUserAccountSyncLogic>(weak_from_this()),
        localizedString("iCloudSettingsOffContinueButtonTitle"),
        std::vector<std::string>{format("iCloudSettingsOffKeepButtonTitle"),
                                 format("iCloudSettingsOffDeleteButtonTitle")});
    alert->setTag(kSettingsOffAlertTag);
    return alert;
}

void CloudUserAccountSyncLogic::showAlertLater(int tag) {
    std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
    // The alert is built and shown on the main queue, as decideiCloud() runs on the cloud queue.
    platform::Queue::main().async([weak, tag] {
        auto self = weak.lock();
        if (!self)
            return;
        std::shared_ptr<platform::AlertView> alert;
        if (tag == kSettingsOffAlertTag) {
            alert = self->makeSettingsOffAlert();
        } else {
            alert = std::make_shared<UICustomAlertView>(
                localizedString("iCloudSettingsOffTitle"), std::string(),
                std::weak_ptr<CloudUserAccountSyncLogic>(self), localizedString("OkButtonTitle"));
            alert->setTag(kNotAvailableAlertTag);
        }
        {
            // The member keeps the alert until its answer resets it. The tag chooses the member
            // just as it chose the text above.
            std::lock_guard lock(self->mutex_);
            (tag == kSettingsOffAlertTag ? self->iCloudSettingsOffAlert_
                                         : self->iCloudNotAvalibleAlert_) = alert;
        }
        // The block owns the alert, so it survives the delay even if the member is reset
        // meanwhile.
        platform::Queue::main().after(0.1, [alert] { alert->show(); });
    });
}

// Sorts the answers by the tag of the alert, since several alerts share this delegate. An unknown
// tag only redraws the status.
void CloudUserAccountSyncLogic::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                              int index) {
    const int tag = alert.tag();
    if (tag == kCurrentDeletedAlertTag) {
        closeLastAccount();
    } else if (tag == kNotAvailableAlertTag) {
        std::lock_guard lock(mutex_);
        iCloudNotAvalibleAlert_.reset();
        notAvailableAlertUp_ = false;
    } else if (tag == kSettingsOffAlertTag) {
        // Continue keeps the cloud on. The applied value is set at once, while availability is
        // looked up on a background queue; then either the decision runs again or the user is led
        // to the cloud settings on the main queue.
        if (index == alert.cancelButtonIndex()) {
            BaseSettingsHandler::setUseiCloud(true);
            std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
            platform::Queue::global().async([weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (self->container()->isAvailable())
                    self->startiCloudIfNeed();
                else if (self->environment_.openCloudSettings)
                    platform::Queue::main().async(self->environment_.openCloudSettings);
            });
        } else {
            // Stays true for the keep button, which deletes nothing and switches off. Delete
            // clears it as soon as one backup fails: with three held profiles and a failure on the
            // second, the first and third go, the second stays and iCloudOff() is not called.
            bool off = true;
            if (index == 2) {
                // Every profile that the cloud holds leaves this device, each backed up first.
                // One whose backup failed stays (and keeps synchronisation on); one that the
                // cloud does not hold (its record or books are not there) stays too.
                if (auto logic = profileLogic())
                    for (const auto& profile : logic->arrayObject()) {
                        if (!cloudHoldsProfile(*profile))
                            continue;
                        // The backup must come before the delete, because its result alone permits
                        // the delete.
                        if (automaticBackup(*profile))
                            logic->deleteAccountFromiCloud(profile);
                        else
                            off = false;
                    }
                if (auto services = profileServices())
                    services->reloadAccount();
            }
            if (off)
                iCloudOff();
        }
        // Taken only now, since iCloudOff() locks mutex_ itself. Clearing the flag last also keeps
        // a decision made during the work above from raising a second alert.
        std::lock_guard lock(mutex_);
        iCloudSettingsOffAlert_.reset();
        settingsOffAlertUp_ = false;
    }
    redraw();
}

// Switches off in a fixed order: status and setting first, then the journal of the open books, the
// profiles and the query. With the setting already false, a startiCloud() still waiting on the
// main queue returns at its first check.
void CloudUserAccountSyncLogic::iCloudOff() {
    setStatusiCloudSync(0);
    BaseSettingsHandler::setUseiCloud(false);
    if (auto store = openStore())
        if (auto journal = store->getLogicForType<Sync>())
            journal->stopiCloud();
    if (auto logic = profileLogic())
        logic->saveDateiCloudOff();
    redraw();
    if (isQueryRunning()) {
        // The query is started on the main queue by decideiCloud(), so it is stopped there too, at
        // once or by a posted block.
        if (platform::Queue::isMainThread()) {
            stopiCloud();
        } else {
            std::weak_ptr<CloudUserAccountSyncLogic> weak = weak_from_this();
            platform::Queue::main().async([weak] {
                if (auto self = weak.lock())
                    self->stopiCloud();
            });
        }
    }
}

bool CloudUserAccountSyncLogic::isQueryRunning() const {
    std::lock_guard lock(mutex_);
    return searchAlliCloudAccountQuery_ != nullptr;
}

void CloudUserAccountSyncLogic::startiCloud() {
    // The setting may have been switched off between the posting of this call and its run.
    if (!BaseSettingsHandler::useiCloud())
        return;
    auto query = platform::MetadataQuery::make(container());
    {
        std::lock_guard lock(mutex_);
        // Another start came first. Its query stays, and the one just made is dropped before it
        // has any observer.
        if (searchAlliCloudAccountQuery_)
            return;
        // A new query may announce once more that the current profile was deleted.
        showAlertDelete_ = false;
        searchAlliCloudAccountQuery_ = query;
    }
    query->setPredicate(platform::MetadataPredicate::pathLike("*/" + accountFolder() + "/*"));
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both observers are in place before startQuery(), so the first result cannot be missed.
    // Passing the query limits them to its own notifications.
    center.addObserver(shared_from_this(),
                       &CloudUserAccountSyncLogic::metadataQuerySearchAllQueryFinish,
                       platform::MetadataQuery::kDidFinishGatheringNotification, query.get());
    center.addObserver(shared_from_this(), &CloudUserAccountSyncLogic::metadataQuerySearchAllQuery,
                       platform::MetadataQuery::kDidUpdateNotification, query.get());
    {
        std::lock_guard lock(mutex_);
        // The flag pairs each raise with one lowering, whichever of a failed start, stopiCloud()
        // or the destructor comes first.
        if (!queryIndicatorRaised_) {
            queryIndicatorRaised_ = true;
            showSyncIndicator();
        }
    }
    platform::Analytics::shared().logEvent("StartSyncProfile", {}, true);
    if (!query->startQuery()) {
        std::lock_guard lock(mutex_);
        // Cleared only if the member still holds this query; a stop and a new start may have
        // replaced it.
        if (searchAlliCloudAccountQuery_ == query)
            searchAlliCloudAccountQuery_.reset();
        if (queryIndicatorRaised_) {
            queryIndicatorRaised_ = false;
            hideSyncIndicator();
        }
    }
}

void CloudUserAccountSyncLogic::stopiCloud() {
    // Observers go first, so that stopping the query brings no further notification to this
    // object.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    std::shared_ptr<platform::MetadataQuery> query;
    {
        std::lock_guard lock(mutex_);
        // The move leaves the member null under the lock, so a second stop finds nothing to do and
        // a new start is allowed. The query itself is stopped after the lock is released.
        query = std::move(searchAlliCloudAccountQuery_);
        if (queryIndicatorRaised_) {
            queryIndicatorRaised_ = false;
            hideSyncIndicator();
        }
        if (downloadIndicatorRaised_) {
            downloadIndicatorRaised_ = false;
            hideSyncIndicator();
        }
    }
    if (query) {
        query->disableUpdates();
        query->stopQuery();
    }
}

void CloudUserAccountSyncLogic::startDataiCloudIfNeed() {
    auto store = openStore();
    auto profilesStore = profiles();
    auto current = profilesStore ? profilesStore->lastAccount() : nullptr;
    // The open books must belong to the current profile; during a change of profile the two can
    // differ, and the journal of the wrong one would start.
    if (!store || !current || current->typeDownloadDatabase() != 2 ||
        current->primaryKey() != store->accountPrimaryKey())
        return;
    auto journal = store->getLogicForType<Sync>();
    if (journal && journal->provider() && journal->startiCloud())
        checkedZeroBytesIniCloud_ = false;
}

void CloudUserAccountSyncLogic::showAlertDelete() {
    {
        // Shows the alert once for each query, however many updates report the deletion. Its
        // answer comes back by tag and closes the profile through closeLastAccount().
        std::lock_guard lock(mutex_);
        if (showAlertDelete_)
            return;
        showAlertDelete_ = true;
    }
    Messager::showErrorAlertWithMessage(localizedString("CurrentAccountDeleteFromiCloud"),
                                        std::weak_ptr<CloudUserAccountSyncLogic>(weak_from_this()),
                                        kCurrentDeletedAlertTag);
}

void CloudUserAccountSyncLogic::showAlertReWrite(const std::string& text) {
    // The empty delegate means that the answer to this alert calls nothing here.
    Messager::showErrorAlertWithMessage(text, {}, kReWriteAlertTag);
}

void CloudUserAccountSyncLogic::closeLastAccount() {
    auto reload = [] {
        if (auto services = profileServices())
            services->reloadAccount();
    };
    // Runs at once on the main thread, so the reload is done when the method returns; from another
    // thread it is only queued.
    if (platform::Queue::isMainThread())
        reload();
    else
        platform::Queue::main().async(reload);
}

std::string CloudUserAccountSyncLogic::iCloudStatusText() const {
    // Several flags can be set together and the first match wins. A failed read together with a
    // running download shows the error, not the download text.
    const std::uint32_t flags = statusiCloudSync();
    if (flags & kCloudStatusOff)
        return localizedString("iCloudSettingsOffTitle");
    if (flags & kCloudStatusRestoreWaiting)
        return localizedString("WaitViewTypeRestoreBackupString");
    if (flags & (kCloudStatusProfileReadFailed | kCloudStatusChangeFileReadFailed))
        return localizedString("ErrorDownloadingiCloudData");
    if (flags & (kCloudStatusProfilesDownloading | kCloudStatusChangeFilesDownloading))
        return localizedString("DownloadingiCloudData");
    return "";
}

} // namespace ledrix
