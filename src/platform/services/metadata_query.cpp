/*
 * Keeps a list of the container's matching files, sorted by path, and announces its changes on the
 * main queue. startQuery, a timer tick or a container notice calls requestWalk, which queues walk
 * on the serial queue; walk gathers the items and hands them to deliver, which installs the list
 * or holds it back and has post send the notice. mutex_ guards the changing fields and is not held
 * during disk reads. Starts and stops raise generation_, and a walk carrying an older number is
 * dropped. The query must be owned by a shared_ptr, since its callbacks reach it through weak
 * pointers.
 */
#include "platform/services/metadata_query.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/services/cloud_container.h"
#include "platform/services/file_coordinator.h"

#include <dirent.h>
#include <sys/stat.h>

#include <functional>
#include <utility>

namespace platform {

namespace {

// Walks `folder` depth first without following links; calls `found` for each regular file.
void walkContainerFolder(const std::string& folder, bool isRoot,
                         const std::function<void(const std::string&, const struct stat&)>& found) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return;
    // Names are collected and the directory closed before descending, so the walk holds one
    // directory open at a time however deep the tree is.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (isRoot && name == CloudContainer::kPrivateFolderName)
            continue;
        // A write in progress (here or on another machine) is not an item yet.
        if (isPartialFileName(name))
            continue;
        names.push_back(std::move(name));
    }
    ::closedir(directory);
    for (const auto& name : names) {
        const std::string path = appendingPathComponent(folder, name);
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            continue; // removed meanwhile
        if (S_ISDIR(status.st_mode))
            walkContainerFolder(path, false, found);
        else if (S_ISREG(status.st_mode))
            found(path, status);
        // Links, sockets and devices are never listed.
    }
}

using MetadataResultList = std::vector<MetadataItem>;

// Both lists are sorted by path.
MetadataQuery::Update queryResultDifference(const MetadataResultList& before,
                                            const MetadataResultList& after) {
    // Merges the two lists in one pass, which is why both must be sorted. With before {a, b} and
    // after {b, c}, a is the smaller path and counts as removed, b is compared field by field and
    // reported in its new form if it differs, and c is added.
    MetadataQuery::Update update;
    auto old = before.begin();
    auto now = after.begin();
    while (old != before.end() || now != after.end()) {
        if (now == after.end() || (old != before.end() && old->path < now->path)) {
            update.removed.push_back(*old++);
        } else if (old == before.end() || now->path < old->path) {
            update.added.push_back(*now++);
        } else {
            if (!(*old == *now))
                update.changed.push_back(*now);
            ++old;
            ++now;
        }
    }
    return update;
}

const std::shared_ptr<const MetadataResultList>& emptyMetadataResults() {
    // Gives results_ a list to point to from the start, so readers need no null check.
    static const auto empty = std::make_shared<const MetadataResultList>();
    return empty;
}

} // namespace

