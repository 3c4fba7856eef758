// The three operation queues of the account logic, each running one operation at a time: the
// recount queue (account_recount_queue.cpp), "StatusQueue" and "DirectConnectQueue"
// (account_status.cpp, account_direct_connect.cpp). Private to those files.
#pragma once

#include "logic/accounts/balance_logic.h"

#include "platform/foundation/operation_queue.h"

#include <atomic>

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

    ~Queues() {
        getSumQueue->cancelAllOperations();
        statusQueue->cancelAllOperations();
        directConnectQueue->cancelAllOperations();
    }
};

} // namespace ledrix
