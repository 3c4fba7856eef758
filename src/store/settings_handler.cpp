/*
 * Keeps the settings of a profile as a property list dictionary in memory and mirrors it to a
 * file. Typed getters copy an entry out under the mutex and convert it, falling back to a default;
 * setters turn their argument into an entry and pass it to setValue or removeValue, which write
 * the file at once unless a WriteBatch is open. A batch collects changes into one write, done when
 * it ends or queued for a little later. Records are stored as primary keys and looked up again on
 * each read. Methods ending in Locked expect the caller to hold mutex_, and notifications go out
 * after it is released.
 */
#include "store/settings_handler.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "store/base_object.h"
#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/periodicity.h"
#include "store/settings_lookup.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace ledrix {

using platform::PropertyListArray;
using platform::PropertyListDictionary;
using platform::PropertyListValue;

namespace {

// A static inside a function is created on first use, so the default handler can be set or read
// even while other static objects are still being initialised.
std::mutex& defaultHandlerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Held weakly: registering a handler as the default does not keep it alive.
std::weak_ptr<BaseSettingsHandler>& defaultHandler() {
    static std::weak_ptr<BaseSettingsHandler> handler;
    return handler;
}

constexpr const char* kPeriodicity = "Periodicity";
// A top-level entry of older files. The dictionary stored under kPeriodicity has an inner entry
// spelled the same, at another level, so the two do not collide.
constexpr const char* kLegacyPeriodicityType = "PeriodicityType";

// Accepts the numeric forms an entry may have: a real loses its fraction (2.9 gives 2) and a
// boolean becomes 1 or 0. Text, dates, arrays and dictionaries give none, and the callers decide
// what that means.
std::optional<std::int64_t> integerOf(const PropertyListValue& value) {
    if (const auto* integer = value.asInteger()) {
        return *integer;
    }
    if (const auto* real = value.asReal()) {
        return static_cast<std::int64_t>(*real);
    }
    if (const auto* boolean = value.asBoolean()) {
        return *boolean ? 1 : 0;
    }
    return std::nullopt;
}

} // namespace

// Loading happens inside the constructor, when no shared_ptr owns the object yet and
// weak_from_this is still empty. Anything load calls therefore has to work without a queued write.
BaseSettingsHandler::BaseSettingsHandler(std::string path, std::weak_ptr<BaseProvider> provider)
    : path_(std::move(path)), provider_(std::move(provider)) {
    load();
}

void BaseSettingsHandler::load() {
    auto& files = platform::FileManager::defaultManager();
    // A missing file is the normal first start: the dictionary stays empty and loadError_ stays
    // unset.
    if (!files.fileExistsAtPath(path_)) {
        return;
    }
    try {
        PropertyListValue contents = platform::readPropertyListFile(path_);
        if (auto* dictionary = contents.asDictionary()) {
            dictionary_ = std::move(*dictionary);
            return;
        }
        // Readable contents of the wrong kind are handled like a read failure: control falls out
        // of the try block to the part that moves the file aside.
        loadError_ = "the file holds a " + std::string(contents.typeName()) + ", not a dictionary";
    } catch (const std::exception& error) {
        loadError_ = error.what();
    }
    // Kept beside rather than deleted, so a person can still recover what it held.
    std::string damaged = path_ + ".damaged";
    // One damaged copy is kept at a time, so an earlier one makes room before the move.
    if (files.fileExistsAtPath(damaged)) {
        files.removeItemAtPath(damaged);
    }
    std::string moveError;
    if (!files.moveItemAtPath(path_, damaged, &moveError)) {
        debugLog("Error: cannot keep the unreadable settings file '" + path_ + "': " + moveError);
    }
    debugLog("Error: settings file '" + path_ + "' cannot be read: " + loadError_);
    // This goes through setValue, so besides turning the hint off it writes a fresh settings file
    // at path_ with this one entry.
    setShowCategoryListHint(false);
}

// Gives null when no default was set or when the handler that was set has since been destroyed.
std::shared_ptr<BaseSettingsHandler> BaseSettingsHandler::defaultBaseSettingHandler() {
    std::lock_guard lock(defaultHandlerMutex());
    return defaultHandler().lock();
}

void BaseSettingsHandler::setDefaultBaseSettingHandler(std::weak_ptr<BaseSettingsHandler> handler) {
    std::lock_guard lock(defaultHandlerMutex());
    defaultHandler() = std::move(handler);
}

// Called with mutex_ released, so that an observer can read settings from its callback without
// meeting a lock this thread still holds.
void BaseSettingsHandler::sendNotification() {
    platform::NotificationCenter::defaultCenter().postNotificationName(kUpdateSettingsNotification);
}

std::string BaseSettingsHandler::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

// Moves no file and writes nothing. Marking the settings unsaved makes the next setter or saveData
// write the whole dictionary to the new path, even if that setter changes no value.
void BaseSettingsHandler::setPath(std::string path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
    unsaved_ = true;
}

PropertyListDictionary BaseSettingsHandler::dictionary() const {
    std::lock_guard lock(mutex_);
    return dictionary_;
}

// Replaces every entry in memory without writing or notifying; the caller follows it with
// saveData, or a later setter carries it to the file.
void BaseSettingsHandler::setDictionary(PropertyListDictionary dictionary) {
    std::lock_guard lock(mutex_);
    dictionary_ = std::move(dictionary);
    unsaved_ = true;
}

std::string BaseSettingsHandler::loadError() const {
    std::lock_guard lock(mutex_);
    return loadError_;
}

// The caller holds mutex_ and passes a non-null error, which is written to directly when encoding
// throws. Exceptions derived from std::exception end here and become a false result.
bool BaseSettingsHandler::writeLocked(std::string* error) {
    // Written after every change, often on the way of a save: the file is replaced whole, without
    // waiting for its folder's flush. A power loss right then may bring back the settings as they
    // were before the last change, never a broken file.
    try {
        const platform::PropertyListData bytes = platform::dataFromPropertyList(
            PropertyListValue(dictionary_), platform::PropertyListFormat::Binary);
        return platform::FileManager::defaultManager().writeAtomically(
            path_, bytes, error, platform::FileManager::Durability::OldOrNew);
    } catch (const std::exception& failure) {
        *error = failure.what();
        return false;
    }
}

