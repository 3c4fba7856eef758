// ListInstaller: loads a list on a serial load queue and installs it whole on the main queue,
// so data sources only ever read lists that the main thread owns.
//
//   installer_ = std::make_unique<ListInstaller<Records>>(table->q_loadTransactionData());
//   installer_->requestLoad(
//       [logic] { return logic->arrayObject(); },                  // on the load queue
//       [weakSelf](Records rows) { if (auto self = weakSelf.lock()) self->install(rows); });
//
// Design notes:
//  1. A load runs on the given serial queue; its result reaches `install` through the main
//     queue, whole, never assigned from the load queue.
//  2. Requests merge: while a load is queued and not started, a new request replaces it, so at
//     most one load waits behind the running one and a burst of change notices costs one load.
//  3. Installs happen in the order their loads ran. After the installer is destroyed (on the
//     main thread) no install of it runs.
#pragma once

#include "platform/foundation/queue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ledrix {

template <class List> class ListInstaller {
public:
    using Load = std::function<List()>;
    using Install = std::function<void(List)>;

    explicit ListInstaller(std::shared_ptr<platform::Queue> queue)
        : queue_(std::move(queue)), state_(std::make_shared<State>()) {}
    ~ListInstaller() {
        std::lock_guard lock(state_->mutex);
        state_->alive = false;
        state_->waiting.reset();
    }
    ListInstaller(const ListInstaller&) = delete;
    ListInstaller& operator=(const ListInstaller&) = delete;

    void requestLoad(Load load, Install install) {
        std::lock_guard lock(state_->mutex);
        state_->waiting = Job{std::move(load), std::move(install)};
        ++state_->requests;
        if (state_->queued)
            return;
        state_->queued = true;
        std::shared_ptr<State> state = state_;
        queue_->async([state] { run(state); });
    }

    // How many loads ran, and how many requests were made (for tests and diagnostics).
    int loadsRun() const {
        std::lock_guard lock(state_->mutex);
        return state_->loads;
    }
    int requestsMade() const {
        std::lock_guard lock(state_->mutex);
        return state_->requests;
    }

    const std::shared_ptr<platform::Queue>& queue() const { return queue_; }

private:
    struct Job {
        Load load;
        Install install;
    };
    struct State {
        mutable std::mutex mutex;
        std::optional<Job> waiting;
        bool queued = false;
        bool alive = true;
        int loads = 0;
        int requests = 0;
    };

    static void run(const std::shared_ptr<State>& state) {
        std::optional<Job> job;
        {
            std::lock_guard lock(state->mutex);
            job = std::move(state->waiting);
            state->waiting.reset();
            state->queued = false;
            if (!job || !state->alive)
                return;
            ++state->loads;
        }
        auto list = std::make_shared<List>(job->load());
        platform::Queue::main().async([state, list, install = std::move(job->install)] {
            {
                std::lock_guard lock(state->mutex);
                if (!state->alive)
                    return;
            }
            install(std::move(*list));
        });
    }

    std::shared_ptr<platform::Queue> queue_;
    std::shared_ptr<State> state_;
};

} // namespace ledrix