bool pathMatchesPattern(std::string_view text, std::string_view pattern) {
    std::size_t t = 0, p = 0;
    std::size_t starPattern = std::string_view::npos, starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starText = t;
        } else if (starPattern != std::string_view::npos) {
            // Tries again from the last star with its run one character longer. "*ab" on "abcab"
            // first fits at 0 but leaves text over; the start then moves through 1 and 2, and at 3
            // the rest fits. Earlier stars need no retry, as the last one can take up the
            // difference.
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Stars left over may stand for nothing, so "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

MetadataPredicate MetadataPredicate::pathLike(std::string pattern) {
    MetadataPredicate predicate;
    predicate.pathPattern = std::move(pattern);
    return predicate;
}

// Works on a copy, so one pattern can serve several predicates. There is one date test: a second
// call replaces the first.
MetadataPredicate MetadataPredicate::contentChangedAfter(Date when) const {
    MetadataPredicate predicate = *this;
    predicate.dateTest = DateTest::After;
    predicate.date = when;
    return predicate;
}

MetadataPredicate MetadataPredicate::contentChangedAtOrBefore(Date when) const {
    MetadataPredicate predicate = *this;
    predicate.dateTest = DateTest::AtOrBefore;
    predicate.date = when;
    return predicate;
}

bool MetadataPredicate::matches(std::string_view path, Date contentChangeDate) const {
    if (!pathMatchesPattern(path, pathPattern))
        return false;
    // A date equal to the limit passes AtOrBefore and fails After, so the two leave no gap or
    // overlap.
    switch (dateTest) {
    case DateTest::None:
        return true;
    case DateTest::After:
        return contentChangeDate > date;
    case DateTest::AtOrBefore:
        return contentChangeDate <= date;
    }
    return false;
}

std::shared_ptr<MetadataQuery> MetadataQuery::make(std::shared_ptr<CloudContainer> container) {
    return std::make_shared<MetadataQuery>(std::move(container));
}

MetadataQuery::MetadataQuery(std::shared_ptr<CloudContainer> container)
    : container_(std::move(container)),
      walkQueue_(Queue::makeSerial("platform.cloud.metadata-query", Queue::Priority::Low)),
      results_(emptyMetadataResults()) {}

MetadataQuery::~MetadataQuery() {
    stopQuery();
}

// Takes effect with the next walk, which copies the predicate as it begins; no walk is requested
// here.
void MetadataQuery::setPredicate(MetadataPredicate predicate) {
    std::lock_guard lock(mutex_);
    predicate_ = std::move(predicate);
}

MetadataPredicate MetadataQuery::predicate() const {
    std::lock_guard lock(mutex_);
    return predicate_;
}

bool MetadataQuery::startQuery() {
    if (!container_->isAvailable())
        return false;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Gathering || state_ == State::Running)
            return false;
        state_ = State::Gathering;
        ++generation_;
        // A restart begins with an empty list and with updates enabled, even if they were disabled
        // before the stop.
        results_ = emptyMetadataResults();
        heldBack_.reset();
        updatesEnabled_ = true;
    }
    // Posted before the first walk is requested, so it is queued ahead of the finish notice.
    post(kDidStartGatheringNotification, std::nullopt);
    std::weak_ptr<MetadataQuery> weakSelf = weak_from_this();
    // Runs on the main thread, at once or later. The timer and the observer hold the query weakly,
    // so neither keeps it alive, and the timer ends itself once the query is gone.
    auto startScanning = [weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto timer =
            Timer::scheduledTimer(CloudContainer::kScanInterval, true, [weakSelf](Timer& timer) {
                if (auto query = weakSelf.lock())
                    query->requestWalk();
                else
                    timer.invalidate();
            });
        auto observer = NotificationCenter::defaultCenter().addObserverForName(
            kCloudContainerItemsDidChangeNotification, self->container_.get(), nullptr,
            [weakSelf](const Notification&) {
                if (auto query = weakSelf.lock())
                    query->requestWalk();
            });
        std::lock_guard lock(self->mutex_);
        // If this ran later, stopQuery may have come first and found no timer or observer to
        // remove, so they are dropped here.
        if (self->state_ == State::Stopped) {
            timer->invalidate();
            NotificationCenter::defaultCenter().removeObserver(observer);
            return;
        }
        self->timer_ = std::move(timer);
        self->itemsObserver_ = observer;
    };
    if (Queue::isMainThread())
        startScanning();
    else
        Queue::main().async(startScanning);
    requestWalk();
    return true;
}

void MetadataQuery::stopQuery() {
    std::shared_ptr<Timer> timer;
    unsigned long long observer = 0;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Idle || state_ == State::Stopped)
            return;
        state_ = State::Stopped;
        ++generation_;
        // Taken out under the lock but released after it, so no outside code runs while mutex_ is
        // held. The results stay readable after a stop.
        timer = std::move(timer_);
        observer = std::exchange(itemsObserver_, 0);
    }
    if (timer)
        timer->invalidate();
    if (observer)
        NotificationCenter::defaultCenter().removeObserver(observer);
}

bool MetadataQuery::isStarted() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Gathering || state_ == State::Running;
}

bool MetadataQuery::isGathering() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Gathering;
}

bool MetadataQuery::isStopped() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Stopped;
}

// A flag, not a count: one enableUpdates undoes several calls.
void MetadataQuery::disableUpdates() {
    std::lock_guard lock(mutex_);
    updatesEnabled_ = false;
}

void MetadataQuery::enableUpdates() {
    std::optional<Update> update;
    {
        std::lock_guard lock(mutex_);
        updatesEnabled_ = true;
        if (!heldBack_)
            return;
        // Compares with the list the owner has seen, so a file added and removed again in the
        // meantime causes no notice.
        Update difference = queryResultDifference(*results_, *heldBack_);
        results_ = std::move(heldBack_);
        if (!difference.added.empty() || !difference.changed.empty() || !difference.removed.empty())
            update = std::move(difference);
    }
    if (update)
        post(kDidUpdateNotification, std::move(update));
}

std::size_t MetadataQuery::resultCount() const {
    std::lock_guard lock(mutex_);
    return results_->size();
}

