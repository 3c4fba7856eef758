// The notification centre: named notices from one part of the program to whoever listens, such
// as "changeLanguage" after the user picks a language or "UpdateSettings" after a setting changed.
//
// A notice carries a name, optionally the object it is about (compared by identity) and any
// extra value. Observers listen to a name (or every name, with an empty one) and optionally to
// one object only.
//
// - addObserver(owner, ...) registers a callback for an owner held weakly; it runs on the posting
//   thread, is dropped once the owner is gone, and removeObserver(owner) removes all of an owner.
// - addObserverForName(...) registers a block and returns a token for removeObserver(token). With
//   a queue (OperationQueue::mainQueue()) the block runs there: at once when posted on that
//   queue's thread, otherwise queued to it.
//
//   auto token = center.addObserverForName("changeLanguage", nullptr,
//                                          &platform::OperationQueue::mainQueue(),
//                                          [this](const platform::Notification&) { relocalize();
//                                          });
//   center.postNotificationName("changeLanguage");
//   center.removeObserver(token);
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class OperationQueue;

struct Notification {
    std::string name;
    const void* object = nullptr;
    std::any userInfo;
};

class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;
    using ObserverToken = unsigned long long;

    static NotificationCenter& defaultCenter();

    template <class Owner>
    void addObserver(const std::shared_ptr<Owner>& owner,
                     void (Owner::*action)(const Notification&), const std::string& name,
                     const void* object = nullptr) {
        std::weak_ptr<Owner> weakOwner = owner;
        addEntry(owner.get(), std::weak_ptr<const void>(owner), name, object, nullptr,
                 [weakOwner, action](const Notification& notification) {
                     if (auto strongOwner = weakOwner.lock())
                         ((*strongOwner).*action)(notification);
                 });
    }
    // The same with a callback; the owner is only the key for removeObserver(owner) and is held
    // weakly: the callback stops once it is gone.
    template <class Owner>
    void addObserver(const std::shared_ptr<Owner>& owner, const std::string& name,
                     const void* object, Block block) {
        addEntry(owner.get(), std::weak_ptr<const void>(owner), name, object, nullptr,
                 std::move(block));
    }

    ObserverToken addObserverForName(const std::string& name, const void* object,
                                     OperationQueue* queue, Block block);

    void removeObserver(ObserverToken token);
    // Every registration of `owner`, or only those for `name`; an object that goes away calls
    // this from its destructor.
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);

    // Drops every observer; between tests, so that no test hears another's leftovers.
    void resetForTesting();

    void postNotification(const Notification& notification);
    void postNotificationName(const std::string& name, const void* object = nullptr,
                              std::any userInfo = {});

    NotificationCenter() = default;

private:
    struct Entry;

    void addEntry(const void* owner, std::weak_ptr<const void> ownerLife, const std::string& name,
                  const void* object, OperationQueue* queue, Block block);
    void removeWhere(const std::function<bool(const Entry&)>& matches);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    ObserverToken nextToken_ = 1;
};

} // namespace platform