// After a failure unsaved_ stays true, so the next setter tries the write again even when its own
// value is unchanged. A success leaves writePending_ alone: the queued write then finds nothing
// unsaved and does nothing.
bool BaseSettingsHandler::saveLocked() {
    std::string error;
    if (writeLocked(&error)) {
        unsaved_ = false;
        return true;
    }
    unsaved_ = true;
    debugLog("Error: cannot write the settings file '" + path_ + "': " + error);
    return false;
}

// Writes without looking at unsaved_ or at an open batch, so it can be used to force the file out.
// The notification is sent only after a successful write and outside the lock.
bool BaseSettingsHandler::saveData(bool notify) {
    bool written = false;
    {
        std::lock_guard lock(mutex_);
        written = saveLocked();
    }
    if (written && notify) {
        sendNotification();
    }
    return written;
}

bool BaseSettingsHandler::saveDataQuiet() {
    return saveData(false);
}

// The handler's own provider comes first; once that is gone or was never given, the provider of
// the open data store serves instead. The result is null when neither exists.
std::shared_ptr<BaseProvider> BaseSettingsHandler::provider() const {
    if (auto provider = provider_.lock()) {
        return provider;
    }
    if (auto store = openDataStore()) {
        return store->dataProvider();
    }
    return nullptr;
}

// Entries ---------------------------------------------------------------------------------------

std::optional<PropertyListValue> BaseSettingsHandler::value(std::string_view key) const {
    // The entry is copied out under the lock. Callers then take pointers such as asString() into
    // their own copy, which another thread's setter cannot change.
    std::lock_guard lock(mutex_);
    if (const auto* found = dictionary_.find(key)) {
        return *found;
    }
    return std::nullopt;
}

// The fallback stands in for a missing entry alone. An entry that exists but cannot be read as a
// number gives 0, so text under a key with fallback 2 reads as 0, not 2.
std::int64_t BaseSettingsHandler::integerValue(std::string_view key, std::int64_t fallback) const {
    auto stored = value(key);
    if (!stored) {
        return fallback;
    }
    return integerOf(*stored).value_or(0);
}

// Same rule as integerValue: a missing entry gives the fallback, an unreadable one gives false
// even where the fallback is true.
bool BaseSettingsHandler::boolValue(std::string_view key, bool fallback) const {
    auto stored = value(key);
    if (!stored) {
        return fallback;
    }
    return integerOf(*stored).value_or(0) != 0;
}

void BaseSettingsHandler::setValue(std::string key, PropertyListValue value, bool notify) {
    std::unique_lock lock(mutex_);
    const auto* stored = dictionary_.find(key);
    // An equal value leaves unsaved_ as it was, so storing the same setting again normally costs
    // no write and sends no notification.
    if (!stored || !(*stored == value)) {
        dictionary_.set(std::move(key), std::move(value));
        unsaved_ = true;
    }
    const bool announce = commitLocked(notify);
    // Unlocked by hand because the notification has to go out after the change is complete but
    // without the lock.
    lock.unlock();
    if (announce)
        sendNotification();
}

void BaseSettingsHandler::removeValue(std::string_view key, bool notify) {
    std::unique_lock lock(mutex_);
    // Removing an entry that is not there counts as no change, so it does not cause a write by
    // itself.
    if (dictionary_.find(key)) {
        dictionary_.remove(key);
        unsaved_ = true;
    }
    const bool announce = commitLocked(notify);
    lock.unlock();
    if (announce)
        sendNotification();
}

// The common end of setValue and removeValue, with mutex_ held. It returns true when the caller
// should notify, which needs a change, no open batch, a successful write and a caller that asked
// for it.
bool BaseSettingsHandler::commitLocked(bool notify) {
    if (!unsaved_)
        return false;
    if (batchDepth_ > 0) {
        // Inside a batch the wish to notify is remembered instead; one change that asks for it is
        // enough for the batch to notify once at its end.
        batchNotify_ = batchNotify_ || notify;
        return false;
    }
    return saveLocked() && notify;
}

BaseSettingsHandler::WriteBatch::WriteBatch(BaseSettingsHandler& handler, Write write)
    : handler_(handler) {
    std::lock_guard lock(handler_.mutex_);
    // Only the outermost batch decides between an immediate and a deferred write. A batch opened
    // inside it adds to the depth and its own mode is ignored.
    if (handler_.batchDepth_++ == 0) {
        handler_.batchDeferred_ = write == Write::Deferred;
    }
}

BaseSettingsHandler::WriteBatch::~WriteBatch() {
    bool announce = false;
    bool queue = false;
    {
        std::lock_guard lock(handler_.mutex_);
        // An inner batch ends without writing; its changes and its notify wish wait for the
        // outermost one.
        if (--handler_.batchDepth_ > 0) {
            return;
        }
        // Both flags are reset while they are read, so the next batch starts without leftovers
        // from this one.
        bool notify = std::exchange(handler_.batchNotify_, false);
        const bool deferred = std::exchange(handler_.batchDeferred_, false);
        // Nothing unsaved means nothing to write or announce, for example when each setter in the
        // batch stored the value already held.
        if (!handler_.unsaved_) {
            announce = false;
        } else if (deferred && !handler_.weak_from_this().expired()) {
            // One queued write carries the changes of every deferred batch until it runs.
            queue = !std::exchange(handler_.writePending_, true);
            // A deferred batch announces right away, before the file is written. Observers read
            // the dictionary in memory, which already holds the changes.
            announce = notify;
        } else {
            // Also the path of a deferred batch on a handler that no shared_ptr owns: the queued
            // task needs a weak pointer to find the handler, so the write is done here instead.
            announce = handler_.saveLocked() && notify;
        }
    }
    // Queued after the lock is released; flushPendingWrite takes the same mutex when the task
    // runs.
    if (queue) {
        handler_.queueDeferredWrite();
    }
    if (announce) {
        sendNotification();
    }
}

