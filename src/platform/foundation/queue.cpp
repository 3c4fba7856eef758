// The worker pool behind the global and serial queues, and the queues themselves.
//
// Design notes:
//  1. One pool of threads serves every global and serial queue; a serial queue hands the pool one
//     "drain one item" job at a time, so its items never overlap and run in the order given.
//  2. A drain job holds the serial queue strongly, which is what keeps a dropped queue alive
//     until its list is empty.
//  3. Every item counts as outstanding work from async() until its pool job has run and been
//     released (RunLoop::workBegan / workEnded); a serial drain job runs exactly one item, so
//     runUntilIdle() knows when the workers are done.
#include "platform/foundation/queue.h"

#include "platform/foundation/programming_error.h"
#include "platform/foundation/run_loop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

const std::thread::id mainThreadId = std::this_thread::get_id();
thread_local Queue* currentQueue = nullptr;

// Threads are started on first use and live as long as the process; jobs blocked in a
// synchronous call onto another queue each hold a thread, so the pool is not tiny.
class WorkerPool {
public:
    static WorkerPool& shared() {
        static WorkerPool* pool = new WorkerPool; // never destroyed: workers may outlive main()
        return *pool;
    }

    static unsigned threadCount() { return std::max(8u, std::thread::hardware_concurrency()); }

    void submit(Queue::Priority priority, std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            startThreadsIfNeeded();
            jobs_[static_cast<int>(priority)].push_back(std::move(job));
        }
        available_.notify_one();
    }

private:
    void startThreadsIfNeeded() {
        if (!threads_.empty())
            return;
        for (unsigned i = 0; i < threadCount(); ++i)
            threads_.emplace_back([this] { work(); }).detach();
    }

    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                available_.wait(lock, [this] { return hasJob(); });
                for (int p = static_cast<int>(jobs_.size()) - 1; p >= 0; --p) {
                    if (!jobs_[p].empty()) {
                        job = std::move(jobs_[p].front());
                        jobs_[p].pop_front();
                        break;
                    }
                }
            }
            job();
            // Whatever the job captured (a serial queue, its item's objects) is released before
            // the item counts as finished, so runUntilIdle() returns with it gone.
            job = nullptr;
            RunLoop::main().workEnded();
        }
    }

    bool hasJob() const {
        return std::any_of(jobs_.begin(), jobs_.end(), [](auto& list) { return !list.empty(); });
    }

    std::mutex mutex_;
    std::condition_variable available_;
    std::array<std::deque<std::function<void()>>, 4> jobs_;
    std::vector<std::thread> threads_;
};

// Items given to the main queue, for Queue::mainQueuePostCount.
std::atomic<std::uint64_t> mainQueuePosts{0};

} // namespace

Queue::Queue(Kind kind, Priority priority, std::string label)
    : kind_(kind), priority_(priority), label_(std::move(label)) {}

Queue& Queue::main() {
    static Queue* queue = new Queue(Kind::Main, Priority::High, "com.apple.main-thread");
    return *queue;
}

Queue& Queue::global(Priority priority) {
    static std::array<Queue*, 4> queues = {
        new Queue(Kind::Global, Priority::Background, "global.background"),
        new Queue(Kind::Global, Priority::Low, "global.low"),
        new Queue(Kind::Global, Priority::Default, "global.default"),
        new Queue(Kind::Global, Priority::High, "global.high"),
    };
    return *queues[static_cast<int>(priority)];
}

std::shared_ptr<Queue> Queue::makeSerial(std::string label, Priority priority) {
    return std::make_shared<Queue>(Kind::Serial, priority, std::move(label));
}

unsigned Queue::workerCount() {
    return WorkerPool::threadCount();
}

