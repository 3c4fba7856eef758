#include "store/base_logic.h"

#include "store/base_provider.h"

#include "platform/foundation/queue.h"

#include <algorithm>
#include <unordered_set>

namespace ledrix {

namespace {
// The logics whose lists the calling thread is loading right now.
thread_local std::vector<const BaseLogic*> loadingLogics;

// The notices held by the open batches of the calling thread.
struct HeldNotices {
    int depth = 0;
    std::vector<std::pair<const void*, NoticeBatch::Kind>> keys;
    std::vector<std::function<void()>> notices;
};
thread_local HeldNotices heldNotices;
} // namespace

NoticeBatch::NoticeBatch() {
    ++heldNotices.depth;
}

NoticeBatch::~NoticeBatch() {
    if (--heldNotices.depth > 0 || heldNotices.notices.empty()) {
        return;
    }
    heldNotices.keys.clear();
    platform::Queue::main().async([notices = std::move(heldNotices.notices)] {
        for (const auto& notice : notices) {
            notice();
        }
    });
    heldNotices.notices.clear();
}

bool NoticeBatch::hold(const void* owner, Kind kind, std::function<void()> notice) {
    if (heldNotices.depth == 0 || platform::Queue::isMainThread()) {
        return false;
    }
    const std::pair<const void*, Kind> key{owner, kind};
    if (std::find(heldNotices.keys.begin(), heldNotices.keys.end(), key) ==
        heldNotices.keys.end()) {
        heldNotices.keys.push_back(key);
        heldNotices.notices.push_back(std::move(notice));
    }
    return true;
}

BaseLogic::BaseLogic(std::weak_ptr<BaseProvider> provider) : provider_(std::move(provider)) {}

BaseLogic::~BaseLogic() {
    std::lock_guard lock(observerMutex_);
    observers_.clear();
}

std::shared_ptr<BaseProvider> BaseLogic::provider() const {
    std::lock_guard lock(providerMutex_);
    return provider_.lock();
}

void BaseLogic::setProvider(std::weak_ptr<BaseProvider> provider) {
    std::lock_guard lock(providerMutex_);
    provider_ = std::move(provider);
}

// Observers ---------------------------------------------------------------------------------

void BaseLogic::addObserver(Observer observer) {
    std::lock_guard lock(observerMutex_);
    if (acceptsObservers_) {
        observers_.push_back(std::move(observer));
    }
}

void BaseLogic::removeTarget(const void* target) {
    std::lock_guard lock(observerMutex_);
    std::erase_if(observers_,
                  [&](const Observer& observer) { return observer.identity == target; });
}

void BaseLogic::removeAllTarget() {
    std::vector<Observer> detached;
    {
        std::lock_guard lock(observerMutex_);
        detached.swap(observers_);
        acceptsObservers_ = false;
    }
    for (const Observer& observer : detached) {
        if (observer.clearLogic) {
            observer.clearLogic();
        }
    }
}

std::size_t BaseLogic::observerCount() const {
    std::lock_guard lock(observerMutex_);
    return static_cast<std::size_t>(std::count_if(observers_.begin(), observers_.end(),
                                                  [](const Observer& o) { return o.alive(); }));
}

std::vector<BaseLogic::Observer> BaseLogic::liveObservers() {
    std::lock_guard lock(observerMutex_);
    std::erase_if(observers_, [](const Observer& observer) { return !observer.alive(); });
    return observers_;
}

bool BaseLogic::waitPerform() const {
    std::lock_guard lock(observerMutex_);
    return waitPerform_;
}

void BaseLogic::setWaitPerform(bool wait) {
    std::lock_guard lock(observerMutex_);
    waitPerform_ = wait;
}

void BaseLogic::performAction() {
    setWaitPerform(false);
    if (!provider()) {
        return; // detached: nobody is told
    }
    // A snapshot: observers may come and go while they are told.
    for (const Observer& observer : liveObservers()) {
        observer.action();
    }
}

void BaseLogic::performLiteAction() {
    if (!provider()) {
        return;
    }
    for (const Observer& observer : liveObservers()) {
        if (observer.liteAction) {
            observer.liteAction();
        } else {
            observer.action();
        }
    }
}

void BaseLogic::perform() {
    if (platform::Queue::isMainThread()) {
        performAction();
        return;
    }
    auto notice = [self = shared_from_this()] { self->performAction(); };
    if (!NoticeBatch::hold(this, NoticeBatch::Kind::perform, notice)) {
        platform::Queue::main().async(std::move(notice));
    }
}

void BaseLogic::litePerform() {
    if (platform::Queue::isMainThread()) {
        performLiteAction();
        return;
    }
    auto notice = [self = shared_from_this()] { self->performLiteAction(); };
    if (!NoticeBatch::hold(this, NoticeBatch::Kind::litePerform, notice)) {
        platform::Queue::main().async(std::move(notice));
    }
}

// Lists ---------------------------------------------------------------------------------------

bool BaseLogic::isLoadingOnThisThread() const {
    return std::find(loadingLogics.begin(), loadingLogics.end(), this) != loadingLogics.end();
}

void BaseLogic::ensureLoaded() {
    {
        std::lock_guard lock(listMutex_);
        if (loaded_ || isLoadingOnThisThread()) {
            return;
        }
        ++loadsInProgress_;
    }
    // The table is read without the list lock (invariant 2); a thread that finishes its load
    // after another one did drops its copy.
    loadingLogics.push_back(this);
    Records records;
    try {
        records = fillArrayFromDatabase();
    } catch (...) {
        loadingLogics.pop_back();
        std::lock_guard lock(listMutex_);
        --loadsInProgress_;
        throw;
    }
    loadingLogics.pop_back();
    std::lock_guard lock(listMutex_);
    --loadsInProgress_;
    if (!loaded_) {
        loaded_ = true;
        live_.reserve(records.size());
        all_.reserve(records.size());
        for (const Record& record : records) {
            placeLocked(record);
        }
    }
    for (const Record& record : placedDuringLoad_) {
        placeLocked(record);
    }
    placedDuringLoad_.clear();
}

BaseLogic::Records BaseLogic::arrayObject() {
    ensureLoaded();
    std::lock_guard lock(listMutex_);
    return live_.records();
}

BaseLogic::Records BaseLogic::arrayDeletedObject() {
    ensureLoaded();
    std::lock_guard lock(listMutex_);
    return deleted_.records();
}

BaseLogic::Records BaseLogic::arrayAllObject() {
    std::lock_guard lock(listMutex_);
    return all_.records();
}

void BaseLogic::clearArrays() {
    std::lock_guard lock(listMutex_);
    loaded_ = false;
    live_.clear();
    deleted_.clear();
    all_.clear();
}

std::optional<std::size_t> BaseLogic::RecordList::positionOf(std::uint64_t ordinal) const {
    auto found = std::lower_bound(ordinals_.begin(), ordinals_.end(), ordinal);
    if (found == ordinals_.end() || *found != ordinal) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - ordinals_.begin());
}