void BaseSettingsHandler::queueDeferredWrite() {
    // The task holds a weak pointer, so waiting for the delay does not prolong the handler's life.
    // If the handler goes first, the task does nothing and the destructor has made the write.
    std::weak_ptr<BaseSettingsHandler> weak = weak_from_this();
    platform::Queue::global().after(kDeferredWriteDelay, [weak] {
        if (auto handler = weak.lock()) {
            handler->flushPendingWrite();
        }
    });
}

// Clears the pending mark and writes if something is still unsaved. Without a pending write it
// does not touch the file and just reports whether everything is saved, so true means that memory
// and file agree as far as the handler knows.
bool BaseSettingsHandler::flushPendingWrite() {
    std::lock_guard lock(mutex_);
    if (!std::exchange(writePending_, false) || !unsaved_) {
        return !unsaved_;
    }
    return saveLocked();
}

bool BaseSettingsHandler::hasPendingWrite() const {
    std::lock_guard lock(mutex_);
    return writePending_;
}

BaseSettingsHandler::~BaseSettingsHandler() {
    // The last chance for a deferred change: at this point the weak pointer in the queued task can
    // no longer be locked.
    flushPendingWrite();
}

// Unlike integerValue, an entry of the wrong type gives the fallback too. This is what makes an
// empty text usable as a cleared date.
Date BaseSettingsHandler::dateValue(std::string_view key, Date fallback) const {
    auto stored = value(key);
    if (stored && stored->asDate()) {
        return *stored->asDate();
    }
    return fallback;
}

void BaseSettingsHandler::setDateValue(std::string key, std::optional<Date> date, bool notify) {
    // No date means no change: the stored date stays. A setting that has to be clearable needs
    // another way, as setTextDateValue and setDateOfFirstAskForReview have.
    if (!date) {
        return;
    }
    setValue(std::move(key), *date, notify);
}

// Text dates are written in the system's date text; older files wrote them in UTC with the same
// layout, which reads back as the same instant.
Date BaseSettingsHandler::textDateValue(std::string_view key, Date fallback) const {
    auto stored = value(key);
    // Missing, not a text, and empty all count as not chosen. The empty text is what
    // setTextDateValue stores for no date.
    if (!stored || !stored->asString() || stored->asString()->empty()) {
        return fallback;
    }
    auto lookup = settingsLookup();
    auto date = lookup->dateWithString(*stored->asString());
    // Text that does not parse is treated like a missing date, so a damaged entry gives the
    // default period instead of an error.
    if (!date) {
        return fallback;
    }
    return lookup->calendarDate(*date);
}

void BaseSettingsHandler::setTextDateValue(std::string key, std::optional<Date> date, bool notify) {
    if (!date) {
        // Stores an empty text rather than removing the entry; textDateValue answers both with its
        // fallback.
        setValue(std::move(key), "", notify);
        return;
    }
    auto lookup = settingsLookup();
    setValue(std::move(key), lookup->dateDescription(lookup->calendarDate(*date)), notify);
}

// Turns a stored key into a live record through the lookup, within the books of provider(). A new
// RecordKind needs its case here, since a kind without one ends at the null after the switch.
BaseSettingsHandler::Record BaseSettingsHandler::findRecord(RecordKind kind,
                                                            const std::string& primaryKey) const {
    auto lookup = settingsLookup();
    auto books = provider();
    switch (kind) {
    case RecordKind::Category:
        return lookup->category(books, primaryKey);
    case RecordKind::Account:
        return lookup->account(books, primaryKey);
    case RecordKind::TransactionType:
        return lookup->transactionType(books, primaryKey);
    case RecordKind::ClassType:
        return lookup->classType(books, primaryKey);
    case RecordKind::Payee:
        return lookup->payee(books, primaryKey);
    }
    return nullptr;
}

BaseSettingsHandler::Record BaseSettingsHandler::categoryForKey(std::string_view key) const {
    auto stored = value(key);
    if (!stored || !stored->asString()) {
        return nullptr;
    }
    return findRecord(RecordKind::Category, *stored->asString());
}

// A null record and a record without a key both clear the setting, so an empty key is not stored
// through this method.
void BaseSettingsHandler::setRecordKey(std::string key, const Record& record, bool notify) {
    if (!record || record->primaryKey().empty()) {
        removeValue(key, notify);
        return;
    }
    setValue(std::move(key), record->primaryKey(), notify);
}

// None and an empty list are different answers. Stored keys whose record is not found are dropped;
// if nothing is left, for instance because the one chosen record was deleted or the stored array
// was empty, emptyWhenNoneFound picks between an empty list (true) and none (false). A missing
// entry or one that is not an array gives none in both cases.
std::optional<BaseSettingsHandler::Records>
BaseSettingsHandler::recordsForKey(std::string_view key, RecordKind kind,
                                   bool emptyWhenNoneFound) const {
    auto stored = value(key);
    if (!stored || !stored->asArray()) {
        return std::nullopt;
    }
    Records found;
    for (const auto& element : *stored->asArray()) {
        if (const auto* primaryKey = element.asString()) {
            if (auto record = findRecord(kind, *primaryKey)) {
                found.push_back(std::move(record));
            }
        }
    }
    if (found.empty() && !emptyWhenNoneFound) {
        return std::nullopt;
    }
    return found;
}

// Null records and records without a key are left out and the order of the others is kept. An
// empty list is stored as an empty array and does not remove the entry.
void BaseSettingsHandler::setRecordKeys(std::string key, const Records& records, bool notify) {
    PropertyListArray keys;
    for (const auto& record : records) {
        if (record && !record->primaryKey().empty()) {
            keys.emplace_back(record->primaryKey());
        }
    }
    setValue(std::move(key), std::move(keys), notify);
}

// Periods ---------------------------------------------------------------------------------------

