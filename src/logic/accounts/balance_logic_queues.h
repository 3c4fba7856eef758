// The three operation queues of the account logic, each running one operation at a time: the
// recount queue (account_recount_queue.cpp), "StatusQueue" and "DirectConnectQueue"
// (account_status.cpp, account_direct_connect.cpp). Private to those files.
#pragma once

#include "logic/accounts/balance_logic.h"

#include "platform/foundation/operation_queue.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ledrix {

struct BalanceLogic::Queues {
    std::shared_ptr<platform::OperationQueue> getSumQueue = platform::OperationQueue::make();
    std::shared_ptr<platform::OperationQueue> statusQueue =
        platform::OperationQueue::make("StatusQueue");
    std::shared_ptr<platform::OperationQueue> directConnectQueue =
        platform::OperationQueue::make("DirectConnectQueue");
    // Recounts and downloads queued and not yet finished (finished ones drop out before their
    // report is queued on the main queue).
    std::atomic<int> pendingRecounts{0};
    std::atomic<int> pendingDownloads{0};
    // The batch recount (account_recount_queue.cpp), under `batchMutex`: the accounts queued and
    // not yet counted, and the sums counted in a batch whose recount has not stored them yet.
    std::mutex batchMutex;
    std::unordered_map<std::string, std::shared_ptr<Balance>> waiting;
    std::unordered_map<std::string, CountedSums> counted;

    ~Queues() {
        getSumQueue->cancelAllOperations();
        statusQueue->cancelAllOperations();
        directConnectQueue->cancelAllOperations();
    }
};

} // namespace ledrix
