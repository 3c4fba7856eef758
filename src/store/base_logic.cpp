/*
 * Tells observers about changes and keeps the records of a table in memory. Notices reach
 * observers on the main queue; inside a NoticeBatch on another thread, repeats are folded and sent
 * when the outermost batch ends. Reading the live or deleted list loads the table first, and
 * placeLocked sorts each record into the lists. A RecordList is an ordered vector with two hash
 * indexes, by key and by address, which must change together with it. observerMutex_ guards the
 * observers and listMutex_ the lists; the table is read and observers are called with neither held
 * by this code.
 */
#include "store/base_logic.h"

#include "store/base_provider.h"

#include "platform/foundation/queue.h"

#include <algorithm>
#include <stdexcept>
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
    // With two nested batches the inner end takes depth from 2 to 1 and sends nothing.
    if (--heldNotices.depth > 0 || heldNotices.notices.empty()) {
        return;
    }
    heldNotices.keys.clear();
    // One block runs the notices in the order they were first held.
    platform::Queue::main().async([notices = std::move(heldNotices.notices)] {
        for (const auto& notice : notices) {
            notice();
        }
    });
    // A moved-from vector has no promised content, so it is emptied for the thread's next batch.
    heldNotices.notices.clear();
}

// Returns false when the caller must deliver the notice itself.
bool NoticeBatch::hold(const void* owner, Kind kind, std::function<void()> notice) {
    if (heldNotices.depth == 0 || platform::Queue::isMainThread()) {
        return false;
    }
    const std::pair<const void*, Kind> key{owner, kind};
    // Three perform calls of one logic in a batch leave one notice, the first. That notice owns
    // its logic, so the address in the key cannot pass to another object meanwhile.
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
    // A detached logic reports no provider even while the provider lives. The acquire pairs with
    // the release in detachProvider.
    if (providerDetached_.load(std::memory_order_acquire))
        return nullptr;
    return provider_.lock();
}

void BaseLogic::detachProvider() {
    providerDetached_.store(true, std::memory_order_release);
}

// Observers ---------------------------------------------------------------------------------

void BaseLogic::addObserver(Observer observer) {
    std::lock_guard lock(observerMutex_);
    // Off after removeAllTarget: a late observer is dropped silently.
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
        // Swapped out under the lock and called outside it, so clearLogic may use this logic's
        // observer methods without blocking on the mutex.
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
    // Turned off before the observers run, so one that turns it on again is not overruled. A
    // detached logic turns it off too.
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
    // Keeps the logic alive until the main queue has run the notice; shared_from_this throws if no
    // shared_ptr owns the logic.
    auto notice = [self = shared_from_this()] { self->performAction(); };
    // hold gets a copy, so the notice is still whole if it is refused.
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
    // Has its own kind: a batch that saw both perform and litePerform of this logic delivers both.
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
        // A load that comes back here on its own thread must return, or it would recurse without
        // end; it sees the lists as they are so far.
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
        // Without this the thread would count as loading for ever, and its later calls would
        // return before reading the table.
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
        // Sizes the indexes once instead of rebuilding them at each doubling.
        live_.reserve(records.size());
        all_.reserve(records.size());
        for (const Record& record : records) {
            placeLocked(record);
        }
    }
    // Placed after the table's rows, so a record noted during the read replaces the copy read
    // under the same key.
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
    // Does not load: before a load it gives only what has been placed so far.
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

static_assert(sizeof(std::size_t) == 8, "the indexes take their slot from a 64-bit hash");

std::size_t BaseLogic::RecordList::identityHash(const BaseObject* record) {
    // The address's bits spread over the whole word (its low bits are alike for every record).
    auto hash = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record));
    hash ^= hash >> 33;
    // An odd factor and the shifts around it can be undone, so two addresses never share a full
    // hash.
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash);
}

std::size_t BaseLogic::RecordList::home(std::size_t hash) const {
    // Takes the top slotBits_ bits: 16 slots mean 4 bits and a shift by 60. With no slots the
    // shift would be 64, which is undefined, so callers check for an empty index first.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ULL) >>
                                    (64 - slotBits_));
}

void BaseLogic::RecordList::makeRoomFor(std::size_t count) {
    // Keeps the indexes at most half full, so a probe always meets a free slot. Eight records fit
    // 16 slots; nine need 18, so the size goes to 32.
    if (count * 2 <= byKey_.size())
        return;
    std::size_t slotCount = 16;
    while (slotCount < count * 2)
        slotCount *= 2;
    rebuildIndexes(slotCount);
}