std::uint32_t BaseSettingsHandler::convertFiltrType(std::int64_t kind) {
    using platform::CalendarUnit;
    // The kinds are the numbers kept in the file, so their order here may not change: 0 day, 1
    // week, 2 month, 3 year. Any other number gets the fixed value of the default branch instead
    // of failing.
    switch (kind) {
    case 0:
        return static_cast<std::uint32_t>(CalendarUnit::day);
    case 1:
        return static_cast<std::uint32_t>(CalendarUnit::week);
    case 2:
        return static_cast<std::uint32_t>(CalendarUnit::month);
    case 3:
        return static_cast<std::uint32_t>(CalendarUnit::year);
    default:
        return 2147483647u;
    }
}

int BaseSettingsHandler::periodLenght(Date beginDate, Date endDate) const {
    return settingsLookup()->periodLength(beginDate, endDate);
}

int BaseSettingsHandler::periodLenght() const {
    // Measures the stored period, or the default month where a date is not stored.
    return periodLenght(periodBeginDate(), periodEndDate());
}

// Last choices of the transaction form ----------------------------------------------------------

#define LEDRIX_CATEGORY_SETTING(getter, setter, key)                                               \
    BaseSettingsHandler::Record BaseSettingsHandler::getter() const {                              \
        return categoryForKey(key);                                                                \
    }                                                                                              \
    void BaseSettingsHandler::setter(const Record& category) {                                     \
        setRecordKey(key, category, false);                                                        \
    }

// Each use makes a getter that looks the record up by its stored key and a setter that stores the
// key without a notification. The six key texts appear again in categoryKeyForTypeIdentifier, and
// the first two in the methods just below, so a change to one has to be made in all these places.
LEDRIX_CATEGORY_SETTING(outcomeCategory, setOutcomeCategory, "OutcomeCategoryPrimaryKey")
LEDRIX_CATEGORY_SETTING(incomeCategory, setIncomeCategory, "IncomeCategoryPrimaryKey")
LEDRIX_CATEGORY_SETTING(paidAssetsCategory, setPaidAssetsCategory, "PaidAssetsCategoryPrimaryKey")
LEDRIX_CATEGORY_SETTING(saleAssetsCategory, setSaleAssetsCategory, "SaleAssetsCategoryPrimaryKey")
LEDRIX_CATEGORY_SETTING(paidLiabilitiesCategory, setPaidLiabilitiesCategory,
                        "PaidLiabilitiesCategoryPrimaryKey")
LEDRIX_CATEGORY_SETTING(saleLiabilitiesCategory, setSaleLiabilitiesCategory,
                        "SaleLiabilitiesCategoryPrimaryKey")
#undef LEDRIX_CATEGORY_SETTING

std::optional<std::string> BaseSettingsHandler::outcomeCategoryPrimaryKey() const {
    // Gives the stored key without looking up the record, so it still answers when outcomeCategory
    // returns null because the record cannot be found.
    auto stored = value("OutcomeCategoryPrimaryKey");
    if (stored && stored->asString()) {
        return *stored->asString();
    }
    return std::nullopt;
}

void BaseSettingsHandler::setOutcomeCategoryPrimaryKey(const std::optional<std::string>& key) {
    // None removes the entry, while an empty text is stored as it is; setRecordKey would remove
    // the entry in that case.
    if (!key) {
        removeValue("OutcomeCategoryPrimaryKey", false);
        return;
    }
    setValue("OutcomeCategoryPrimaryKey", *key, false);
}

std::optional<std::string> BaseSettingsHandler::incomeCategoryPrimaryKey() const {
    auto stored = value("IncomeCategoryPrimaryKey");
    if (stored && stored->asString()) {
        return *stored->asString();
    }
    return std::nullopt;
}

void BaseSettingsHandler::setIncomeCategoryPrimaryKey(const std::optional<std::string>& key) {
    // Works on the same entry as setIncomeCategory, so whichever of the two is called last
    // decides.
    if (!key) {
        removeValue("IncomeCategoryPrimaryKey", false);
        return;
    }
    setValue("IncomeCategoryPrimaryKey", *key, false);
}

std::optional<std::string_view>
BaseSettingsHandler::categoryKeyForTypeIdentifier(std::int32_t identifier) {
    // Finds the entry that remembers the last category for a transaction type. Identifier 2 has no
    // entry and gives none, like an unknown one. The views point to string literals and so stay
    // valid after the call.
    switch (identifier) {
    case 0:
        return "OutcomeCategoryPrimaryKey";
    case 1:
        return "IncomeCategoryPrimaryKey";
    case 3:
        return "PaidAssetsCategoryPrimaryKey";
    case 4:
        return "SaleAssetsCategoryPrimaryKey";
    case 5:
        return "PaidLiabilitiesCategoryPrimaryKey";
    case 6:
        return "SaleLiabilitiesCategoryPrimaryKey";
    default:
        return std::nullopt;
    }
}

BaseSettingsHandler::Record BaseSettingsHandler::balance() const {
    auto stored = value("CashFlowPrimaryKey");
    if (!stored || !stored->asString()) {
        return nullptr;
    }
    return findRecord(RecordKind::Account, *stored->asString());
}

void BaseSettingsHandler::setBalance(const Record& account) {
    setRecordKey("CashFlowPrimaryKey", account, false);
}

std::shared_ptr<TransactionType> BaseSettingsHandler::transactionType() const {
    auto lookup = settingsLookup();
    auto books = provider();
    auto stored = value("TransactionType");
    // A stored key whose type is no longer found falls through to the expense type, just like a
    // missing entry. The stored key itself is left unchanged.
    if (stored && stored->asString()) {
        if (auto type = lookup->transactionType(books, *stored->asString())) {
            return type;
        }
    }
    return lookup->transactionType(books, kExpenseTransactionTypeKey);
}

void BaseSettingsHandler::setTransactionType(const Record& type) {
    // The cast also fails for null, so null, a record of another class and a type without a key
    // are all ignored and the last good choice stays.
    if (!std::dynamic_pointer_cast<TransactionType>(type) || type->primaryKey().empty()) {
        return;
    }
    setValue("TransactionType", type->primaryKey(), false);
}

