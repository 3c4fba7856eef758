// BaseLogic: the base of every logic class. Screens never touch SQL; they ask the store's one
// logic object for a model class (BaseProvider::getLogicForType). The base keeps three lists of
// the class's records (live, soft-deleted, all), loads them lazily through fillArrayFromDatabase,
// hands out one record object per key through the store's identity map, and tells its observers
// on the main queue when the records changed.
//
//   auto payees = provider->getLogicForType<Payee>();
//   payees->addTarget(screen, &PayeeListScreen::reloadData);   // held weakly
//   for (const auto& payee : payees->arrayObject()) ...
//
// Design notes (invariants):
//  1. Each list holds at most one record per primary key (addObjectIfNeed replaces a record with
//     the same key); a record is in at most one of the live and the soft-deleted list.
//  2. The lists are locked for reads as well as writes; readers get snapshots. No SQL runs while
//     a list lock is held, so a savepoint of another thread never waits on a list (and the other
//     way round).
//  3. Observers are held weakly and are only ever called on the main thread; a change made on
//     another thread reaches them later through the main queue.
//  4. A record the identity map hands out is changed only on the main queue, where screens read
//     it without a lock. A worker (the cloud merge, a reload) reads a row into a fresh object and
//     hands it to onMainQueue, whose work copies the row's values into the shared record.
#pragma once

#include "store/base_object.h"
#include "store/statement.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ledrix {

class BaseProvider;

// Holds back the notices that writes on the calling thread (not the main one) would post to the
// main queue one by one, and posts them as one item when the outermost batch on the thread ends:
// a writer of thousands of rows wakes the main thread and redraws the screens once, not per row.
// A notice is kept once per logic and kind, in the order first held; since observers read the
// lists when told, one notice tells them of every row the batch changed.
//
//   NoticeBatch notices;              // on a worker, around the whole batch
//   store->performInSavepoint(...);   // the after-commit notices are held here
//   // ~NoticeBatch: one main-queue item tells every held observer
class NoticeBatch {
public:
    NoticeBatch();
    ~NoticeBatch();
    NoticeBatch(const NoticeBatch&) = delete;
    NoticeBatch& operator=(const NoticeBatch&) = delete;

    // What a notice tells: a logic's observers (in full or lightly), or an account logic's
    // delegate.
    enum class Kind { perform, litePerform, delegate };
    // Keeps `notice` under (`owner`, `kind`) when a batch is open on the calling thread and that
    // thread is not the main one; false otherwise (the caller then posts it itself).
    static bool hold(const void* owner, Kind kind, std::function<void()> notice);
};

class BaseLogic : public std::enable_shared_from_this<BaseLogic> {
public:
    using Record = std::shared_ptr<BaseObject>;
    using Records = std::vector<Record>;

    explicit BaseLogic(std::weak_ptr<BaseProvider> provider);
    virtual ~BaseLogic();
    BaseLogic(const BaseLogic&) = delete;
    BaseLogic& operator=(const BaseLogic&) = delete;

    // Safe on any thread: the store detaches it when it goes while workers may still ask. Asked
    // many times in every save, so it takes no lock: the store it names is fixed when the logic is
    // made, and detaching only marks it gone.
    std::shared_ptr<BaseProvider> provider() const;
    // From now on provider() answers none (the store's end).
    void detachProvider();
    // Called by the store as it goes, before it detaches its logics: a logic with queues of its
    // own stops them and waits for what runs on them, so none of their work outlives the store.
    virtual void stopBackgroundWork() {}

    // The table whose changes are journalled for this logic; empty for a logic that is not
    // synchronised.
    virtual std::string syncTableName() const { return {}; }