void BaseLogic::RecordList::rebuildIndexes(std::size_t slotCount) {
    // slotCount must be a power of two, because the probes wrap with a mask.
    slotBits_ = 0;
    while ((std::size_t{1} << slotBits_) < slotCount)
        ++slotBits_;
    byKey_.assign(slotCount, Slot{});
    byIdentity_.assign(slotCount, Slot{});
    for (std::size_t index = 0; index < records_.size(); ++index) {
        // Holes get no slot. Key hashes come from hashes_, as they were at placing, since a
        // record's key may have changed.
        if (records_[index]) {
            const auto position = static_cast<std::uint32_t>(index);
            insertSlot(byKey_, hashes_[index], position);
            insertSlot(byIdentity_, identityHash(records_[index].get()), position);
        }
    }
}

void BaseLogic::RecordList::insertSlot(std::vector<Slot>& slots, std::size_t hash,
                                       std::uint32_t position) {
    const std::size_t mask = slots.size() - 1;
    std::size_t index = home(hash);
    // With 16 slots the probe goes on from slot 15 to slot 0.
    while (slots[index].position != kFree)
        index = (index + 1) & mask;
    slots[index] = Slot{position, static_cast<std::uint32_t>(hash >> 32)};
}

std::size_t BaseLogic::RecordList::slotOf(const std::vector<Slot>& slots, std::size_t hash,
                                          std::uint32_t position) const {
    const std::size_t mask = slots.size() - 1;
    std::size_t index = home(hash);
    // Does not stop at a free slot: the position must be indexed under this hash, or the loop
    // never ends.
    while (slots[index].position != position)
        index = (index + 1) & mask;
    return index;
}

void BaseLogic::RecordList::freeSlot(std::vector<Slot>& slots, std::size_t index) {
    // Linear probing without markers of freed slots: a slot further along the run that may sit
    // nearer its home moves into the freed one, so that every search still meets its record
    // before a free slot.
    const bool byKey = &slots == &byKey_;
    const std::size_t mask = slots.size() - 1;
    std::size_t freed = index;
    for (std::size_t next = (freed + 1) & mask; slots[next].position != kFree;
         next = (next + 1) & mask) {
        const std::uint32_t position = slots[next].position;
        const std::size_t wanted = home(byKey ? hashes_[position]
                                              : identityHash(records_[position].get()));
        // The slot stays when its home lies cyclically after the freed slot, up to itself.
        const bool stays = freed <= next ? (freed < wanted && wanted <= next)
                                         : (freed < wanted || wanted <= next);
        // With 16 slots, freed 3 and next 5, home 4 stays and home 2 moves. Across the end, freed
        // 14 and next 1, homes 15 and 0 stay and home 14 moves.
        if (stays)
            continue;
        slots[freed] = slots[next];
        freed = next;
    }
    slots[freed] = Slot{};
}

std::optional<std::size_t> BaseLogic::RecordList::find(const std::string& key,
                                                       std::size_t hash) const {
    if (byKey_.empty())
        return std::nullopt;
    const std::size_t mask = byKey_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t index = home(hash); byKey_[index].position != kFree;
         index = (index + 1) & mask) {
        const Slot& slot = byKey_[index];
        // The cheap tests come first; the record's key is read only when tag and full hash match.
        // A record whose key changed after placing is no longer found under the old one.
        if (slot.tag == tag && hashes_[slot.position] == hash &&
            records_[slot.position]->primaryKey() == key)
            return slot.position;
    }
    return std::nullopt;
}

void BaseLogic::RecordList::addIfNeed(const Record& record, std::size_t hash) {
    if (auto index = find(record->primaryKey(), hash)) {
        // A newer record of the same key takes the older one's place.
        if (records_[*index] != record) {
            const auto position = static_cast<std::uint32_t>(*index);
            // Done while records_ still holds the old record, whose address leads to its slot. The
            // key slot stays, as key and position are the same.
            freeSlot(byIdentity_, slotOf(byIdentity_, identityHash(records_[*index].get()),
                                         position));
            records_[*index] = record;
            insertSlot(byIdentity_, identityHash(record.get()), position);
        }
        return;
    }
    // kFree marks a free slot, so no position may reach it.
    if (records_.size() >= kFree)
        throw std::length_error("a record list holds at most 2^32 - 1 places");
    // Must come before the slots are inserted: a rebuild indexes only what records_ holds, and the
    // new record is not there yet.
    makeRoomFor(listed() + 1);
    const auto position = static_cast<std::uint32_t>(records_.size());
    insertSlot(byKey_, hash, position);
    insertSlot(byIdentity_, identityHash(record.get()), position);
    records_.push_back(record);
    hashes_.push_back(hash);
}