// Stores the choices made in a transaction under one lock and with one write at most, without a
// notification. It edits dictionary_ directly instead of calling the setters, since those would
// each take mutex_ and commit on their own.
void BaseSettingsHandler::setLastChoices(const Record& type, std::string_view categorySetting,
                                         const Record& category, const Record& account) {
    bool queue = false;
    {
        std::lock_guard lock(mutex_);
        // As setRecordKey: a record keeps its key, none (or one without a key) removes it.
        auto keep = [this](std::string_view key, const Record& record) {
            if (!record || record->primaryKey().empty()) {
                if (dictionary_.remove(key))
                    unsaved_ = true;
                return;
            }
            // The held text is compared in place, so saving another transaction with the same
            // choices changes nothing and needs no write.
            PropertyListValue* stored = dictionary_.find(key);
            const std::string* held = stored ? stored->asString() : nullptr;
            if (held && *held == record->primaryKey())
                return;
            if (stored)
                *stored = PropertyListValue(record->primaryKey());
            else
                dictionary_.set(std::string(key), record->primaryKey());
            unsaved_ = true;
        };
        // The three choices treat a missing record differently. A null type keeps the old type,
        // and a null account keeps the old account, but a null category clears its entry as long
        // as categorySetting names one; an empty categorySetting leaves the categories alone.
        if (std::dynamic_pointer_cast<TransactionType>(type) && !type->primaryKey().empty())
            keep("TransactionType", type);
        if (!categorySetting.empty())
            keep(categorySetting, category);
        if (account)
            keep("CashFlowPrimaryKey", account);
        // The end of a deferred batch of quiet setters: an enclosing batch writes when it ends.
        if (!unsaved_ || batchDepth_ > 0)
            return;
        // Shares writePending_ with WriteBatch, so a write already queued by a batch takes these
        // changes along and no second one is queued.
        if (!weak_from_this().expired())
            queue = !std::exchange(writePending_, true);
        else
            saveLocked();
    }
    if (queue)
        queueDeferredWrite();
}

// Reads the rule in the current form first, then in the older one, and ends with monthly when
// neither is stored.
std::shared_ptr<Periodicity> BaseSettingsHandler::periodicityType() const {
    auto rule = std::make_shared<Periodicity>();
    auto stored = value(kPeriodicity);
    if (stored && stored->asDictionary()) {
        const auto& entries = *stored->asDictionary();
        // A missing part takes the fallback given here, so a dictionary without a count reads as
        // 1; a part that is not a number reads as 0.
        auto number = [&](std::string_view key, std::int64_t fallback) {
            const auto* entry = entries.find(key);
            return entry ? integerOf(*entry).value_or(0) : fallback;
        };
        rule->setPeriodicityType(static_cast<std::int32_t>(number("PeriodicityType", 0)));
        rule->setIsCustom(number("PeriodicityCustom", 0) != 0);
        rule->setCount(static_cast<std::int32_t>(number("PeriodicityCount", 1)));
        return rule;
    }
    // Older files kept only the unit, in a numbering where 0 and 1 were weekly and 3 fortnightly.
    auto legacy = value(kLegacyPeriodicityType);
    if (!legacy) {
        rule->setPeriodicityType(Periodicity::kMonthly);
        return rule;
    }
    // An unreadable older entry becomes 0 and so ends as weekly.
    std::int64_t type = integerOf(*legacy).value_or(0);
    if (type == 0 || type == 1) {
        rule->setPeriodicityType(Periodicity::kWeekly);
    } else if (type == 3) {
        // Fortnightly has no unit of its own here, so the older 3 becomes weekly, custom, with a
        // count of 2.
        rule->setPeriodicityType(Periodicity::kWeekly);
        rule->setIsCustom(true);
        rule->setCount(2);
    } else {
        // Other older numbers are taken over unchanged as the new unit.
        rule->setPeriodicityType(static_cast<std::int32_t>(type));
    }
    return rule;
}

// The count is kept for a custom rule alone and is written as 1 otherwise. The older top-level
// entry is not removed, but periodicityType stops looking at it once this dictionary exists. The
// three parts go in as one value, so a reader cannot see half a rule.
void BaseSettingsHandler::setPeriodicityType(const Periodicity& rule) {
    PropertyListDictionary entries;
    entries.set("PeriodicityType", rule.periodicityType());
    entries.set("PeriodicityCustom", rule.isCustom() ? 1 : 0);
    entries.set("PeriodicityCount", rule.isCustom() ? rule.count() : 1);
    setValue(kPeriodicity, std::move(entries), false);
}

// Period filters --------------------------------------------------------------------------------

std::int64_t BaseSettingsHandler::filtrPeriod() const {
    // With nothing stored the kind is 2, which convertFiltrType maps to month; this goes with the
    // default dates below, which are those of the month.
    return integerValue("FiltrPeriod", 2);
}
void BaseSettingsHandler::setFiltrPeriod(std::int64_t kind) {
    setValue("FiltrPeriod", kind, true);
}
Date BaseSettingsHandler::periodBeginDate() const {
    // The default is worked out on each read and not stored, so until a date is set the period
    // follows the lookup's default month.
    return dateValue("PeriodBeginDate", settingsLookup()->defaultMonthBeginDate());
}
void BaseSettingsHandler::setPeriodBeginDate(std::optional<Date> date) {
    setDateValue("PeriodBeginDate", date, true);
}
Date BaseSettingsHandler::periodEndDate() const {
    // Falls back on its own: with just a begin date stored, the end is still that of the default
    // month.
    return dateValue("PeriodEndDate", settingsLookup()->defaultMonthEndDate());
}
void BaseSettingsHandler::setPeriodEndDate(std::optional<Date> date) {
    setDateValue("PeriodEndDate", date, true);
}
std::int64_t BaseSettingsHandler::balancePeriodType() const {
    return integerValue("BalancePeriodType", 2);
}
void BaseSettingsHandler::setBalancePeriodType(std::int64_t kind) {
    if (integerValue("BalancePeriodType", 0) == kind) {
        return;
    }
    setValue("BalancePeriodType", kind, true);
}
std::int64_t BaseSettingsHandler::searchType() const {
    return integerValue("SearchType", 1);
}
void BaseSettingsHandler::setSearchType(std::int64_t type) {
    setValue("SearchType", type, true);
}
std::int64_t BaseSettingsHandler::transactionFiltrPeriod() const {
    return integerValue("TransactionFiltrPeriod", 2);
}
void BaseSettingsHandler::setTransactionFiltrPeriod(std::int64_t kind) {
    setValue("TransactionFiltrPeriod", kind, true);
}
Date BaseSettingsHandler::transactionPeriodBeginDate() const {
    auto lookup = settingsLookup();
    // The date passes through calendarDate on reading as well as in the setter, so a date that
    // reached the file another way comes out in the same form.
    return lookup->calendarDate(
        dateValue("TransactionPeriodBeginDate", lookup->defaultMonthBeginDate()));
}
void BaseSettingsHandler::setTransactionPeriodBeginDate(std::optional<Date> date) {
    // Checked here because the date is dereferenced before setDateValue could make its own check.
    if (date) {
        setDateValue("TransactionPeriodBeginDate", settingsLookup()->calendarDate(*date), true);
    }
}
Date BaseSettingsHandler::transactionPeriodEndDate() const {
    auto lookup = settingsLookup();
    return lookup->calendarDate(
        dateValue("TransactionPeriodEndDate", lookup->defaultMonthEndDate()));
}
void BaseSettingsHandler::setTransactionPeriodEndDate(std::optional<Date> date) {
    if (date) {
        setDateValue("TransactionPeriodEndDate", settingsLookup()->calendarDate(*date), true);
    }
}