// Each call locks separately, so with updates enabled the list may be replaced between resultCount
// and this call.
MetadataItem MetadataQuery::resultAtIndex(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= results_->size())
        return {};
    return (*results_)[index];
}

std::vector<MetadataItem> MetadataQuery::results() const {
    std::lock_guard lock(mutex_);
    return *results_;
}

std::shared_ptr<const std::vector<MetadataItem>> MetadataQuery::resultsSnapshot() const {
    std::lock_guard lock(mutex_);
    return results_;
}

void MetadataQuery::requestWalk() {
    unsigned long long generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Requests made while a walk is still waiting are covered by that walk.
        if (walkPending_ || (state_ != State::Gathering && state_ != State::Running))
            return;
        walkPending_ = true;
        generation = generation_;
    }
    std::weak_ptr<MetadataQuery> weakSelf = weak_from_this();
    walkQueue_->async([weakSelf, generation] {
        if (auto self = weakSelf.lock())
            self->walk(generation);
    });
}

void MetadataQuery::walk(unsigned long long generation) {
    MetadataPredicate predicate;
    {
        std::lock_guard lock(mutex_);
        // Cleared when the walk begins, not when it ends: a change reported during the walk can
        // then queue another, since this one may already have passed that folder.
        walkPending_ = false;
        if (generation != generation_)
            return;
        // The copy gives the whole walk one predicate and lets the lock go before the disk is
        // read.
        predicate = predicate_;
    }
    auto root = container_->ubiquityContainerURL();
    if (!root) {
        // stopQuery locks mutex_ itself, so it must stay outside the locked block above.
        stopQuery();
        return;
    }
    std::map<std::string, MetadataItem> found;
    walkContainerFolder(*root, true, [&](const std::string& path, const struct stat& status) {
        const Date changed(double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9);
        if (!predicate.matches(path, changed))
            return;
        MetadataItem item;
        item.url = path;
        item.path = path;
        item.displayName = lastPathComponent(path);
        item.contentChangeDate = changed;
        item.size = std::uint64_t(status.st_size);
        item.inode = std::uint64_t(status.st_ino);
        // Kept beside the Date because a double holding present-day seconds since 1970 moves in
        // steps of about 240 nanoseconds, so two close writes could look equal. Here 5 s and 20 ns
        // give 5000000020.
        item.modifiedNanoseconds =
            std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
        item.statusChangedNanoseconds =
            std::int64_t(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
        item.isDownloaded = container_->isItemDownloaded(path);
        item.isDownloading = container_->isItemDownloading(path);
        found.emplace(path, std::move(item));
    });
    deliver(generation, std::move(found));
}

void MetadataQuery::deliver(unsigned long long generation,
                            std::map<std::string, MetadataItem> found) {
    // The map is in path order: its items move into the sorted list without a copy.
    auto list = std::make_shared<MetadataResultList>();
    list->reserve(found.size());
    for (auto& entry : found)
        list->push_back(std::move(entry.second));
    std::shared_ptr<const MetadataResultList> walked = std::move(list);
    const char* notice = nullptr;
    std::optional<Update> update;
    {
        std::lock_guard lock(mutex_);
        // Checked again because the query may have been stopped or restarted while the disk was
        // read.
        if (generation != generation_)
            return;
        // The first list is installed even while updates are disabled, and its notice carries no
        // Update.
        if (state_ == State::Gathering) {
            results_ = std::move(walked);
            state_ = State::Running;
            notice = kDidFinishGatheringNotification;
        } else if (!updatesEnabled_) {
            // Replaces a list held back earlier; enableUpdates needs only the latest to work out
            // the difference.
            heldBack_ = std::move(walked);
            return;
        } else {
            // Without a difference the old list stays in place, and snapshots go on sharing it.
            Update difference = queryResultDifference(*results_, *walked);
            if (difference.added.empty() && difference.changed.empty() &&
                difference.removed.empty())
                return;
            results_ = std::move(walked);
            notice = kDidUpdateNotification;
            update = std::move(difference);
        }
    }
    post(notice, std::move(update));
}

// `name` is captured as a pointer and must outlive the queued task, as the class's string
// constants do. userInfo stays empty unless there is an Update. A notice queued before a stop is
// still posted if the query exists by then.
void MetadataQuery::post(const char* name, std::optional<Update> update) {
    std::weak_ptr<MetadataQuery> weakSelf = weak_from_this();
    Queue::main().async([weakSelf, name, update = std::move(update)] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::any userInfo;
        if (update)
            userInfo = *update;
        NotificationCenter::defaultCenter().postNotificationName(name, self.get(),
                                                                 std::move(userInfo));
    });
}

} // namespace platform
