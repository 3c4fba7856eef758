// Dispatch queues: where a piece of work runs.
//
// - Queue::main() runs its items one at a time on the main thread, through the main run loop.
// - Queue::global(priority) is the shared worker pool: its items run concurrently, the higher
//   priorities first when workers are scarce.
// - Queue::makeSerial(label) is a light first-in-first-out list that runs one item at a time on
//   the shared pool (no thread of its own, so many tables may each have one). Pending items keep
//   the queue alive: an owner may drop its queue and the items already given still run, in order.
//
//   auto loadQueue = platform::Queue::makeSerial("com.example.load");
//   loadQueue->async([this] {
//       auto rows = loadRows();
//       platform::Queue::main().async([rows] { show(rows); });
//   });
//
// concurrentPerform(count, job) runs job(0) … job(count − 1) side by side on the shared pool and
// returns once all have ended. The calling thread runs indexes too, so the call finishes even when
// every worker is busy (on a test host whose queues are driven by hand, it runs them all itself).
// Jobs must not wait for the thread that called it (a sync onto the main queue from a call on the
// main thread would wait forever).
//
//   std::vector<Picture> pictures(lines.size());
//   platform::Queue::concurrentPerform(lines.size(), [&](std::size_t i) {
//       pictures[i] = drawPicture(lines[i]);
//   });
//
// A JobGroup starts jobs on the shared pool at once and lets the caller go on with other work;
// wait() returns once every job has ended. The waiting thread runs the jobs no worker has started
// yet, so the wait ends even when every worker is busy. Jobs may give their group more jobs.
//
//   platform::JobGroup pictures;
//   for (auto& line : lines)
//       pictures.async([&line] { line.picture = drawPicture(line); });
//   drawBackground(context); // meanwhile, on the calling thread
//   pictures.wait();
//
// waitUntil(ready) returns as soon as something the jobs make is done, so that the caller can use
// each result as it comes; asyncFirst() puts the jobs a waiter needs next ahead of the others.
//
// after() counts its delay on platform::Clock, so under the virtual clock of tests it fires only
// when the test advances time; no worker ever waits on virtual time.
#pragma once

#include "platform/foundation/clock.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Queue : public std::enable_shared_from_this<Queue> {
public:
    enum class Priority { Background = 0, Low = 1, Default = 2, High = 3 };
    enum class Kind { Main, Global, Serial };
    using Work = std::function<void()>;

    static Queue& main();
    static Queue& global(Priority priority = Priority::Default);
    static std::shared_ptr<Queue> makeSerial(std::string label,
                                             Priority priority = Priority::Default);

    // How many items of the global and serial queues may run at the same time.
    static unsigned workerCount();

    // Runs job(i) for every i below `count` on the pool and on the calling thread; returns when
    // every job has ended. The first exception a job throws is thrown again once all have ended.
    static void concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& job,
                                  Priority priority = Priority::Default);

    // True on the thread of the main run loop.
    static bool isMainThread();
    // How many items were given to the main queue since the program started (async, sync from
    // another thread and after), for measures of the traffic a piece of work sends the screens.
    static std::uint64_t mainQueuePostCount();
    // The queue whose item the calling thread is running, or nullptr (a thread of its own).
    static Queue* current();

    void async(Work work);
    // Runs `work` on this queue and waits for it. On the main thread, sync onto the main queue
    // runs the work at once (the caller is already where the work belongs). Sync onto the serial
    // queue one is running on would wait forever: it is reported and the work runs at once.
    void sync(Work work);
    // Queues `work` once `delay` seconds of platform::Clock have passed.
    void after(TimeInterval delay, Work work);

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }
    Priority priority() const { return priority_; }
    bool isCurrent() const { return current() == this; }

    // Internal: made through the factories above.
    Queue(Kind kind, Priority priority, std::string label);

private:
    void runItem(const Work& work);
    void drainOneSerialItem();

    Kind kind_;
    Priority priority_;
    std::string label_;
    // Serial queues only.
    std::mutex mutex_;
    std::deque<Work> pending_;
    bool draining_ = false;
};

class JobGroup {
public:
    explicit JobGroup(Queue::Priority priority = Queue::Priority::Default);
    // Waits for the jobs; an exception that wait() did not hand back is dropped.
    ~JobGroup();
    JobGroup(const JobGroup&) = delete;
    JobGroup& operator=(const JobGroup&) = delete;

    // Queues `job` for the pool; from any thread, a job of the group among them.
    void async(std::function<void()> job);
    // Queues the jobs in their order, at once: cheaper than one at a time once workers take them.
    void async(std::vector<std::function<void()>> jobs);
    // Queues the jobs in their order ahead of every job still waiting: the next stage of work
    // that someone waits for.
    void asyncFirst(std::vector<std::function<void()>> jobs);
    // Runs the jobs not started yet on the calling thread, then returns when every job given so
    // far (and every job they give) has ended. The first exception a job threw is thrown again,
    // once.
    void wait();
    // Returns once `ready()` holds, or once every job given so far has ended without it (a job
    // that was to make it hold failed); returns what ready() then says. Meanwhile the calling
    // thread runs waiting jobs, from the front. ready() is asked with the group's lock held, each
    // time a job ends: it must be quick and must not use the group. Errors are kept for wait().
    //
    //   std::vector<std::atomic<bool>> drawn(lines.size());
    //   ... each job sets drawn[i] once line i's picture is done ...
    //   for (std::size_t i = 0; i < lines.size(); ++i) {
    //       pictures.waitUntil([&] { return drawn[i].load(); });
    //       paint(context, lines[i]); // in their order, each as soon as it is ready
    //   }
    bool waitUntil(const std::function<bool()>& ready);

private:
    void queue(std::vector<std::function<void()>> jobs, bool first);

    struct State;
    std::shared_ptr<State> state_;
    Queue::Priority priority_;
};

} // namespace platform
