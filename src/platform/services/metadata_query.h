// Metadata queries over the cloud container: the items whose path matches a pattern (and whose
// content-change date lies after, or at or before, a date), gathered once and then kept up to
// date as any device adds, changes or removes files.
//
//   auto query = platform::MetadataQuery::make(platform::CloudContainer::defaultContainer());
//   query->setPredicate(platform::MetadataPredicate::pathLike("*/Ledrix/.A1B2/*.data")
//                           .contentChangedAfter(now.addingTimeInterval(-3542400)));
//   center.addObserver(owner, platform::MetadataQuery::kDidFinishGatheringNotification,
//                      query.get(), [](const platform::Notification&) { parse(); });
//   query->startQuery();
//   ...
//   query->disableUpdates();
//   for (std::size_t i = 0; i < query->resultCount(); ++i) use(query->resultAtIndex(i));
//   query->enableUpdates();
//
// Design notes:
//  1. Notices go out on the main queue, object the query: kDidStartGatheringNotification when
//     started, kDidFinishGatheringNotification once the first results are in, then
//     kDidUpdateNotification (userInfo: a MetadataQuery::Update) whenever the results changed.
//  2. The folder is walked on a serial queue of the query's own, at the start and every
//     CloudContainer::kScanInterval seconds of the program's clock, and at once when the
//     container reports that items finished downloading.
//  3. The walk never follows a symbolic link and never reports one, nor anything inside the
//     container's private folder; so a link placed in the container that points outside it is
//     neither listed nor opened.
//  4. While updates are disabled the results stay as they are (the owner walks them by index);
//     the changes found meanwhile are reported once updates are enabled again.
//  5. A container that becomes unavailable stops the query; its owner starts it again once the
//     container is back (kCloudContainerAvailabilityDidChangeNotification).
//
// Results may be read from any thread.
#pragma once

#include "platform/foundation/date.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CloudContainer;
class Queue;
class Timer;

// A pattern over the item's whole path, where "*" stands for any run of characters ("/"
// included) and "?" for one character, as the platform's "like" does; with an optional test of
// the content-change date.
struct MetadataPredicate {
    enum class DateTest { None, After, AtOrBefore };

    std::string pathPattern = "*";
    DateTest dateTest = DateTest::None;
    Date date;

    static MetadataPredicate pathLike(std::string pattern);
    MetadataPredicate contentChangedAfter(Date when) const;
    MetadataPredicate contentChangedAtOrBefore(Date when) const;

    bool matches(std::string_view path, Date contentChangeDate) const;
};

// Whether `text` matches `pattern` with "*" and "?" as above.
bool pathMatchesPattern(std::string_view text, std::string_view pattern);

struct MetadataItem {
    std::string url;         // the item's path, as the query's URL attribute
    std::string path;        // the same path
    std::string displayName; // the file's name with its extension
    Date contentChangeDate;
    std::uint64_t size = 0;
    // Which file it is, as the walk's look at it found it: its inode, and its times of last
    // change of contents and of its inode (nanoseconds since 1970). A file replaced or written
    // since is another item even where its dates look the same.
    std::uint64_t inode = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t statusChangedNanoseconds = 0;
    bool isDownloaded = true;
    bool isDownloading = false;

    bool operator==(const MetadataItem&) const = default;
};

class MetadataQuery : public std::enable_shared_from_this<MetadataQuery> {
public:
    static constexpr const char* kDidStartGatheringNotification = "MetadataQueryDidStartGathering";
    static constexpr const char* kDidFinishGatheringNotification =
        "MetadataQueryDidFinishGathering";
    static constexpr const char* kDidUpdateNotification = "MetadataQueryDidUpdate";

    struct Update {
        std::vector<MetadataItem> added;
        std::vector<MetadataItem> changed;
        std::vector<MetadataItem> removed;
    };

    static std::shared_ptr<MetadataQuery> make(std::shared_ptr<CloudContainer> container);
    ~MetadataQuery();
    MetadataQuery(const MetadataQuery&) = delete;
    MetadataQuery& operator=(const MetadataQuery&) = delete;

    void setPredicate(MetadataPredicate predicate);
    MetadataPredicate predicate() const;

    // False when the query runs already or the container is not available.
    bool startQuery();
    void stopQuery();
    bool isStarted() const;
    bool isGathering() const;
    bool isStopped() const;

    void disableUpdates();
    void enableUpdates();

    std::size_t resultCount() const;
    // An empty item past the end.
    MetadataItem resultAtIndex(std::size_t index) const;
    std::vector<MetadataItem> results() const;
    // The results as they stand, sorted by path, without copying them: a later walk replaces
    // the query's list and leaves this one as it is.
    std::shared_ptr<const std::vector<MetadataItem>> resultsSnapshot() const;

    // Internal: made through make().
    explicit MetadataQuery(std::shared_ptr<CloudContainer> container);

private:
    enum class State { Idle, Gathering, Running, Stopped };

    void requestWalk();
    void walk(unsigned long long generation);
    void deliver(unsigned long long generation, std::map<std::string, MetadataItem> found);
    void post(const char* name, std::optional<Update> update);

    const std::shared_ptr<CloudContainer> container_;
    std::shared_ptr<Queue> walkQueue_;

    mutable std::mutex mutex_;
    MetadataPredicate predicate_;
    State state_ = State::Idle;
    // Counts the starts and stops, so that a walk begun before a stop reports nothing.
    unsigned long long generation_ = 0;
    bool updatesEnabled_ = true;
    bool walkPending_ = false;
    // Sorted by path; shared with the owners of snapshots, replaced (never changed) by a walk.
    std::shared_ptr<const std::vector<MetadataItem>> results_;
    // What the last walk found, reported once updates are enabled again.
    std::shared_ptr<const std::vector<MetadataItem>> heldBack_;
    std::shared_ptr<Timer> timer_;
    unsigned long long itemsObserver_ = 0;
};

} // namespace platform
