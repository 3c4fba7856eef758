// ConnectionHold: the connection's own lock held while a statement's row is read. SQLite takes
// that lock for every column read; taken again by the thread that holds it already, it costs far
// less. Hold it only around column reads: release it around anything that may run a statement
// (the store's lock is always taken before the connection's, never after).
//
//   while (store->sqlite3Step(statement) == SQLITE_ROW) {
//       ConnectionHold hold(statement);
//       double sum = sqliteColumnDouble(statement, 1);   // ... the row's columns
//       hold.release();                                   // before a lookup that may query
//   }
#pragma once

#include "store/statement.h"

#include <sqlite3.h>

namespace ledrix {

class ConnectionHold {
public:
    explicit ConnectionHold(const Statement& statement) {
        if (statement)
            if (sqlite3* connection = sqlite3_db_handle(statement.handle()))
                mutex_ = sqlite3_db_mutex(connection);
        reacquire();
    }
    ~ConnectionHold() { release(); }
    ConnectionHold(const ConnectionHold&) = delete;
    ConnectionHold& operator=(const ConnectionHold&) = delete;

    void release() {
        if (mutex_ && held_)
            sqlite3_mutex_leave(mutex_);
        held_ = false;
    }
    void reacquire() {
        if (mutex_ && !held_)
            sqlite3_mutex_enter(mutex_);
        held_ = mutex_ != nullptr;
    }

private:
    // None when the connection is not serialised (no lock to hold).
    sqlite3_mutex* mutex_ = nullptr;
    bool held_ = false;
};

} // namespace ledrix
