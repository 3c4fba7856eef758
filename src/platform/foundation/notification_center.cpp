// Design notes:
//  1. A post copies the matching entries under the lock and calls them outside it, so an
//     observer may post, add or remove observers from its callback.
//  2. An entry removed while a post is under way is not called afterwards: each entry has an
//     `active` flag that removal clears before the post reaches it.
#include "platform/foundation/notification_center.h"

#include "platform/foundation/operation_queue.h"
#include "platform/foundation/queue.h"

#include <algorithm>
#include <atomic>

namespace platform {

// Shared between the list, a post under way and queued operations, so removal from the list does
// not destroy an entry that one of them still holds.
struct NotificationCenter::Entry {
    ObserverToken token = 0;
    // Used only as an address to compare, never dereferenced. It stays null for token
    // registrations.
    const void* owner = nullptr;
    std::weak_ptr<const void> ownerLife;
    // Tells an owner that has died from an entry that never had one, since an empty weak_ptr also
    // reports expired.
    bool hasOwnerLife = false;
    std::string name;
    const void* object = nullptr;
    OperationQueue* queue = nullptr;
    Block block;
    // Atomic because posts and queued operations read it without holding mutex_ while removeWhere
    // may be clearing it.
    std::atomic<bool> active{true};

    // An empty name and a null object act as wildcards. An entry bound to an object does not match
    // a notice posted without one.
    bool matches(const Notification& notification) const {
        return (name.empty() || name == notification.name) &&
               (!object || object == notification.object);
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter; // used until the last thread ends
    return *center;
}

void NotificationCenter::addEntry(const void* owner, std::weak_ptr<const void> ownerLife,
                                  const std::string& name, const void* object,
                                  OperationQueue* queue, Block block) {
    auto entry = std::make_shared<Entry>();
    entry->owner = owner;
    entry->ownerLife = std::move(ownerLife);
    entry->hasOwnerLife = true;
    entry->name = name;
    entry->object = object;
    entry->queue = queue;
    entry->block = std::move(block);
    // The entry is filled before locking; only the token and the insertion need the mutex, which
    // keeps tokens unique and the list in token order.
    std::lock_guard lock(mutex_);
    entry->token = nextToken_++;
    entries_.push_back(std::move(entry));
}

NotificationCenter::ObserverToken NotificationCenter::addObserverForName(const std::string& name,
                                                                         const void* object,
                                                                         OperationQueue* queue,
                                                                         Block block) {
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->object = object;
    entry->queue = queue;
    entry->block = std::move(block);
    std::lock_guard lock(mutex_);
    entry->token = nextToken_++;
    entries_.push_back(entry);
    return entry->token;
}

void NotificationCenter::removeWhere(const std::function<bool(const Entry&)>& matches) {
    // Locals are destroyed in reverse order, so being declared before the lock makes this vector
    // die after it. A block's captures may call removeObserver from a destructor, which would
    // otherwise deadlock on mutex_.
    std::vector<std::shared_ptr<Entry>> removed; // blocks are released after the lock
    std::lock_guard lock(mutex_);
    // The stable form keeps the remaining observers in registration order, which is also the order
    // a post calls them in.
    auto kept = std::stable_partition(entries_.begin(), entries_.end(),
                                      [&](const auto& entry) { return !matches(*entry); });
    for (auto it = kept; it != entries_.end(); ++it) {
        (*it)->active = false;
        removed.push_back(std::move(*it));
    }
    entries_.erase(kept, entries_.end());
}

void NotificationCenter::removeObserver(ObserverToken token) {
    removeWhere([token](const Entry& entry) { return entry.token == token; });
}

void NotificationCenter::removeObserver(const void* owner) {
    // A null owner would otherwise match every token registration.
    if (!owner)
        return;
    removeWhere([owner](const Entry& entry) { return entry.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    if (!owner)
        return;
    // Names are compared exactly, so an owner's registration for all names (an empty one) survives
    // removal of a specific name.
    removeWhere(
        [owner, &name](const Entry& entry) { return entry.owner == owner && entry.name == name; });
}

void NotificationCenter::resetForTesting() {
    removeWhere([](const Entry&) { return true; });
}

void NotificationCenter::postNotificationName(const std::string& name, const void* object,
                                              std::any userInfo) {
    postNotification(Notification{name, object, std::move(userInfo)});
}

void NotificationCenter::postNotification(const Notification& notification) {
    std::vector<std::shared_ptr<Entry>> matching;
    bool ownersGone = false;
    {
        std::lock_guard lock(mutex_);
        for (auto& entry : entries_) {
            if (entry->hasOwnerLife && entry->ownerLife.expired()) {
                ownersGone = true;
                continue;
            }
            if (entry->matches(notification))
                matching.push_back(entry);
        }
    }
    // Done after the scan because removeWhere locks mutex_ itself and changes the list being
    // walked.
    if (ownersGone)
        removeWhere(
            [](const Entry& entry) { return entry.hasOwnerLife && entry.ownerLife.expired(); });

    for (auto& entry : matching) {
        // An earlier callback in this loop, or another thread, may have removed the entry since it
        // was collected.
        if (!entry->active)
            continue;
        // Only the main queue has the shortcut of running at once on its own thread; a block for
        // another queue is queued wherever the post comes from.
        if (!entry->queue ||
            (entry->queue == &OperationQueue::mainQueue() && Queue::isMainThread())) {
            entry->block(notification);
            continue;
        }
        // The notice is captured by copy, since the caller's reference may be gone when the
        // operation runs. The flag is tested again inside to cover removal while it waited.
        entry->queue->addOperationWithBlock([entry, notification] {
            if (entry->active)
                entry->block(notification);
        });
    }
}

} // namespace platform