void Queue::concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& job,
                              Priority priority) {
    if (count == 0)
        return;
    if (count == 1) {
        job(0);
        return;
    }
    // Indexes are claimed one at a time by whoever comes first: the caller and up to count − 1
    // helpers on the pool. A helper that starts after every index is claimed ends at once without
    // touching the job, which may be gone by then; the state it shares lives as long as it does.
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::size_t count = 0;
        const std::function<void(std::size_t)>* job = nullptr;
        std::mutex mutex;
        std::condition_variable allEnded;
        std::size_t ended = 0;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->job = &job;
    auto runClaimed = [](Shared& s) {
        std::size_t ran = 0;
        std::exception_ptr error;
        for (std::size_t i = s.next.fetch_add(1); i < s.count; i = s.next.fetch_add(1), ++ran) {
            try {
                (*s.job)(i);
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        if (ran == 0)
            return;
        std::lock_guard lock(s.mutex);
        if (error && !s.error)
            s.error = error;
        s.ended += ran;
        if (s.ended == s.count)
            s.allEnded.notify_all();
    };
    const std::size_t helpers = std::min<std::size_t>(count - 1, workerCount());
    for (std::size_t h = 0; h < helpers; ++h)
        global(priority).async([shared, runClaimed] { runClaimed(*shared); });
    runClaimed(*shared);
    std::unique_lock lock(shared->mutex);
    shared->allEnded.wait(lock, [&] { return shared->ended == shared->count; });
    if (shared->error)
        std::rethrow_exception(shared->error);
}

// The jobs wait in a list that the pool's helpers and the waiting thread take from. A helper ends
// once the list is empty; the state lives as long as the last helper, which may start after the
// group is gone and then finds nothing to do.
struct JobGroup::State {
    std::mutex mutex;
    std::condition_variable changed; // a job was queued or one ended
    std::deque<std::function<void()>> waiting;
    std::size_t unfinished = 0; // queued or running
    unsigned helpers = 0;       // helpers given to the pool that have not ended
    unsigned watchers = 0;      // threads in waitUntil, woken whenever a job ends
    std::exception_ptr error;

    // Runs the next waiting job, if any; false when none waited. Called with `lock` held and
    // returns with it held.
    bool runNext(std::unique_lock<std::mutex>& lock) {
        if (waiting.empty())
            return false;
        std::function<void()> job = std::move(waiting.front());
        waiting.pop_front();
        lock.unlock();
        std::exception_ptr failed;
        try {
            job();
        } catch (...) {
            failed = std::current_exception();
        }
        job = nullptr;
        lock.lock();
        if (failed && !error)
            error = failed;
        if (--unfinished == 0 || !waiting.empty() || watchers > 0)
            changed.notify_all();
        return true;
    }
};

JobGroup::JobGroup(Queue::Priority priority)
    : state_(std::make_shared<State>()), priority_(priority) {}

JobGroup::~JobGroup() {
    try {
        wait();
    } catch (...) {
    }
}

void JobGroup::async(std::function<void()> job) {
    std::vector<std::function<void()>> jobs;
    jobs.push_back(std::move(job));
    async(std::move(jobs));
}

void JobGroup::async(std::vector<std::function<void()>> jobs) {
    queue(std::move(jobs), false);
}

void JobGroup::asyncFirst(std::vector<std::function<void()>> jobs) {
    queue(std::move(jobs), true);
}

void JobGroup::queue(std::vector<std::function<void()>> jobs, bool first) {
    if (jobs.empty())
        return;
    unsigned newHelpers = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (first)
            state_->waiting.insert(state_->waiting.begin(), std::make_move_iterator(jobs.begin()),
                                   std::make_move_iterator(jobs.end()));
        else
            for (auto& job : jobs)
                state_->waiting.push_back(std::move(job));
        state_->unfinished += jobs.size();
        // A helper a job, as many as the pool has workers.
        if (state_->helpers < Queue::workerCount())
            newHelpers = static_cast<unsigned>(
                std::min<std::size_t>(Queue::workerCount() - state_->helpers, jobs.size()));
        state_->helpers += newHelpers;
    }
    state_->changed.notify_all();
    for (unsigned h = 0; h < newHelpers; ++h)
        Queue::global(priority_).async([state = state_] {
            std::unique_lock lock(state->mutex);
            while (state->runNext(lock)) {
            }
            --state->helpers;
        });
}

void JobGroup::wait() {
    std::unique_lock lock(state_->mutex);
    for (;;) {
        if (state_->runNext(lock))
            continue;
        if (state_->unfinished == 0)
            break;
        // Jobs still running may queue more: take those too.
        state_->changed.wait(lock,
                             [&] { return state_->unfinished == 0 || !state_->waiting.empty(); });
    }
    if (std::exception_ptr error = std::exchange(state_->error, nullptr))
        std::rethrow_exception(error);
}

bool JobGroup::waitUntil(const std::function<bool()>& ready) {
    std::unique_lock lock(state_->mutex);
    ++state_->watchers;
    while (!ready()) {
        if (state_->runNext(lock))
            continue;
        if (state_->unfinished == 0)
            break;
        state_->changed.wait(lock);
    }
    --state_->watchers;
    return ready();
}

bool Queue::isMainThread() {
    return std::this_thread::get_id() == mainThreadId;
}

Queue* Queue::current() {
    if (currentQueue)
        return currentQueue;
    return isMainThread() ? &main() : nullptr;
}

void Queue::runItem(const Work& work) {
    Queue* previous = currentQueue;
    currentQueue = this;
    work();
    currentQueue = previous;
}

std::uint64_t Queue::mainQueuePostCount() {
    return mainQueuePosts.load(std::memory_order_relaxed);
}

void Queue::async(Work work) {
    RunLoop& loop = RunLoop::main();
    switch (kind_) {
    case Kind::Main:
        mainQueuePosts.fetch_add(1, std::memory_order_relaxed);
        loop.enqueueMain(std::move(work));
        return;
    case Kind::Global:
        loop.workBegan();
        WorkerPool::shared().submit(priority_, [this, work = std::move(work)] { runItem(work); });
        return;
    case Kind::Serial: {
        loop.workBegan();
        bool startDrain = false;
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(work));
            startDrain = !draining_;
            draining_ = true;
        }
        if (startDrain) {
            WorkerPool::shared().submit(
                priority_, [self = shared_from_this()] { self->drainOneSerialItem(); });
        }
        return;
    }
    }
}