void BaseLogic::RecordList::remove(const Record& record) {
    if (byIdentity_.empty())
        return;
    // The first place of the record (it is listed twice only when its key changed after it was
    // placed, and placed again).
    const std::size_t hash = identityHash(record.get());
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = byIdentity_.size() - 1;
    std::optional<std::uint32_t> earliest;
    // Matches the object, not its key, and searches the whole run, since the first match need not
    // have the lowest position.
    for (std::size_t index = home(hash); byIdentity_[index].position != kFree;
         index = (index + 1) & mask) {
        const Slot& slot = byIdentity_[index];
        if (slot.tag == tag && records_[slot.position] == record &&
            (!earliest || slot.position < *earliest))
            earliest = slot.position;
    }
    if (earliest)
        eraseAt(*earliest);
}

void BaseLogic::RecordList::eraseAt(std::size_t index) {
    const auto position = static_cast<std::uint32_t>(index);
    // Both slots go before the record, whose address the second search needs.
    freeSlot(byKey_, slotOf(byKey_, hashes_[index], position));
    freeSlot(byIdentity_, slotOf(byIdentity_, identityHash(records_[index].get()), position));
    records_[index].reset();
    ++holes_;
    // A hole spares moving all later records on each removal. 101 holes in 200 places are closed
    // here, 100 are not.
    if (holes_ > 64 && holes_ * 2 > records_.size()) {
        closeHoles();
    }
}

void BaseLogic::RecordList::closeHoles() {
    if (holes_ == 0) {
        return;
    }
    // Only the records after the first hole move; each one's slots learn its new position. A
    // position is never searched for after a record took it (records move to lower positions,
    // taken in rising order), so each search finds the moving record's own slot.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < records_.size(); ++index) {
        if (records_[index]) {
            // For a, hole, b, hole, c: b moves from 2 to 1, c from 4 to 2, and three places
            // remain.
            if (kept != index) {
                const auto from = static_cast<std::uint32_t>(index);
                const auto to = static_cast<std::uint32_t>(kept);
                byKey_[slotOf(byKey_, hashes_[index], from)].position = to;
                byIdentity_[slotOf(byIdentity_, identityHash(records_[index].get()), from)]
                    .position = to;
                records_[kept] = std::move(records_[index]);
                hashes_[kept] = hashes_[index];
            }
            ++kept;
        }
    }
    records_.resize(kept);
    hashes_.resize(kept);
    holes_ = 0;
}

const BaseLogic::Records& BaseLogic::RecordList::records() {
    // Callers must see no null places. The reference shows later changes, so the logic copies the
    // list under its lock.
    closeHoles();
    return records_;
}

void BaseLogic::RecordList::clear() {
    records_.clear();
    hashes_.clear();
    holes_ = 0;
    // Swapping frees the memory and leaves the indexes empty, which find and remove test before
    // they call home.
    std::vector<Slot>().swap(byKey_);
    std::vector<Slot>().swap(byIdentity_);
    slotBits_ = 0;
}

void BaseLogic::RecordList::reserve(std::size_t count) {
    records_.reserve(records_.size() + count);
    hashes_.reserve(hashes_.size() + count);
    makeRoomFor(listed() + count);
}

// Needs listMutex_ held. A record that is no BaseGuideObject has no deleted state and counts as
// live.
void BaseLogic::placeLocked(const Record& record) {
    const std::size_t hash = RecordList::keyHash(record->primaryKey());
    all_.addIfNeed(record, hash);
    auto* guide = dynamic_cast<BaseGuideObject*>(record.get());
    if (guide != nullptr && guide->isDeleted()) {
        live_.remove(record);
        deleted_.addIfNeed(record, hash);
    } else {
        live_.addIfNeed(record, hash);
        deleted_.remove(record);
    }
}

void BaseLogic::checkContainsObject(const Record& record) {
    if (!record) {
        return;
    }
    // Mirroring lists are not loaded for this: when neither loaded nor being read, they leave the
    // record to the next load. Other lists are loaded first and then take it.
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
        // Stops checkContainsObject from loading the table just to place one record. The lock ends
        // with this block because checkContainsObject takes it again.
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
        // Puts the record among the live ones without asking its isDeleted; all_ is left alone.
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
    // Otherwise the end of a running load would place the removed record again.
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

// True says only that the record was not null, not that a provider took it.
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

// On the main thread the work is done on return; elsewhere it runs later, so what it captures must
// outlive the call.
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
    // Without a provider the work is not run and the result is false.
    return store && store->performInSavepoint(work);
}

BaseLogic::Records BaseLogic::removeDublicateObjectFromArray(const Records& records) {
    Records unique;
    std::unordered_set<const BaseObject*> seen;
    for (const Record& record : records) {
        // Compares addresses: a, b, a gives a, b, while two objects with the same key both stay.
        if (seen.insert(record.get()).second) {
            unique.push_back(record);
        }
    }
    return unique;
}

} // namespace ledrix
