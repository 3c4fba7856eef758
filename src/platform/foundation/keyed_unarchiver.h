// KeyedUnarchiver reads archives in the platform's keyed-archiver layout (see keyed_archiver.h),
// written by this program or by the platform itself, from binary or XML property lists. Archives
// come from other devices, so decoding trusts nothing:
//   - only the record classes on the caller's allow-list that are also registered are built; the
//     platform's value classes (texts, numbers, dates, data, arrays, dictionaries) always are;
//   - every value is checked against what the caller asks for (decodeStringForKey of a number is
//     an ArchiveError, not an empty text);
//   - size, nesting and the number of objects built are capped, and a reference to a missing
//     object, an array containing itself, or a malformed class entry is an ArchiveError.
// References may be UIDs or the {"CF$UID": n} dictionaries that XML archives hold.
//
//   KeyedUnarchiver unarchiver(bytes, {"Sync", "Transaction", "Payee", "Currency"});
//   auto change = unarchiver.decodeRecordForKey<Sync>("Data"); // nullptr when absent
//
// Records decoded twice from the same index are the same object, so shared references and cycles
// come back as they were written.
#pragma once

#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/property_list.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

class KeyedUnarchiver : public Coder {
public:
    // Throws ArchiveError when the bytes are not a keyed archive.
    KeyedUnarchiver(std::span<const std::uint8_t> bytes, ArchiveClassAllowList allowedClasses,
                    ArchiveLimits limits = {});
    // An archive already read as a property list.
    KeyedUnarchiver(PropertyListDictionary archive, ArchiveClassAllowList allowedClasses,
                    ArchiveLimits limits = {});

    bool containsValueForKey(std::string_view key) const override;
    ArchiveObject decodeObjectForKey(std::string_view key) override;
    double decodeDoubleForKey(std::string_view key) override;
    std::int32_t decodeInt32ForKey(std::string_view key) override;
    std::int64_t decodeInt64ForKey(std::string_view key) override;
    bool decodeBoolForKey(std::string_view key) override;

    // The object under `rootKey` of $top; nil when the key is absent.
    static ArchiveObject unarchivedObject(std::span<const std::uint8_t> bytes,
                                          ArchiveClassAllowList allowedClasses,
                                          std::string_view rootKey = "root",
                                          ArchiveLimits limits = {});

protected:
    std::string currentClassName() const override;

private:
    struct Frame {
        const PropertyListDictionary* fields;
        std::string className;
    };

    void validateLayout();
    const PropertyListValue* field(std::string_view key) const;
    ArchiveObject objectAt(std::uint64_t uid);
    ArchiveObject valueObject(std::uint64_t uid, const PropertyListDictionary& fields,
                              const std::string& className);
    ArchiveObject recordObject(std::uint64_t uid, const PropertyListDictionary& fields,
                               const std::string& className);
    std::string classNameOf(std::uint64_t uid, const PropertyListDictionary& fields) const;
    std::vector<std::uint64_t> referenceList(const PropertyListDictionary& fields,
                                             std::string_view key,
                                             const std::string& className) const;
    void countObject();
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void failNumber(std::string_view key, const PropertyListValue& value,
                                 std::string_view expected) const;

    PropertyListValue archive_;
    ArchiveClassAllowList allowed_;
    ArchiveLimits limits_;
    const PropertyListArray* objects_ = nullptr;
    std::vector<Frame> frames_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Codable>> records_;
    std::unordered_set<std::uint64_t> openContainers_;
    std::size_t depth_ = 0;
    std::size_t objectsBuilt_ = 0;
};

} // namespace platform
