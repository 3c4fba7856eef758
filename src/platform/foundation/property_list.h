// Property lists: the platform's tree of strings, numbers, booleans, dates, data, arrays and
// dictionaries, read from and written to the XML and binary forms through libplist (XML in the
// common shape is read by a quicker reader of its own, see xml_property_list_reader.h).
//
// PropertyListValue is a plain value (copies are deep). Dictionaries keep their keys in the order
// they were first set, so a file written twice from the same calls is the same file.
//
//   PropertyListDictionary settings;
//   settings.set("ShowCalendar", true);
//   settings.set("BudgetIncomeSorting", 5);
//   writePropertyListFile(path, settings, PropertyListFormat::Binary);
//   PropertyListValue back = readPropertyListFile(path);
//   if (const auto* dictionary = back.asDictionary()) ...
//
// Reading is built for outside input: the size, the nesting depth and the number of values a
// binary file may expand to (it can share one object among many parents) are capped before
// libplist sees the bytes, and anything malformed is a PropertyListError with a readable message.
#pragma once

#include "platform/foundation/bytes.h"
#include "platform/foundation/date.h"

#include <compare>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class PropertyListValue;

using PropertyListData = Bytes;
using PropertyListArray = std::vector<PropertyListValue>;

// A reference into the object table of a keyed archive; plain property lists never hold one.
struct PropertyListUid {
    std::uint64_t value = 0;
    auto operator<=>(const PropertyListUid&) const = default;
};

class PropertyListDictionary {
public:
    using Entry = std::pair<std::string, PropertyListValue>;

    PropertyListDictionary();
    PropertyListDictionary(std::initializer_list<Entry> entries);
    PropertyListDictionary(const PropertyListDictionary&);
    PropertyListDictionary(PropertyListDictionary&&) noexcept;
    PropertyListDictionary& operator=(const PropertyListDictionary&);
    PropertyListDictionary& operator=(PropertyListDictionary&&) noexcept;
    ~PropertyListDictionary();

    std::size_t size() const;
    bool empty() const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // nullptr when the key is absent.
    const PropertyListValue* find(std::string_view key) const;
    PropertyListValue* find(std::string_view key);

    // Replaces the value of an existing key in place, or appends the key.
    void set(std::string key, PropertyListValue value);
    // Room for `count` entries in all, for a caller that knows how many it sets.
    void reserve(std::size_t count);
    // Returns whether the key was there.
    bool remove(std::string_view key);
    void clear();

    // Entries in insertion order.
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    // Equal when both hold the same keys with equal values, in any order.
    bool operator==(const PropertyListDictionary& other) const;

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

class PropertyListValue {
public:
    enum class Type { String, Integer, Real, Boolean, Date, Data, Array, Dictionary, Uid };

    // An empty dictionary.
    PropertyListValue();
    PropertyListValue(std::string value) : storage_(std::move(value)) {}
    PropertyListValue(std::string_view value) : storage_(std::string(value)) {}
    PropertyListValue(const char* value) : storage_(std::string(value)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) PropertyListValue(T value)
        : storage_(static_cast<std::int64_t>(value)) {}
    PropertyListValue(double value) : storage_(value) {}
    PropertyListValue(bool value) : storage_(value) {}
    PropertyListValue(Date value) : storage_(value) {}
    PropertyListValue(PropertyListData value) : storage_(std::move(value)) {}
    PropertyListValue(PropertyListArray value) : storage_(std::move(value)) {}
    PropertyListValue(PropertyListDictionary value) : storage_(std::move(value)) {}
    PropertyListValue(PropertyListUid value) : storage_(value) {}

    Type type() const { return static_cast<Type>(storage_.index()); }
    // "string", "integer", "real", "boolean", "date", "data", "array", "dictionary", "uid": for
    // error messages.
    std::string_view typeName() const;

    // Typed access: nullptr when the value is of another type.
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
    const double* asReal() const { return std::get_if<double>(&storage_); }
    const bool* asBoolean() const { return std::get_if<bool>(&storage_); }
    const Date* asDate() const { return std::get_if<Date>(&storage_); }
    const PropertyListData* asData() const { return std::get_if<PropertyListData>(&storage_); }
    const PropertyListArray* asArray() const { return std::get_if<PropertyListArray>(&storage_); }
    PropertyListArray* asArray() { return std::get_if<PropertyListArray>(&storage_); }
    const PropertyListDictionary* asDictionary() const {
        return std::get_if<PropertyListDictionary>(&storage_);
    }
    PropertyListDictionary* asDictionary() {
        return std::get_if<PropertyListDictionary>(&storage_);
    }
    const PropertyListUid* asUid() const { return std::get_if<PropertyListUid>(&storage_); }

    bool operator==(const PropertyListValue& other) const { return storage_ == other.storage_; }

private:
    // The order matches Type.
    std::variant<std::string, std::int64_t, double, bool, Date, PropertyListData, PropertyListArray,
                 PropertyListDictionary, PropertyListUid>
        storage_;
};

inline std::size_t PropertyListDictionary::size() const {
    return entries_.size();
}
inline bool PropertyListDictionary::empty() const {
    return entries_.empty();
}
inline std::vector<PropertyListDictionary::Entry>::const_iterator
PropertyListDictionary::begin() const {
    return entries_.begin();
}
inline std::vector<PropertyListDictionary::Entry>::const_iterator
PropertyListDictionary::end() const {
    return entries_.end();
}

enum class PropertyListFormat { Xml, Binary };

struct PropertyListLimits {
    std::size_t maxBytes = 64u << 20;
    // Arrays and dictionaries inside one another; the root counts as 1.
    std::size_t maxDepth = 128;
    // Values after a binary file's shared objects are expanded into a tree.
    std::size_t maxValues = 4'000'000;
};

// A property list that cannot be read or written; the message says what and why.
class PropertyListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads either form; throws PropertyListError for input that is not a property list, is damaged
// or is over the limits.
PropertyListValue propertyListFromData(std::span<const std::uint8_t> bytes,
                                       const PropertyListLimits& limits = {});
// Throws PropertyListError for a date outside what the forms can hold (libplist keeps whole
// seconds in 32 bits: the years 1933 to 2069). The XML form keeps dates to the whole second.
PropertyListData dataFromPropertyList(const PropertyListValue& value, PropertyListFormat format);

PropertyListValue readPropertyListFile(const std::filesystem::path& path,
                                       const PropertyListLimits& limits = {});
// Replaces the file atomically: a reader sees the old file or the new one, never a mix.
void writePropertyListFile(const std::filesystem::path& path, const PropertyListValue& value,
                           PropertyListFormat format);

} // namespace platform