std::optional<std::size_t> BaseLogic::RecordList::find(const std::string& key) const {
    auto [first, last] = indexByHash_.equal_range(std::hash<std::string>{}(key));
    for (auto entry = first; entry != last; ++entry) {
        auto position = positionOf(entry->second);
        if (position && records_[*position]->primaryKey() == key) {
            return position;
        }
    }
    return std::nullopt;
}

void BaseLogic::RecordList::forgetIdentity(const BaseObject* record, std::uint64_t ordinal) {
    auto [first, last] = indexByIdentity_.equal_range(record);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == ordinal) {
            indexByIdentity_.erase(entry);
            return;
        }
    }
}

void BaseLogic::RecordList::addIfNeed(const Record& record) {
    if (auto index = find(record->primaryKey())) {
        // A newer record of the same key takes the older one's place.
        if (records_[*index] != record) {
            forgetIdentity(records_[*index].get(), ordinals_[*index]);
            indexByIdentity_.emplace(record.get(), ordinals_[*index]);
            records_[*index] = record;
        }
        return;
    }
    const std::size_t hash = std::hash<std::string>{}(record->primaryKey());
    indexByHash_.emplace(hash, nextOrdinal_);
    indexByIdentity_.emplace(record.get(), nextOrdinal_);
    records_.push_back(record);
    ordinals_.push_back(nextOrdinal_++);
    hashes_.push_back(hash);
}

void BaseLogic::RecordList::remove(const Record& record) {
    // The first place of the record (it is listed twice only when its key changed after it was
    // placed, and placed again).
    auto [first, last] = indexByIdentity_.equal_range(record.get());
    std::optional<std::uint64_t> earliest;
    for (auto entry = first; entry != last; ++entry) {
        if (!earliest || entry->second < *earliest) {
            earliest = entry->second;
        }
    }
    if (!earliest) {
        return;
    }
    if (auto index = positionOf(*earliest)) {
        eraseAt(*index);
    }
}

void BaseLogic::RecordList::eraseAt(std::size_t index) {
    auto [first, last] = indexByHash_.equal_range(hashes_[index]);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == ordinals_[index]) {
            indexByHash_.erase(entry);
            break;
        }
    }
    forgetIdentity(records_[index].get(), ordinals_[index]);
    records_[index].reset();
    ++holes_;
    if (holes_ > 64 && holes_ * 2 > records_.size()) {
        closeHoles();
    }
}

