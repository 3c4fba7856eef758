// Disk space in the words a person reads: how a failed write that ran out of room is told, with
// the space the action needs where it is known.
//
//   if (isDiskFullError(errno))
//       storeHost()->showErrorAlert(diskFullMessage(neededBytes, freeBytes));
//
// A write that failed for any other cause keeps the cause as SQLite or the file system gave it;
// only the disk-full case gets its own words, since "no such savepoint" or "could not be
// imported" would hide it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ledrix {

// "12 KB", "3.4 MB", "1.2 GB" with the number in the locale's form.
std::string spaceText(std::uint64_t bytes);

// True for the file system's "no space left" and "quota exceeded" errors.
bool isDiskFullError(int errorNumber);
// True for SQLite's result codes that mean the disk is full (SQLITE_FULL, also as the extended
// I/O error of a short write).
bool isDiskFullSqliteCode(int resultCode);

// "The disk is full …", naming the space needed and the space left when known.
std::string diskFullMessage(std::optional<std::uint64_t> neededBytes = std::nullopt,
                            std::optional<std::uint64_t> freeBytes = std::nullopt);

} // namespace ledrix
