/*
 * Runs cancellable blocks on the main queue or on a serial queue of its own. Adding an operation
 * lists it and dispatches runOperation, which runs or skips the block, marks it finished, unlists
 * it and wakes waiters. The mutex guards the list and is not held while a block runs, so a block
 * may add or cancel operations.
 */
#include "platform/foundation/operation_queue.h"

#include <algorithm>

namespace platform {

OperationQueue::OperationQueue(std::string name, Queue* mainQueue)
    : name_(std::move(name)), target_(mainQueue),
      serial_(mainQueue ? nullptr : Queue::makeSerial("operations." + name_)) {}

std::shared_ptr<OperationQueue> OperationQueue::make(std::string name) {
    return std::make_shared<OperationQueue>(std::move(name), nullptr);
}

OperationQueue& OperationQueue::mainQueue() {
    static OperationQueue* queue = new OperationQueue("main", &Queue::main());
    return *queue;
}

std::shared_ptr<Operation> OperationQueue::addOperation(Operation::Block block) {
    auto operation = std::make_shared<Operation>(std::move(block));
    {
        // Listed before dispatch, so the erase in runOperation finds it however soon it runs.
        std::lock_guard lock(mutex_);
        operations_.push_back(operation);
    }
    if (target_) {
        target_->async([this, operation] { runOperation(operation); });
    } else {
        // Holding self keeps the queue alive until the operation has run; the main queue is never
        // destroyed, so a plain this is enough there.
        serial_->async([self = shared_from_this(), operation] { self->runOperation(operation); });
    }
    return operation;
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation([block = std::move(block)](Operation&) { block(); });
}

void OperationQueue::runOperation(const std::shared_ptr<Operation>& operation) {
    if (!operation->isCancelled())
        operation->block_(*operation);
    // Frees what the block captured before isFinished() can report true.
    operation->block_ = nullptr;
    operation->finished_.store(true, std::memory_order_release);
    {
        std::lock_guard lock(mutex_);
        std::erase(operations_, operation);
    }
    finished_.notify_all();
}

void OperationQueue::cancelAllOperations() {
    std::lock_guard lock(mutex_);
    for (auto& operation : operations_)
        operation->cancel();
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return operations_.size();
}

bool OperationQueue::isCurrent() const {
    return serial_ ? serial_->isCurrent() : target_ && target_->isCurrent();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(mutex_);
    // Waits for an empty list, so operations added meanwhile prolong the wait.
    finished_.wait(lock, [this] { return operations_.empty(); });
}

} // namespace platform
