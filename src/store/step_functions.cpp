#include "store/step_functions.h"

#include "store/base_provider.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace ledrix {

namespace {

// The (connection, function) pairs registered; SQLite destroys a function's data as its
// connection closes, which forgets the pair.
using StepFunctionKey = std::pair<sqlite3*, std::string>;

std::mutex stepFunctionsMutex;
std::set<StepFunctionKey>& registeredStepFunctions() {
    static std::set<StepFunctionKey> registered;
    return registered;
}

void forgetStepFunction(void* data) {
    auto* key = static_cast<StepFunctionKey*>(data);
    {
        std::lock_guard lock(stepFunctionsMutex);
        registeredStepFunctions().erase(*key);
    }
    delete key;
}

} // namespace

bool hasStepFunction(BaseProvider& store, const StepFunction& function) {
    auto writing = store.lockForWriting();
    sqlite3* database = store.database();
    if (database == nullptr)
        return false;
    StepFunctionKey key{database, function.name};
    {
        std::lock_guard lock(stepFunctionsMutex);
        if (registeredStepFunctions().count(key) != 0)
            return true;
    }
    // A failed registration destroys the data at once (forgetting a pair not yet known).
    auto* data = new StepFunctionKey(key);
    if (sqlite3_create_function_v2(database, function.name, function.argumentCount,
                                   SQLITE_UTF8 | SQLITE_DIRECTONLY, data, function.function,
                                   function.step, function.final, forgetStepFunction) != SQLITE_OK)
        return false;
    std::lock_guard lock(stepFunctionsMutex);
    registeredStepFunctions().insert(std::move(key));
    return true;
}

} // namespace ledrix