// Report and export filters ---------------------------------------------------------------------

std::optional<BaseSettingsHandler::Records> BaseSettingsHandler::reportsCashFlow() const {
    // With false, a selection in which no account can be found reads as none, not as an empty
    // list.
    return recordsForKey("ReportsCashFlow", RecordKind::Account, false);
}
// Stores the report accounts and uses the same selection for the future balance. The first entry
// is changed in memory only; the call at the end commits both, which gives one write and one
// notification.
void BaseSettingsHandler::setReportsCashFlow(const Records& accounts) {
    PropertyListArray keys;
    for (const auto& account : accounts) {
        if (account && !account->primaryKey().empty()) {
            keys.emplace_back(account->primaryKey());
        }
    }
    {
        std::lock_guard lock(mutex_);
        const auto* stored = dictionary_.find("ReportsCashFlow");
        if (!stored || !(*stored == PropertyListValue(keys))) {
            dictionary_.set("ReportsCashFlow", std::move(keys));
            // Marking the change is enough to have it written even if the future balance list
            // turns out equal, because commitLocked looks at unsaved_ and not at which entry
            // changed.
            unsaved_ = true;
        }
    }
    setFutureBalanceArray(accounts);
}

// Here empty is passed on as emptyWhenNoneFound and notify tells whether the setter announces the
// change.
#define LEDRIX_RECORDS_SETTING(getter, setter, key, kind, empty, notify)                           \
    std::optional<BaseSettingsHandler::Records> BaseSettingsHandler::getter() const {              \
        return recordsForKey(key, RecordKind::kind, empty);                                        \
    }                                                                                              \
    void BaseSettingsHandler::setter(const Records& records) {                                     \
        setRecordKeys(key, records, notify);                                                       \
    }

// The account lists pass false for empty, so a selection with no account found reads as none; the
// other kinds pass true and read as an empty list. The report filters and the future balance list
// announce their changes, the export filters do not.
LEDRIX_RECORDS_SETTING(reportsTransactionType, setReportsTransactionType, "ReportsTransactionType",
                       TransactionType, true, true)
LEDRIX_RECORDS_SETTING(reportsCategory, setReportsCategory, "ReportsCategory", Category, true, true)
LEDRIX_RECORDS_SETTING(reportsClassType, setReportsClassType, "ReportsClassType", ClassType, true,
                       true)
LEDRIX_RECORDS_SETTING(reportsPayee, setReportsPayee, "ReportsPayee", Payee, true, true)
LEDRIX_RECORDS_SETTING(futureBalanceArray, setFutureBalanceArray, "FutureBalanceArray", Account,
                       false, true)
LEDRIX_RECORDS_SETTING(exportCashFlow, setExportCashFlow, "ExportCashFlow", Account, false, false)
LEDRIX_RECORDS_SETTING(exportTransactionType, setExportTransactionType, "ExportTransactionType",
                       TransactionType, true, false)
LEDRIX_RECORDS_SETTING(exportCategory, setExportCategory, "ExportCategory", Category, true, false)
LEDRIX_RECORDS_SETTING(exportClassType, setExportClassType, "ExportClassType", ClassType, true,
                       false)
LEDRIX_RECORDS_SETTING(exportPayee, setExportPayee, "ExportPayee", Payee, true, false)
#undef LEDRIX_RECORDS_SETTING

void BaseSettingsHandler::futureBalanceArrayAddItem(const Record& account) {
    if (!account) {
        return;
    }
    // Without a stored selection the cash accounts are the starting point, so the first addition
    // writes all of them out together with the new account. Nothing checks whether the account is
    // already in the list.
    Records accounts = futureBalanceArray().value_or(settingsLookup()->cashAccounts(provider()));
    accounts.push_back(account);
    setFutureBalanceArray(accounts);
}

void BaseSettingsHandler::futureBalanceArrayRemoveItem(const Record& account) {
    Records accounts = futureBalanceArray().value_or(settingsLookup()->cashAccounts(provider()));
    // Compares pointers, not primary keys: the account passed in has to be the same object the
    // lookup returns. When it is not found, the list is stored as it was read, which turns a
    // default selection into a stored one.
    auto found = std::find(accounts.begin(), accounts.end(), account);
    if (found != accounts.end()) {
        accounts.erase(found);
    }
    setFutureBalanceArray(accounts);
}

