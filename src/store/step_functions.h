// Functions of our own that a read hands its rows to inside SQLite's step, so a row costs no step
// and no locked read per column. Each is registered once per connection (SQLITE_DIRECTONLY: no
// view, trigger or schema can call it) and finds the read it belongs to through the thread's
// current one, set for the read's lifetime by a StepReadScope:
//
//   thread_local MyRead* currentMyRead = nullptr;          // the function's own
//   if (hasStepFunction(store, {"ledrixMyRow", 3, makeMyRow, nullptr, nullptr})) {
//       MyRead read;
//       StepReadScope scope(currentMyRead, read);
//       ... step the statement that calls ledrixMyRow(...)
//   }
//
// The function must catch what it throws and report errors to SQLite; with no current read it
// reports an error (the function is called from outside its read).
#pragma once

#include <sqlite3.h>

namespace ledrix {

class BaseProvider;

struct StepFunction {
    const char* name;
    int argumentCount; // -1: any
    void (*function)(sqlite3_context*, int, sqlite3_value**);
    void (*step)(sqlite3_context*, int, sqlite3_value**);
    void (*final)(sqlite3_context*);
};

// Whether the store's open connection has the function (registered now if not yet).
bool hasStepFunction(BaseProvider& store, const StepFunction& function);

// Makes `read` the thread's current read of a step function until the scope ends (nests).
template <class Read> class StepReadScope {
public:
    StepReadScope(Read*& current, Read& read) : current_(current), previous_(current) {
        current_ = &read;
    }
    ~StepReadScope() { current_ = previous_; }
    StepReadScope(const StepReadScope&) = delete;
    StepReadScope& operator=(const StepReadScope&) = delete;

private:
    Read*& current_;
    Read* previous_;
};

} // namespace ledrix