    // Observers -------------------------------------------------------------------------------
    // Registers `action` of `target`; registering twice notifies twice. A target that has a
    // liteSelectorPerformLogic() gets that on a light notification, and one with clearLogic() is
    // told when the logic detaches.
    template <class T, class Owner>
    requires std::derived_from<T, Owner>
    void addTarget(const std::shared_ptr<T>& target, void (Owner::*action)()) {
        if (!target || !action) {
            return;
        }
        std::weak_ptr<T> weak = target;
        Observer observer;
        observer.identity = target.get();
        observer.alive = [weak] { return !weak.expired(); };
        observer.action = [weak, action] {
            if (auto strong = weak.lock()) {
                ((*strong).*action)();
            }
        };
        if constexpr (requires(T & t) { t.liteSelectorPerformLogic(); }) {
            observer.liteAction = [weak] {
                if (auto strong = weak.lock()) {
                    strong->liteSelectorPerformLogic();
                }
            };
        }
        if constexpr (requires(T & t) { t.clearLogic(); }) {
            observer.clearLogic = [weak] {
                if (auto strong = weak.lock()) {
                    strong->clearLogic();
                }
            };
        }
        addObserver(std::move(observer));
    }
    void removeTarget(const void* target);
    // Called once by the store right after it made this logic and cached it, so that a logic can
    // observe the other logic objects of its own store.
    virtual void logicDidLoad() {}
    // Tells every target that answers clearLogic, then drops every observer; afterwards the logic
    // accepts none.
    void removeAllTarget();
    std::size_t observerCount() const;

    // Notifies the observers: at once on the main thread, else later through the main queue.
    void perform();
    void litePerform();
    bool waitPerform() const;
    void setWaitPerform(bool wait);

    // Lists -----------------------------------------------------------------------------------
    Records arrayObject();
    Records arrayDeletedObject();
    Records arrayAllObject();
    // Drops the three lists; the next request loads again.
    virtual void clearArrays();
    void reloadArray() { clearArrays(); }

    // Places a record in the lists: a soft-deleted reference record in the soft-deleted list,
    // every other record in the live list (loading the lists first when needed).
    virtual void checkContainsObject(const Record& record);
    virtual void checkRemoveObject(const Record& record);
    // checkContainsObject when the lists are loaded (or mirror the table), else nothing: their
    // load will find the record. No SQL, for the main queue.
    void placeIfLoaded(const Record& record);
    // A reference record that is no longer soft-deleted: into the live list and out of the
    // soft-deleted one, for lists that exist already.
    void checkContainsIsDeletedObject(const Record& record);

    // Writes of a logic whose records are not synchronised. The base only keeps the identity map
    // and the lists (add: map, then lists; delete: out of both); such logics override these
    // with their INSERT, UPDATE and DELETE and answer false when the statement failed.
    virtual bool addObject(const Record& record);
    virtual bool editObject(const Record& record);
    virtual bool deleteObject(const Record& record);
    // Places the record in the lists again (logics of tables re-read its row first: into a fresh
    // object whose values reach the shared record through onMainQueue).
    virtual void reloadObject(const Record& record);
    // Runs `work` at once on the main thread, else later through the main queue (invariant 4).
    static void onMainQueue(std::function<void()> work);

    // The store's identity-map entry for the key; logics of tables read the row when absent.
    virtual Record getObject(const std::string& primaryKey);
    // A record made from the statement's current row; none in the base.
    virtual Record getObjectWithStatement(const Statement& statement);

    virtual bool checkForUse(const Record& record);

    // Runs a change of several statements in one savepoint of the store, between a begin and a
    // commit; `work` answers false to roll it back. False also when the logic has no store.
    bool performInTransaction(const std::function<bool()>& work);
    virtual int reportsCount();

    // A new list with each object once, in first-seen order; objects compared by identity.
    static Records removeDublicateObjectFromArray(const Records& records);

protected:
    // Reads the logic's table; every record read is placed in the lists by the base. A logic
    // whose lists do not mirror a table answers nothing.
    virtual Records fillArrayFromDatabase() { return {}; }
    // Identity map and lists for a record already written: the map first, then the lists.
    void addToIdentityMapAndLists(const Record& record);
    void removeFromIdentityMapAndLists(const Record& record);
    // True while this thread loads the lists (row readers then leave placing to the load).
    bool isLoadingOnThisThread() const;
    // True for a logic whose lists are exactly the rows of its table. Such a logic places a record
    // it committed or read only in lists already loaded (or being loaded): the next load reads
    // its row anyway, so reading one row never loads a whole large table.
    virtual bool listsMirrorTable() const { return false; }

private:
    struct Observer {
        const void* identity = nullptr;
        std::function<bool()> alive;
        std::function<void()> action;
        std::function<void()> liteAction;
        std::function<void()> clearLogic;
    };
    void addObserver(Observer observer);
    void performAction();
    void performLiteAction();
    std::vector<Observer> liveObservers();