void BaseLogic::RecordList::closeHoles() {
    if (holes_ == 0) {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t index = 0; index < records_.size(); ++index) {
        if (records_[index]) {
            if (kept != index) {
                records_[kept] = std::move(records_[index]);
                ordinals_[kept] = ordinals_[index];
                hashes_[kept] = hashes_[index];
            }
            ++kept;
        }
    }
    records_.resize(kept);
    ordinals_.resize(kept);
    hashes_.resize(kept);
    holes_ = 0;
}

const BaseLogic::Records& BaseLogic::RecordList::records() {
    closeHoles();
    return records_;
}

void BaseLogic::RecordList::clear() {
    records_.clear();
    ordinals_.clear();
    hashes_.clear();
    holes_ = 0;
    indexByHash_.clear();
    indexByIdentity_.clear();
}

void BaseLogic::RecordList::reserve(std::size_t count) {
    records_.reserve(records_.size() + count);
    ordinals_.reserve(ordinals_.size() + count);
    hashes_.reserve(hashes_.size() + count);
    indexByHash_.reserve(indexByHash_.size() + count);
    indexByIdentity_.reserve(indexByIdentity_.size() + count);
}

void BaseLogic::placeLocked(const Record& record) {
    all_.addIfNeed(record);
    auto* guide = dynamic_cast<BaseGuideObject*>(record.get());
    if (guide != nullptr && guide->isDeleted()) {
        live_.remove(record);
        deleted_.addIfNeed(record);
    } else {
        live_.addIfNeed(record);
        deleted_.remove(record);
    }
}

void BaseLogic::checkContainsObject(const Record& record) {
    if (!record) {
        return;
    }
    if (listsMirrorTable()) {
        std::lock_guard lock(listMutex_);
        if (loaded_) {
            placeLocked(record);
        } else if (loadsInProgress_ > 0) {
            placedDuringLoad_.push_back(record);
        }
        return;
    }
    ensureLoaded();
    std::lock_guard lock(listMutex_);
    placeLocked(record);
}

void BaseLogic::placeIfLoaded(const Record& record) {
    if (!record)
        return;
    {
        std::lock_guard lock(listMutex_);
        if (!loaded_ && !listsMirrorTable())
            return;
    }
    checkContainsObject(record);
}

void BaseLogic::checkContainsIsDeletedObject(const Record& record) {
    if (!record) {
        return;
    }
    std::lock_guard lock(listMutex_);
    if (loaded_) {
        live_.addIfNeed(record);
        deleted_.remove(record);
    }
}

void BaseLogic::checkRemoveObject(const Record& record) {
    if (!record) {
        return;
    }
    std::lock_guard lock(listMutex_);
    live_.remove(record);
    deleted_.remove(record);
    all_.remove(record);
    std::erase(placedDuringLoad_, record);
}

void BaseLogic::addToIdentityMapAndLists(const Record& record) {
    if (auto store = provider()) {
        store->setObject(record, record->primaryKey());
    }
    checkContainsObject(record);
}

void BaseLogic::removeFromIdentityMapAndLists(const Record& record) {
    if (auto store = provider()) {
        store->removeObjectForKey(record->primaryKey());
    }
    checkRemoveObject(record);
}

BaseLogic::Record BaseLogic::getObject(const std::string& primaryKey) {
    auto store = provider();
    return store ? store->getObject(primaryKey) : nullptr;
}

BaseLogic::Record BaseLogic::getObjectWithStatement(const Statement&) {
    return nullptr;
}

bool BaseLogic::addObject(const Record& record) {
    if (!record) {
        return false;
    }
    addToIdentityMapAndLists(record);
    return true;
}

bool BaseLogic::editObject(const Record& record) {
    return record != nullptr;
}

bool BaseLogic::deleteObject(const Record& record) {
    if (!record) {
        return false;
    }
    removeFromIdentityMapAndLists(record);
    return true;
}

void BaseLogic::reloadObject(const Record& record) {
    checkContainsObject(record);
}

void BaseLogic::onMainQueue(std::function<void()> work) {
    if (platform::Queue::isMainThread())
        work();
    else
        platform::Queue::main().async(std::move(work));
}

bool BaseLogic::checkForUse(const Record&) {
    return false;
}

int BaseLogic::reportsCount() {
    return 0;
}

bool BaseLogic::performInTransaction(const std::function<bool()>& work) {
    auto store = provider();
    return store && store->performInSavepoint(work);
}

BaseLogic::Records BaseLogic::removeDublicateObjectFromArray(const Records& records) {
    Records unique;
    std::unordered_set<const BaseObject*> seen;
    for (const Record& record : records) {
        if (seen.insert(record.get()).second) {
            unique.push_back(record);
        }
    }
    return unique;
}

} // namespace ledrix
