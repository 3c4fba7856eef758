// KeyedArchiver writes objects in the platform's keyed-archiver layout, the form in which records
// travel between devices:
//
//   { "$archiver": "NSKeyedArchiver", "$version": 100000,
//     "$top": { "root": UID(1) },
//     "$objects": [ "$null", { "$class": UID(2), "name": UID(3), "isDeleted": false, ... },
//                   { "$classname": "Payee", "$classes": ["Payee", ..., "NSObject"] }, "Rent", ...]
//                   }
//
// Every object is written once and referenced by its index (a UID): a record met again, through a
// shared reference or a cycle, becomes a reference to the first copy, and equal texts are written
// once. Texts and numbers given as objects are stored inline in $objects; dates, data, arrays and
// dictionaries as the platform's classes with their usual keys ("NS.time" in seconds since 2001,
// "NS.data", "NS.objects", "NS.keys"). Values given to encodeDouble/Int32/Int64/Bool sit inline in
// their owner.
//
//   PropertyListData bytes =
//       KeyedArchiver::archivedData(syncRecord, PropertyListFormat::Binary, "Data");
//
// Calls made outside any record's encodeWithCoder write into $top. An archiver whose encoding
// threw (a record's encodeWithCoder failed, objects nested too deep) is to be discarded.
#pragma once

#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/property_list.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class KeyedArchiver : public Coder {
public:
    explicit KeyedArchiver(ArchiveLimits limits = {});

    void encodeObject(const ArchiveObject& object, std::string_view key) override;
    void encodeDouble(double value, std::string_view key) override;
    void encodeInt32(std::int32_t value, std::string_view key) override;
    void encodeInt64(std::int64_t value, std::string_view key) override;
    void encodeBool(bool value, std::string_view key) override;

    // The archive as a property list; encoding may go on afterwards.
    PropertyListValue archive() const;
    PropertyListData encodedData(PropertyListFormat format) const;

    // The archive of `root` under `rootKey` ("root" is the platform's usual key).
    static PropertyListData archivedData(const ArchiveObject& root, PropertyListFormat format,
                                         std::string_view rootKey = "root");

protected:
    std::string currentClassName() const override;

private:
    std::uint64_t reference(const ArchiveObject& object);
    std::uint64_t classReference(const std::string& name);
    std::uint64_t reserveSlot();
    PropertyListDictionary& currentFields();

    struct Frame {
        PropertyListDictionary fields;
        std::string className;
    };

    ArchiveLimits limits_;
    PropertyListArray objects_;
    PropertyListDictionary top_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    std::unordered_map<const Codable*, std::uint64_t> records_;
    std::unordered_map<std::string, std::uint64_t> strings_;
    std::unordered_map<std::string, std::uint64_t> classes_;
};

} // namespace platform