Date BaseSettingsHandler::reportsBeginDate() const {
    // The report and export dates are kept as text, unlike the period filters above, so they have
    // to be read and written through the text date methods; dateValue would see a text and answer
    // with its fallback.
    return textDateValue("ReportsBeginDate", settingsLookup()->defaultMonthBeginDate());
}
void BaseSettingsHandler::setReportsBeginDate(std::optional<Date> date) {
    // Quiet, unlike the report record filters; a screen that shows the new period at once has to
    // be told in another way.
    setTextDateValue("ReportsBeginDate", date, false);
}
Date BaseSettingsHandler::reportsEndDate() const {
    return textDateValue("ReportsEndDate", settingsLookup()->defaultMonthEndDate());
}
void BaseSettingsHandler::setReportsEndDate(std::optional<Date> date) {
    setTextDateValue("ReportsEndDate", date, false);
}
Date BaseSettingsHandler::exportBeginDate() const {
    return textDateValue("ExportBeginDate", settingsLookup()->defaultMonthBeginDate());
}
void BaseSettingsHandler::setExportBeginDate(std::optional<Date> date) {
    setTextDateValue("ExportBeginDate", date, false);
}
Date BaseSettingsHandler::exportEndDate() const {
    return textDateValue("ExportEndDate", settingsLookup()->defaultMonthEndDate());
}
void BaseSettingsHandler::setExportEndDate(std::optional<Date> date) {
    setTextDateValue("ExportEndDate", date, false);
}

// Numbers and switches --------------------------------------------------------------------------

#define LEDRIX_NUMBER_SETTING(getter, setter, key, fallback, notify)                               \
    std::int64_t BaseSettingsHandler::getter() const {                                             \
        return integerValue(key, fallback);                                                        \
    }                                                                                              \
    void BaseSettingsHandler::setter(std::int64_t number) {                                        \
        setValue(key, number, notify);                                                             \
    }

// The last two arguments are the number used while nothing is stored and whether a change is
// announced. The key texts name entries in existing files, so their uneven spelling, such as
// "QIFDateFormatType" beside "QifAccountType", has to stay.
LEDRIX_NUMBER_SETTING(reportsGroup, setReportsGroup, "ReportsGroup", 0, true)
LEDRIX_NUMBER_SETTING(reportsClearedType, setReportsClearedType, "ReportsClearedType", 0, true)
LEDRIX_NUMBER_SETTING(exportClearedType, setExportClearedType, "ExportClearedType", 0, true)
LEDRIX_NUMBER_SETTING(qifAccountType, setQifAccountType, "QifAccountType", 0, false)
LEDRIX_NUMBER_SETTING(qifDateFormatType, setQifDateFormatType, "QIFDateFormatType", 0, false)
LEDRIX_NUMBER_SETTING(exportType, setExportType, "ExportType", 0, true)
LEDRIX_NUMBER_SETTING(countDirectConnectButtonTap, setCountDirectConnectButtonTap,
                      "CountDirectConnectButtonTap", 0, false)
LEDRIX_NUMBER_SETTING(budgetIncomeSorting, setBudgetIncomeSorting, "BudgetIncomeSorting", 5, true)
LEDRIX_NUMBER_SETTING(budgetOutcomeSorting, setBudgetOutcomeSorting, "BudgetOutcomeSorting", 5,
                      true)
#undef LEDRIX_NUMBER_SETTING

#define LEDRIX_SWITCH_SETTING(getter, setter, key, fallback, notify)                               \
    bool BaseSettingsHandler::getter() const {                                                     \
        return boolValue(key, fallback);                                                           \
    }                                                                                              \
    void BaseSettingsHandler::setter(bool value) {                                                 \
        setValue(key, value, notify);                                                              \
    }

LEDRIX_SWITCH_SETTING(futureBalanceShowMergedData, setFutureBalanceShowMergedData,
                      "FutureBalanceShowMergedData", false, false)
LEDRIX_SWITCH_SETTING(showDeletedRecords, setShowDeletedRecords, "ShowDeletedRecords", false, false)
LEDRIX_SWITCH_SETTING(showNotPlanBudget, setShowNotPlanBudget, "ShowNotPlanBudget", true, false)
LEDRIX_SWITCH_SETTING(showPlanTransactions, setShowPlanTransactions, "ShowPlanTransactions", false,
                      true)
LEDRIX_SWITCH_SETTING(showCategoryListHint, setShowCategoryListHint, "ShowCategoryListHint", true,
                      false)
LEDRIX_SWITCH_SETTING(showEmailMessage, setShowEmailMessage, "ShowEmailMessage", true, true)
LEDRIX_SWITCH_SETTING(showNotificationCountMessage, setShowNotificationCountMessage,
                      "ShowNotificationCountMessage", false, false)
LEDRIX_SWITCH_SETTING(showNotificationPeriodicityMessage, setShowNotificationPeriodicityMessage,
                      "ShowNotificationPeriodicityMessage", false, false)
LEDRIX_SWITCH_SETTING(openMoreSectionInTransaction, setOpenMoreSectionInTransaction,
                      "OpenMoreSectionInTransaction", false, false)
LEDRIX_SWITCH_SETTING(needReviewAppear, setNeedReviewAppear, "needReviewAppear", false, false)
#undef LEDRIX_SWITCH_SETTING

void BaseSettingsHandler::setShowBalanceAdjasment(bool value) {
    setValue("ShowBalanceAdjasment", value, true);
}

// Service values --------------------------------------------------------------------------------

