// The day count that brings up the promotion once per version, the timing of the rating request
// shared between the user's devices, and the feedback service's entries.
//
// Design notes:
//  1. The count of days of use moves 0 (not counting) → 1 (first run or a new version) → 2 → 3
//     (promotion due; stays 3 while the network is down) → 4 (promotion shown; final until the
//     next version). A day counts once, and only while the open profile holds more than 4
//     transactions.
//  2. Each device keeps one record in the cloud key-value store under its identifier:
//     {"canReview": 0 or 1, "dateOfLastReviewFailure": date}. "canReview" 1 is final for that
//     device (it asked or the user rated); only clearDictionaryOfReviewiniCloud starts it over.
//  3. Without an available cloud folder no rating request is ever made.
//  4. The feedback service's site, keys and secrets are device settings, empty by default; the
//     keys and secrets are handed to the service client only and never written to a log.
#include "store/rating_prompt_host.h"
#include "store/settings_handler.h"

#include "store/account_data_provider.h"
#include "store/debug_log.h"
#include "store/device_get_id.h"
#include "store/text_lookup.h"
#include "store/user_account.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/cloud_container.h"
#include "platform/services/ubiquitous_key_value_store.h"
#include "platform/services/web_links.h"

#include <mutex>

namespace ledrix {

namespace {

// Keys in the device settings; renaming one would lose the stored count or date and start the
// counting over.
constexpr const char* kCountOfAppLoads = "countOfAppLoads";
constexpr const char* kDateOfLastAppLoads = "dateOfLastAppLoads";
constexpr std::int64_t kPromotionDay = 3;
constexpr std::int64_t kPromotionShown = 4;
// 604800 seconds, used only when the calendar gives no week count.
constexpr double kSecondsPerWeek = 7 * 86400.0;
constexpr int kFeedbackTopic = 11020;

std::mutex& ratingHostMutex() {
    static std::mutex mutex;
    return mutex;
}

// The static is built on first use, so registering works whatever the initialisation order of
// other files. Touch it only with ratingHostMutex held.
RatingPromptHost& registeredRatingHost() {
    static RatingPromptHost host;
    return host;
}

std::shared_ptr<platform::UserDefaults> ratingDefaults() {
    return platform::UserDefaults::standardUserDefaults();
}

// A failed write is logged and not reported, so callers carry on as if the setting were kept.
void synchronizeRatingDefaults(platform::UserDefaults& defaults) {
    if (!defaults.synchronize())
        debugLog("Error: cannot write the device settings: " + defaults.lastError());
}

// The cloud key-value store while the cloud folder can be reached (design note 3).
std::shared_ptr<platform::UbiquitousKeyValueStore> reviewStore() {
    const auto container = platform::CloudContainer::defaultContainer();
    if (!container || !container->isAvailable())
        return nullptr;
    return platform::UbiquitousKeyValueStore::defaultStore();
}

// Gives a copy, empty for a device without a record. Changes reach the store only through
// storeDeviceReviewRecord.
platform::PropertyListDictionary deviceReviewRecord(platform::UbiquitousKeyValueStore& store) {
    return store.dictionaryForKey(DeviceGetId::getDeviceId())
        .value_or(platform::PropertyListDictionary{});
}

// Accepts the flag as a number or a boolean; a missing value or another type reads as 0, which
// means the device has not asked yet.
std::int64_t canReviewOf(const platform::PropertyListDictionary& record) {
    const auto* value = record.find(BaseSettingsHandler::kCanReviewKey);
    if (!value)
        return 0;
    if (const auto* number = value->asInteger())
        return *number;
    if (const auto* flag = value->asBoolean())
        return *flag ? 1 : 0;
    return 0;
}

// Writes the whole record under the device's key, so pass one read by deviceReviewRecord and then
// changed; a record built from nothing would lose the other field.
void storeDeviceReviewRecord(platform::UbiquitousKeyValueStore& store,
                             const platform::PropertyListDictionary& record) {
    store.setObject(record, DeviceGetId::getDeviceId());
    if (!store.synchronize())
        debugLog("Error: the rating record waits for the cloud folder: " + store.lastError());
}

// Changes only the dictionary in memory; storeDeviceReviewRecord must follow for the other devices
// to see the date.
void markAsked(platform::PropertyListDictionary& record, Date now) {
    record.set(BaseSettingsHandler::kCanReviewKey, std::int64_t{1});
    record.set(BaseSettingsHandler::kDateOfLastReviewFailureKey, now);
}

// Whole weeks from `from` to now, by the calendar.
int wholeWeeksSince(Date from) {
    const auto parts = platform::Calendar::currentCalendar().componentsFromDateToDate(
        platform::CalendarUnit::week, from, Date::now());
    if (parts.week)
        return *parts.week;
    // The cast drops the fraction: 13 days give 1.86 and so 1 week, 14 days give 2.
    return static_cast<int>(Date::now().timeIntervalSinceDate(from) / kSecondsPerWeek);
}

// Compares dates, not elapsed time: 23:59 and 00:01 two minutes later are different days, and the
// 3rd of two different months does not match because month and year are compared too.
bool sameCalendarDay(Date first, Date second) {
    const auto calendar = platform::Calendar::currentCalendar();
    const auto units =
        platform::CalendarUnit::year | platform::CalendarUnit::month | platform::CalendarUnit::day;
    return calendar.components(units, first) == calendar.components(units, second);
}

std::string deviceSetting(const char* key) {
    return ratingDefaults()->stringForKey(key).value_or(std::string());
}

// The client is shared, so each entry point configures it again with its own fields before showing
// a form. The settings are read anew each time, and the result tells whether a form can be opened.
bool configureFeedbackClient(std::map<std::string, std::string> fields) {
    auto& client = platform::FeedbackClient::shared();
    client.configure(BaseSettingsHandler::feedoraURL(),
                     BaseSettingsHandler::feedoraCurrentDeviceKey(),
                     BaseSettingsHandler::feedoraCurrentDeviceSecret());
    client.setCustomFields(std::move(fields));
    client.setTopic(kFeedbackTopic);
    return client.isConfigured();
}

} // namespace

void setRatingPromptHost(RatingPromptHost host) {
    const std::lock_guard lock(ratingHostMutex());
    registeredRatingHost() = std::move(host);
}

// Returns a copy, so callers run the slots without holding the mutex, and a slot may itself
// register another host without a deadlock.
RatingPromptHost ratingPromptHost() {
    const std::lock_guard lock(ratingHostMutex());
    return registeredRatingHost();
}

// Days of use ------------------------------------------------------------------------------------

std::int64_t BaseSettingsHandler::countOfAppLoads() {
    return ratingDefaults()->integerForKey(kCountOfAppLoads);
}

void BaseSettingsHandler::setCountOfAppLoads(std::int64_t count) {
    auto defaults = ratingDefaults();
    defaults->setInteger(count, kCountOfAppLoads);
    synchronizeRatingDefaults(*defaults);
    // Any count but 0 is dated with the present moment, so the same calendar day does not count
    // again. Count 0 passes no date.
    setDateOfLastAppLoads(count == 0 ? std::nullopt : std::optional(Date::now()));
}

std::optional<Date> BaseSettingsHandler::dateOfLastAppLoads() {
    return ratingDefaults()->dateForKey(kDateOfLastAppLoads);
}

// Also stamps the date on the last used profile, where needReviewAppearNow reads it as its
// reference. Without a date the key is overwritten with empty text, and the profile's own date
// stays as it was.
void BaseSettingsHandler::setDateOfLastAppLoads(std::optional<Date> date) {
    auto defaults = ratingDefaults();
    if (date)
        defaults->setObject(*date, kDateOfLastAppLoads);
    else
        defaults->setObject(std::string(), kDateOfLastAppLoads);
    synchronizeRatingDefaults(*defaults);
    setRateAppearForProfile(date);
}

// Can be called many times a day: the stored date lets only the first qualifying call raise the
// count. A call that finds the count at 3 queues the promotion, whether or not it raised the count
// itself.
void BaseSettingsHandler::incCountOfAppLoads() {
    const RatingPromptHost host = ratingPromptHost();
    std::int64_t count = countOfAppLoads();
    const Date now = Date::now();
    const std::optional<Date> last = dateOfLastAppLoads();
    const bool newDay = !last || !sameCalendarDay(*last, now);
    // The books are asked only on a new day, and an empty slot means no counting. With 4
    // transactions nothing is dated, so a fifth one entered later that day still lets the day
    // count.
    if (newDay && host.transactionsCount && host.transactionsCount() > 4) {
        setDateOfLastAppLoads(now);
        ++count;
        setCountOfAppLoads(count);
    }
    if (count == kPromotionDay) {
        // The host is captured by copy because the block runs after this method has returned.
        platform::Queue::main().async([host] {
            // The count may have moved on since this was queued (a second refresh).
            if (countOfAppLoads() != kPromotionDay)
                return;
            if (platform::Reachability::isNetworkReachable()) {
                if (host.showGetLedrix)
                    host.showGetLedrix();
                // Moves the count on even when no promotion slot is filled, so the blocks queued
                // behind this one stop at their check.
                setCountOfAppLoads(kPromotionShown);
            } else if (host.showAlert) {
                host.showAlert(localizedString("NoInternetConnection"));
            }
        });
    }
    // Holds the final state: a counted day after the promotion raises 4 to 5 above, and this puts
    // it back to 4.
    if (count > kPromotionShown)
        setCountOfAppLoads(kPromotionShown);
}

// Stores the date in the device settings directly under the profile's primary key. Without a
// profiles store or a last account nothing is recorded.
void BaseSettingsHandler::setRateAppearForProfile(std::optional<Date> date) {
    if (!date)
        return;
    const auto profiles = profilesStore();
    const auto last = profiles ? profiles->lastAccount() : nullptr;
    if (!last)
        return;
    auto defaults = ratingDefaults();
    defaults->setObject(*date, last->primaryKey());
    synchronizeRatingDefaults(*defaults);
}

std::optional<Date> BaseSettingsHandler::getRateAppearForProfile() {
    const auto profiles = profilesStore();
    const auto last = profiles ? profiles->lastAccount() : nullptr;
    if (!last)
        return std::nullopt;
    return ratingDefaults()->dateForKey(last->primaryKey());
}

// Rating requests --------------------------------------------------------------------------------

std::optional<Date> BaseSettingsHandler::lastDateOfAllReviewDates() {
    // Looks through the whole cloud store because each device's record sits under its own
    // identifier. Values that are not dictionaries, and records without a date, are passed over;
    // no date at all gives the same empty answer as an unavailable cloud.
    const auto store = reviewStore();
    if (!store)
        return std::nullopt;
    store->synchronize();
    std::optional<Date> newest;
    for (const auto& [key, value] : store->dictionaryRepresentation()) {
        const auto* record = value.asDictionary();
        const auto* dated = record ? record->find(kDateOfLastReviewFailureKey) : nullptr;
        const auto* date = dated ? dated->asDate() : nullptr;
        if (date && (!newest || *date > *newest))
            newest = *date;
    }
    return newest;
}

// Not a plain question: a true answer also records this device as having asked, in the cloud and
// in the settings, so a second call answers false. Call it only when the request will really be
// shown.
bool BaseSettingsHandler::mustReviewAppearing() {
    const auto store = reviewStore();
    if (!store)
        return false;
    store->synchronize();
    platform::PropertyListDictionary record = deviceReviewRecord(*store);
    // Read before this device's own date is written below; afterwards the newest date would be now
    // and the wait would start over.
    const std::optional<Date> newest = lastDateOfAllReviewDates();
    if (!record.empty() && canReviewOf(record) == 1)
        return false;
    // The wait is shared: a newest date 8 days old on another device is 1 whole week and lets this
    // one ask, 6 days is 0 and does not. Without any date the first request is left to
    // needReviewAppearNow.
    if (!newest || wholeWeeksSince(*newest) < 1)
        return false;
    const Date now = Date::now();
    setNeedReviewAppear(false);
    markAsked(record, now);
    setDateOfFirstAskForReview(now);
    storeDeviceReviewRecord(*store, record);
    return true;
}

// Decides in three steps: the request shared between devices, then this device's repeat after two
// weeks, then its first request. Each true answer changes the stored state, so asking twice can
// give different answers.
bool BaseSettingsHandler::needReviewAppearNow(bool qualifies) {
    const RatingPromptHost host = ratingPromptHost();
    if (!host.reviewPageConfigured || !host.reviewPageConfigured())
        return false;
    // The date stamped on the profile goes first; the device's first-ask date serves only when the
    // profile has none.
    std::optional<Date> reference = getRateAppearForProfile();
    if (!reference)
        reference = dateOfFirstAskForReview();
    const auto store = reviewStore();
    if (!store)
        return false;
    store->synchronize();
    platform::PropertyListDictionary record = deviceReviewRecord(*store);
    // Goes ahead of the account check, so a shared request needs neither two accounts nor
    // `qualifies`. When it answers false it has written nothing, so `record` read above is still
    // current.
    if (mustReviewAppearing())
        return true;
    const int accounts = host.liveAccountCount ? host.liveAccountCount() : 0;
    if (accounts < 2 || !qualifies)
        return false;
    const std::int64_t canReview = canReviewOf(record);
    if (canReview == 1 || reference) {
        bool answer = false;
        // Example: canReview 0, a reference 15 days old and the need flag set give 2 weeks and a
        // yes. That clears the flag and sets canReview to 1, so the next call is refused.
        if (canReview == 0 && reference && wholeWeeksSince(*reference) >= 2 && needReviewAppear()) {
            const Date now = Date::now();
            setNeedReviewAppear(false);
            setDateOfFirstAskForReview(now);
            markAsked(record, now);
            answer = true;
        }
        // Written back even when the answer is no; the record is then unchanged.
        storeDeviceReviewRecord(*store, record);
        return answer;
    }
    // The first request keeps canReview at 0 and raises the need flag, which leaves the repeat
    // above possible. It adds no date, so it does not delay the other devices through
    // lastDateOfAllReviewDates.
    record.set(kCanReviewKey, std::int64_t{0});
    setNeedReviewAppear(true);
    storeDeviceReviewRecord(*store, record);
    return true;
}

// Standard exceptions are logged and stop here, so recording a rating does not disturb the caller
// with them.
void BaseSettingsHandler::setRated() {
    try {
        const Date now = Date::now();
        // The device settings come before the cloud check, so the rating is kept on this device
        // even when the cloud is out of reach.
        setDateOfFirstAskForReview(now);
        setNeedReviewAppear(false);
        const auto store = reviewStore();
        if (!store)
            return;
        store->synchronize();
        platform::PropertyListDictionary record = deviceReviewRecord(*store);
        markAsked(record, now);
        storeDeviceReviewRecord(*store, record);
    } catch (const std::exception& error) {
        debugLog(std::string("Error: the rating could not be recorded: ") + error.what());
    }
}

// Starts over this device only. Other devices' records stay and still count in
// lastDateOfAllReviewDates, and the date stamped on the profile is not touched.
void BaseSettingsHandler::clearDictionaryOfReviewiniCloud() {
    if (const auto store = reviewStore()) {
        store->removeObjectForKey("dictionaryOfReviewView");
        store->removeObjectForKey(DeviceGetId::getDeviceId());
        // Removes a top-level entry of that name; the field of the same name inside another
        // device's record is not affected.
        store->removeObjectForKey(kDateOfLastReviewFailureKey);
        store->synchronize();
    }
    // Done without the cloud as well, in which case the cloud record stays and its canReview still
    // decides.
    setDateOfFirstAskForReview(std::nullopt);
    setNeedReviewAppear(true);
}

// Feedback service -------------------------------------------------------------------------------

std::string BaseSettingsHandler::feedoraURL() {
    return deviceSetting("feedoraURL");
}
std::string BaseSettingsHandler::feedoraiPhoneKey() {
    return deviceSetting("feedoraiPhoneKey");
}
std::string BaseSettingsHandler::feedoraiPadKey() {
    return deviceSetting("feedoraiPadKey");
}
std::string BaseSettingsHandler::feedoraiPhoneSecret() {
    return deviceSetting("feedoraiPhoneSecret");
}
std::string BaseSettingsHandler::feedoraiPadSecret() {
    return deviceSetting("feedoraiPadSecret");
}
std::string BaseSettingsHandler::feedoraMacLink() {
    return deviceSetting("feedoraMacLink");
}
// The phone pair serves every device of this program.
std::string BaseSettingsHandler::feedoraCurrentDeviceKey() {
    return feedoraiPhoneKey();
}
std::string BaseSettingsHandler::feedoraCurrentDeviceSecret() {
    return feedoraiPhoneSecret();
}

// False without opening anything when the service is not configured; otherwise the answer is the
// client's own.
bool BaseSettingsHandler::contactImproveLocalization(platform::ViewController* screen) {
    if (!configureFeedbackClient({{"Type", "Translation"},
                                  {"Platform", "Mobile"},
                                  {"App", "Ledrix"},
                                  {"Text", localizedString("ContactImproveLocalizationMessage")}}))
        return false;
    return platform::FeedbackClient::shared().showContactFormFromViewController(screen);
}

bool BaseSettingsHandler::feedoraShowFromAbout(platform::ViewController* screen) {
    if (!configureFeedbackClient(
            {{"Type", "Support Request"}, {"Platform", "Mobile"}, {"App", "Ledrix"}}))
        return false;
    return platform::FeedbackClient::shared().showFromViewController(screen);
}

} // namespace ledrix