    void ensureLoaded();
    void placeLocked(const Record& record);
    // A list with at most one record per primary key, indexed by key and by identity so that
    // loading a large table stays linear and placing or taking out one record costs no pass over
    // the list. Both indexes are open-addressed tables of positions in the list (no node per
    // record), and a key is hashed once per placing. A record taken out leaves a hole that is
    // closed when the list is next read (or when holes are half the list), so that taking many
    // out one by one costs no moving of the rest each time.
    class RecordList {
    public:
        // The hash a key is placed and found under.
        static std::size_t keyHash(const std::string& key) { return std::hash<std::string>{}(key); }
        // Appends the record; a different record with the same key is replaced in its place.
        // `hash` is keyHash of the record's key.
        void addIfNeed(const Record& record, std::size_t hash);
        void addIfNeed(const Record& record) { addIfNeed(record, keyHash(record->primaryKey())); }
        void remove(const Record& record);
        void clear();
        void reserve(std::size_t count);
        // The records in order, without holes.
        const Records& records();

    private:
        // A slot of an index: the position of a record in the list and 32 bits of the hash it
        // is filed under, so that most slots of other records are passed over without looking
        // at the records; a free slot has no position.
        struct Slot {
            std::uint32_t position = kFree;
            std::uint32_t tag = 0;
        };
        static constexpr std::uint32_t kFree = UINT32_MAX;
        static std::size_t identityHash(const BaseObject* record);

        std::size_t listed() const { return records_.size() - holes_; }
        std::size_t home(std::size_t hash) const;
        // Room in both indexes for `count` listed records at most half full.
        void makeRoomFor(std::size_t count);
        void rebuildIndexes(std::size_t slotCount);
        void insertSlot(std::vector<Slot>& slots, std::size_t hash, std::uint32_t position);
        // The slot of `position` in `slots`, whose record is filed under `hash`.
        std::size_t slotOf(const std::vector<Slot>& slots, std::size_t hash,
                           std::uint32_t position) const;
        // Frees a slot and moves the slots after it that belong nearer their home into it.
        void freeSlot(std::vector<Slot>& slots, std::size_t index);
        std::optional<std::size_t> find(const std::string& key, std::size_t hash) const;
        void eraseAt(std::size_t index);
        void closeHoles();
        // A hole is an empty record whose position has no slot in either index.
        Records records_;
        // Beside each record: the hash of the key it had when placed, under which the key index
        // files it (its key may change later; keys are compared on the records themselves).
        std::vector<std::size_t> hashes_;
        std::size_t holes_ = 0;
        // Key hash -> position; record identity -> position, so that a record is taken out at
        // once even when its key changed since it was placed, and one not listed is known so
        // without a search. Both have a power of two of slots (or none).
        std::vector<Slot> byKey_;
        std::vector<Slot> byIdentity_;
        int slotBits_ = 0;
    };

    // Never changed after construction, so every thread may lock it at once.
    const std::weak_ptr<BaseProvider> provider_;
    std::atomic<bool> providerDetached_{false};

    mutable std::mutex observerMutex_;
    std::vector<Observer> observers_;
    bool acceptsObservers_ = true;
    bool waitPerform_ = false;

    mutable std::recursive_mutex listMutex_;
    bool loaded_ = false;
    // Loads reading the table now, and the records placed meanwhile: a load may have read the
    // table before their rows were committed, so it places them when it ends.
    int loadsInProgress_ = 0;
    Records placedDuringLoad_;
    std::optional<std::thread::id> loadingThread_;
    RecordList live_, deleted_, all_;
};

} // namespace ledrix
