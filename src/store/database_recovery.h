// Recovery of a database file after a crash. A process killed (or a machine that lost power) in
// the middle of a write leaves the file with a hot journal beside it: the pages the write had
// changed, to be put back before anyone reads the file. SQLite puts them back on the first read
// through a connection that may write; a read-only connection cannot, and answers as if the file
// were damaged. Every reader that must see the file as it really is (the integrity test, the
// repair, the backup's snapshot, the open of a profile) therefore lets SQLite recover it first.
//
//   recoverInterruptedWrite(path);          // rolls a hot journal back, if there is one
//   if (!DatabaseRepair::testIntegritye(path)) ...
#pragma once

#include <string>

namespace ledrix {

// Opens the file read-write (never creating it, never following a link) and reads it once, so
// that SQLite rolls a hot journal back. True when the file could be read; false when it is
// missing, is no database, or the journal could not be rolled back (the journal is then left
// exactly as it was).
bool recoverInterruptedWrite(const std::string& path);

// True when a rollback journal lies beside the file (a hot one, or one that could not be
// rolled back).
bool hasRollbackJournal(const std::string& path);

} // namespace ledrix
