// Changes as another device sends them, for the benchmarks of what the program receives.
//
//   auto change = bench::payeeChange(platform::newUuidString(), "Payee 1", now - 3600);
#pragma once

#include "store/payee.h"
#include "store/sync.h"

#include "platform/foundation/date.h"

#include <memory>
#include <string>

namespace bench {

// A new payee named `name`, its change dated `seconds` (since 1970).
inline std::shared_ptr<ledrix::Sync> payeeChange(const std::string& key, const std::string& name,
                                                 double seconds) {
    auto payee = std::make_shared<ledrix::Payee>();
    payee->setPrimaryKey(key);
    payee->setName(name);
    auto change = std::make_shared<ledrix::Sync>();
    change->itemId = key;
    change->tableName = "payee";
    change->action = ledrix::SyncAction::Added;
    change->systemDate = platform::Date(seconds);
    change->versionDatabase = 54;
    change->object = payee;
    return change;
}

} // namespace bench