std::optional<std::string> BaseSettingsHandler::lastVersionNumber() const {
    auto stored = value("LastVersionNumber");
    // An entry that is not a text counts as not stored.
    return stored && stored->asString() ? std::optional(*stored->asString()) : std::nullopt;
}
void BaseSettingsHandler::setLastVersionNumber(const std::string& version) {
    setValue("LastVersionNumber", version, false);
}
std::optional<std::string> BaseSettingsHandler::lastUpdateBankInfoAppVersion() const {
    auto stored = value("LastUpdateBankInfoAppVersion");
    return stored && stored->asString() ? std::optional(*stored->asString()) : std::nullopt;
}
void BaseSettingsHandler::setLastUpdateBankInfoAppVersion(const std::string& version) {
    setValue("LastUpdateBankInfoAppVersion", version, false);
}
std::optional<Date> BaseSettingsHandler::dateSendStatoraStatistics() const {
    auto stored = value("DateSendStatoraStatistics");
    return stored && stored->asDate() ? std::optional(*stored->asDate()) : std::nullopt;
}
void BaseSettingsHandler::setDateSendStatoraStatistics(std::optional<Date> date) {
    // Passing none keeps the date already stored.
    setDateValue("DateSendStatoraStatistics", date, false);
}
std::string BaseSettingsHandler::lastDirectConnectKey(std::string_view accountPrimaryKey) {
    // Each account gets its own top-level entry, the fixed prefix followed by its key: account
    // "A1" uses "lastDirectConnectDateForCashFlowPKA1".
    return "lastDirectConnectDateForCashFlowPK" + std::string(accountPrimaryKey);
}
std::optional<Date>
BaseSettingsHandler::lastDirectConnectDateForCashFlowPK(std::string_view accountPrimaryKey) const {
    auto stored = value(lastDirectConnectKey(accountPrimaryKey));
    return stored && stored->asDate() ? std::optional(*stored->asDate()) : std::nullopt;
}
void BaseSettingsHandler::setLastDirectConnectDateForCashFlowPK(
    std::optional<Date> date, std::string_view accountPrimaryKey) {
    // A failure to keep this date is logged and goes no further, so the caller's work continues. A
    // failed file write does not come as an exception; saveLocked logs it.
    try {
        setDateValue(lastDirectConnectKey(accountPrimaryKey), date, false);
    } catch (const std::exception& error) {
        debugLog(std::string("Error: cannot keep the Direct Connect date: ") + error.what());
    }
}
std::optional<Date> BaseSettingsHandler::dateOfFirstAskForReview() const {
    auto stored = value("dateOfFirstAskForReview");
    return stored && stored->asDate() ? std::optional(*stored->asDate()) : std::nullopt;
}
void BaseSettingsHandler::setDateOfFirstAskForReview(std::optional<Date> date) {
    if (!date) {
        // setDateValue would ignore a missing date, so an empty text overwrites the old one; the
        // getter sees that it is not a date and answers none. The call to setRateAppearForProfile
        // is skipped in this case.
        setValue("dateOfFirstAskForReview", "", false);
        return;
    }
    setValue("dateOfFirstAskForReview", *date, false);
    setRateAppearForProfile(date);
}

// This flag and the label flag below live in members and not in dictionary_, so they are not
// written to the file and setting them causes neither a write nor a notification.
bool BaseSettingsHandler::showiCloudVersionWarning() const {
    std::lock_guard lock(mutex_);
    return showiCloudVersionWarning_;
}
void BaseSettingsHandler::setShowiCloudVersionWarning(bool value) {
    std::lock_guard lock(mutex_);
    showiCloudVersionWarning_ = value;
}
bool BaseSettingsHandler::showiCloudLabelTitle() const {
    std::lock_guard lock(mutex_);
    return showiCloudLabelTitle_;
}
void BaseSettingsHandler::setShowiCloudLabelTitle(bool value) {
    std::lock_guard lock(mutex_);
    showiCloudLabelTitle_ = value;
}

// SettingsHandler -------------------------------------------------------------------------------

std::int64_t SettingsHandler::transactionFiltrPeriod() const {
    // Uses the same entry and fallback as the base class; the difference is in the setter, which
    // does not notify.
    return integerValue("TransactionFiltrPeriod", 2);
}
void SettingsHandler::setTransactionFiltrPeriod(std::int64_t kind) {
    setValue("TransactionFiltrPeriod", kind, false);
}
Date SettingsHandler::transactionPeriodBeginDate() const {
    // Returns the stored date as it is, without the calendarDate step of the base class, and
    // setTransactionPeriodBeginDate stores it the same way.
    return dateValue("TransactionPeriodBeginDate", settingsLookup()->defaultMonthBeginDate());
}
void SettingsHandler::setTransactionPeriodBeginDate(std::optional<Date> date) {
    setDateValue("TransactionPeriodBeginDate", date, false);
}
Date SettingsHandler::transactionPeriodEndDate() const {
    return dateValue("TransactionPeriodEndDate", settingsLookup()->defaultMonthEndDate());
}
void SettingsHandler::setTransactionPeriodEndDate(std::optional<Date> date) {
    setDateValue("TransactionPeriodEndDate", date, false);
}
std::int64_t SettingsHandler::budgetFiltrPeriod() const {
    return integerValue("BudgetFiltrPeriod", 2);
}
void SettingsHandler::setBudgetFiltrPeriod(std::int64_t kind) {
    setValue("BudgetFiltrPeriod", kind, false);
}
Date SettingsHandler::budgetPeriodBeginDate() const {
    return dateValue("BudgetPeriodBeginDate", settingsLookup()->defaultMonthBeginDate());
}
void SettingsHandler::setBudgetPeriodBeginDate(std::optional<Date> date) {
    // Announces the change, while setBudgetPeriodEndDate is quiet. Setting the end date first lets
    // this one notification cover both.
    setDateValue("BudgetPeriodBeginDate", date, true);
}
Date SettingsHandler::budgetPeriodEndDate() const {
    return dateValue("BudgetPeriodEndDate", settingsLookup()->defaultMonthEndDate());
}
void SettingsHandler::setBudgetPeriodEndDate(std::optional<Date> date) {
    setDateValue("BudgetPeriodEndDate", date, false);
}
int SettingsHandler::transactionPeriodLenght() const {
    // Uses the dates as this class returns them, without the calendarDate step.
    return periodLenght(transactionPeriodBeginDate(), transactionPeriodEndDate());
}
int SettingsHandler::budgetPeriodLenght() const {
    return periodLenght(budgetPeriodBeginDate(), budgetPeriodEndDate());
}
bool SettingsHandler::showCalendar() const {
    return boolValue("ShowCalendar", true);
}
void SettingsHandler::setShowCalendar(bool value) {
    setValue("ShowCalendar", value, false);
}
bool SettingsHandler::showPayCueCalendar() const {
    return boolValue("ShowPayCueCalendar", true);
}
void SettingsHandler::setShowPayCueCalendar(bool value) {
    setValue("ShowPayCueCalendar", value, false);
}

} // namespace ledrix
