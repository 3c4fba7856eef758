// Operation queues: a named queue of cancellable operations, at most one running at a time.
// A logic object uses one for work where only the latest request matters (a search, a sum):
// it cancels what is still queued or running and adds the new operation, and the running one
// checks isCancelled() to stop early and deliver nothing.
//
//   auto searches = platform::OperationQueue::make("StatusQueue");
//   searches->cancelAllOperations();
//   searches->addOperation([text](platform::Operation& operation) {
//       auto found = search(text, [&] { return operation.isCancelled(); });
//       if (!operation.isCancelled())
//           platform::Queue::main().async([found] { show(found); });
//   });
//
// OperationQueue::mainQueue() runs its operations on the main queue. Other operation queues run
// on the shared worker pool and, like serial queues, live until their operations have run.
#pragma once

#include "platform/foundation/queue.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Operation {
public:
    using Block = std::function<void(Operation&)>;
    explicit Operation(Block block) : block_(std::move(block)) {}

    // A cancelled operation that has not started never runs; a running one sees isCancelled().
    void cancel() { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    bool isFinished() const { return finished_.load(std::memory_order_acquire); }

private:
    friend class OperationQueue;
    Block block_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
};

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    static std::shared_ptr<OperationQueue> make(std::string name = {});
    static OperationQueue& mainQueue();

    std::shared_ptr<Operation> addOperation(Operation::Block block);
    void addOperationWithBlock(std::function<void()> block);
    void cancelAllOperations();
    // Operations added and not yet finished (cancelled ones count until the queue reaches them).
    std::size_t operationCount() const;
    // Blocks until every operation added so far has finished. Not on the queue's own thread.
    void waitUntilAllOperationsAreFinished();
    // Whether the calling thread is running one of this queue's operations.
    bool isCurrent() const;

    const std::string& name() const { return name_; }

    // Internal: made through make() and mainQueue().
    OperationQueue(std::string name, Queue* mainQueue);

private:
    void runOperation(const std::shared_ptr<Operation>& operation);

    std::string name_;
    Queue* target_;                 // the main queue, or nullptr for our own serial queue
    std::shared_ptr<Queue> serial_; // one running operation at a time
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<std::shared_ptr<Operation>> operations_;
};

} // namespace platform
