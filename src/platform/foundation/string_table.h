// A string table: the `"key" = "text";` files the program's texts are kept in, one per language
// and table name (Localizable.strings, WhatsNew.strings).
//
//   /* Title of the accounts tab */
//   "TransactionsPageTitle" = "Accounts";
//   "Quote" = "Say \"hi\"\n";   // escapes: \" \\ \n \t \r \0 and \Uxxxx
//
// Files are UTF-8 (a byte-order mark is allowed) or UTF-16 in either byte order with a byte-order
// mark. Keys and texts may also be written without quotes when they are plain words. A damaged
// file is refused as a whole, with the line of the fault.
#pragma once

#include "platform/foundation/bytes.h"

#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace platform {

class StringTable {
public:
    StringTable() = default;

    static std::optional<StringTable> parse(std::span<const std::uint8_t> contents,
                                            std::string* error = nullptr);
    static std::optional<StringTable> load(const std::string& path, std::string* error = nullptr);

    // The text of `key`, or nullptr when the table has none.
    const std::string* find(const std::string& key) const;
    std::size_t size() const { return texts_.size(); }

private:
    std::unordered_map<std::string, std::string> texts_;
};

} // namespace platform