void Queue::drainOneSerialItem() {
    Work work;
    {
        std::lock_guard lock(mutex_);
        work = std::move(pending_.front());
        pending_.pop_front();
    }
    runItem(work);
    work = nullptr;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        more = !pending_.empty();
        draining_ = more;
    }
    // Requeue rather than loop, so a long serial list does not starve the other queues.
    if (more) {
        WorkerPool::shared().submit(priority_,
                                    [self = shared_from_this()] { self->drainOneSerialItem(); });
    }
}

void Queue::sync(Work work) {
    if (kind_ == Kind::Main && isMainThread()) {
        runItem(work);
        return;
    }
    if (kind_ == Kind::Global) {
        // Concurrent queue: nothing to wait for but the work itself.
        runItem(work);
        return;
    }
    if (isCurrent()) {
        reportProgrammingError("sync onto queue '" + label_ +
                               "' from its own item would wait forever");
        runItem(work);
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    async([&work, &done] {
        work();
        done.set_value();
    });
    finished.wait();
}

void Queue::after(TimeInterval delay, Work work) {
    // A serial queue stays alive until its delayed work is queued; main and global queues are
    // never destroyed.
    std::shared_ptr<Queue> keepAlive = kind_ == Kind::Serial ? shared_from_this() : nullptr;
    RunLoop::main().scheduleAfter(
        delay, [this, keepAlive, work = std::move(work)]() mutable { async(std::move(work)); });
}

} // namespace platform
