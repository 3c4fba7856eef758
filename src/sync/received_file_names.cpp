/*
 * Builds the file names of an exchange and parses received ones back into their parts, refusing
 * every name outside the two accepted forms. A name passes isAcceptableReceivedFileName when
 * either parser returns a value. Both parsers cut a fixed ending off first and then check what
 * remains: the table parser against the list of synchronised tables, the backup parser through
 * isAcceptableBackupBaseName.
 */
#include "sync/received_file_names.h"

#include "exchange/backup/backuper.h"
#include "store/sync_logic.h"

#include <algorithm>
#include <charconv>

namespace ledrix {
namespace {

constexpr std::string_view kPlistSuffix = ".plist";
constexpr std::size_t kBackupPartDigits = 10;

// Plain decimal below 1,000,000: digits only, no leading zero except "0" itself.
std::optional<std::int32_t> payloadIndexOf(std::string_view text) {
    // At most six digits keep the value within 999,999, so from_chars below cannot overflow.
    // Refusing "07" leaves one spelling for each index.
    if (text.empty() || text.size() > 6 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > kMaximumPayloadFileIndex)
        return std::nullopt;
    return value;
}

bool isSyncTableName(std::string_view name) {
    auto tables = SyncLogic::syncTableNameArray();
    return std::find(tables.begin(), tables.end(), name) != tables.end();
}

} // namespace

std::string tableFileName(std::string_view tableName, std::int32_t fileIndex) {
    return std::string(tableName) + "_" + std::to_string(fileIndex) + std::string(kPlistSuffix);
}

std::string tablePartFileName(std::string_view tableName, std::int32_t fileIndex,
                              std::int32_t partIndex) {
    return std::string(tableName) + "_" + std::to_string(fileIndex) + "_" +
           std::to_string(partIndex) + std::string(kPlistSuffix);
}

std::optional<TableFileName> parseTableFileName(std::string_view name) {
    if (name.size() <= kPlistSuffix.size() || !name.ends_with(kPlistSuffix))
        return std::nullopt;
    std::string_view stem = name.substr(0, name.size() - kPlistSuffix.size());
    // Table names hold no underscore, so the first one ends the table name.
    std::size_t first = stem.find('_');
    if (first == std::string_view::npos || !isSyncTableName(stem.substr(0, first)))
        return std::nullopt;
    TableFileName parsed;
    parsed.tableName = std::string(stem.substr(0, first));
    std::string_view numbers = stem.substr(first + 1);
    std::size_t second = numbers.find('_');
    // For "transactions_3_0.plist" numbers is "3_0" and second is 1, giving file 3, part 0.
    // Without a second underscore substr takes the whole rest. A third underscore lands in the
    // part text and fails the digit test.
    auto fileIndex = payloadIndexOf(numbers.substr(0, second));
    if (!fileIndex)
        return std::nullopt;
    parsed.fileIndex = *fileIndex;
    if (second != std::string_view::npos) {
        auto partIndex = payloadIndexOf(numbers.substr(second + 1));
        if (!partIndex)
            return std::nullopt;
        parsed.partIndex = *partIndex;
    }
    return parsed;
}

bool isAcceptableBackupBaseName(std::string_view baseName) {
    if (baseName.empty() || baseName.size() > kMaximumBackupBaseNameBytes ||
        baseName.front() == '.' || baseName.find("..") != std::string_view::npos)
        return false;
    return std::none_of(baseName.begin(), baseName.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
        // cast lets UTF-8 letters pass.
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == '/' || c == '\\';
    });
}

std::optional<BackupPartName> parseBackupPartName(std::string_view name) {
    const std::string marker = "." + Backuper::backupExtension() + ".";
    // Keeps the lengths below from wrapping round. An empty base still gets past this and is
    // refused by isAcceptableBackupBaseName.
    if (name.size() < marker.size() + kBackupPartDigits)
        return std::nullopt;
    std::string_view digits = name.substr(name.size() - kBackupPartDigits);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::string_view head = name.substr(0, name.size() - kBackupPartDigits);
    if (!head.ends_with(marker))
        return std::nullopt;
    std::string_view base = head.substr(0, head.size() - marker.size());
    if (!isAcceptableBackupBaseName(base))
        return std::nullopt;
    BackupPartName parsed;
    parsed.baseName = std::string(base);
    // Ten digits reach 9,999,999,999, which needs the 64-bit partIndex; leading zeros are read as
    // decimal, so 0000000002 gives 2.
    std::from_chars(digits.data(), digits.data() + digits.size(), parsed.partIndex);
    return parsed;
}

bool isAcceptableReceivedFileName(std::string_view name) {
    return parseTableFileName(name).has_value() || parseBackupPartName(name).has_value();
}

} // namespace ledrix
