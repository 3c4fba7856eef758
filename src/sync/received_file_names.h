// The names a device-to-device exchange may give its files, and the one place a received name is
// checked before it becomes a path in the receive folder. A peer chooses the names, so only these
// forms are accepted:
//
//   payee_0.plist, transactions_12.plist           a table file: <table>_<i>.plist
//   transactions_3_0.plist                         a part of one: <table>_<i>_<j>.plist
//   Home 2026-12-14.back.0000000002                a backup part: <name>.back.<10 digits>
//
// <table> is one of the nine synchronised tables; <i> and <j> are plain decimal (no sign, no
// leading zero but "0") below 1,000,000. A backup name comes from a profile name, so blanks and
// non-ASCII letters pass, but no separator, NUL or control character, no leading dot, no "..",
// and at most 200 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

inline constexpr std::int32_t kMaximumPayloadFileIndex = 999'999;
inline constexpr std::size_t kMaximumBackupBaseNameBytes = 200;

struct TableFileName {
    std::string tableName;
    std::int32_t fileIndex = 0;
    std::optional<std::int32_t> partIndex; // set for a part of a table file
};

struct BackupPartName {
    std::string baseName; // the backup's own file name without ".back"
    std::int64_t partIndex = 0;
};

// "<table>_<i>.plist" or "<table>_<i>_<j>.plist".
std::string tableFileName(std::string_view tableName, std::int32_t fileIndex);
std::string tablePartFileName(std::string_view tableName, std::int32_t fileIndex,
                              std::int32_t partIndex);

std::optional<TableFileName> parseTableFileName(std::string_view name);
std::optional<BackupPartName> parseBackupPartName(std::string_view name);
// Whether a backup file name (without the ".back" extension) may be used as a received name.
bool isAcceptableBackupBaseName(std::string_view baseName);
// Whether a received file may be stored under this name.
bool isAcceptableReceivedFileName(std::string_view name);

} // namespace ledrix
