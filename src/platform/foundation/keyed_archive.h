// Keyed archiving: how records turn into the archives that travel between devices (change files,
// sync messages, profile records) and back.
//
// A record class derives from Codable, writes its fields key by key in encodeWithCoder and reads
// them back in initWithCoder, and registers its class name once at start-up:
//
//   class Payee : public BaseGuideObject {
//   public:
//       std::string archiveClassName() const override { return "Payee"; }
//       void encodeWithCoder(Coder& coder) const override {
//           BaseGuideObject::encodeWithCoder(coder);
//           coder.encodeObject(email_, "email");             // std::optional<std::string>
//       }
//       void initWithCoder(Coder& coder) override {
//           BaseGuideObject::initWithCoder(coder);
//           email_ = coder.decodeStringForKey("email");
//       }
//   };
//   registerArchiveClass<Payee>("Payee", {"BaseGuideObject", "BaseSyncObject", "BaseObject"});
//
// Archiving and unarchiving are done by KeyedArchiver and KeyedUnarchiver (their own headers).
// Decoding is two-step, as on the platform: the unarchiver makes the object with the registered
// factory, remembers it, then calls initWithCoder; so an object met again while its own fields are
// being read (a cycle: a sub-category's parent holding the sub-category) is the same object.
// Records should hold such back-references weakly, or the cycle keeps both alive.
#pragma once

#include "platform/foundation/date.h"
#include "platform/foundation/property_list.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Coder;
class ArchiveObject;

// An archivable record.
class Codable {
public:
    virtual ~Codable() = default;
    // The $classname written for this object; the name it is registered under.
    virtual std::string archiveClassName() const = 0;
    virtual void encodeWithCoder(Coder& coder) const = 0;
    virtual void initWithCoder(Coder& coder) = 0;
};

using ArchiveArray = std::vector<ArchiveObject>;
// The platform's dictionaries may have any object as key; the archives of this system only use
// texts, and the unarchiver refuses others.
using ArchiveDictionary = std::vector<std::pair<std::string, ArchiveObject>>;

// One object slot of an archive: nothing, a text, a number, a date, data, an array, a dictionary
// or a record.
class ArchiveObject {
public:
    enum class Kind { Nil, String, Integer, Real, Boolean, Date, Data, Array, Dictionary, Record };

    ArchiveObject() = default;
    ArchiveObject(std::nullptr_t) {}
    ArchiveObject(std::string value) : storage_(std::move(value)) {}
    ArchiveObject(std::string_view value) : storage_(std::string(value)) {}
    ArchiveObject(const char* value) : storage_(std::string(value)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) ArchiveObject(T value)
        : storage_(static_cast<std::int64_t>(value)) {}
    ArchiveObject(double value) : storage_(value) {}
    ArchiveObject(bool value) : storage_(value) {}
    ArchiveObject(Date value) : storage_(value) {}
    ArchiveObject(PropertyListData value) : storage_(std::move(value)) {}
    ArchiveObject(ArchiveArray value);
    ArchiveObject(ArchiveDictionary value);
    template <std::derived_from<Codable> T> ArchiveObject(std::shared_ptr<T> record) {
        if (record)
            storage_ = std::shared_ptr<Codable>(std::move(record));
    }
    // An empty optional is nil.
    template <class T> ArchiveObject(const std::optional<T>& value) {
        if (value)
            *this = ArchiveObject(*value);
    }

    // An array of records or values, for encoding a list field in one call.
    template <class T> static ArchiveObject arrayOf(const std::vector<T>& items) {
        ArchiveArray array;
        array.reserve(items.size());
        for (const T& item : items)
            array.emplace_back(item);
        return ArchiveObject(std::move(array));
    }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNil() const { return kind() == Kind::Nil; }
    // "nil", "string", "integer", ..., or the record's class name: for error messages.
    std::string description() const;

    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
    const double* asReal() const { return std::get_if<double>(&storage_); }
    const bool* asBoolean() const { return std::get_if<bool>(&storage_); }
    const Date* asDate() const { return std::get_if<Date>(&storage_); }
    const PropertyListData* asData() const { return std::get_if<PropertyListData>(&storage_); }
    const ArchiveArray* asArray() const;
    const ArchiveDictionary* asDictionary() const;
    // The record, or nullptr for anything else.
    const std::shared_ptr<Codable>& record() const;
    template <std::derived_from<Codable> T> std::shared_ptr<T> recordAs() const {
        return std::dynamic_pointer_cast<T>(record());
    }

private:
    // Arrays and dictionaries are boxed: the type is recursive. Copies are deep.
    template <class T> struct Box {
        Box(T value) : value(std::make_shared<T>(std::move(value))) {}
        Box(const Box& other) : value(std::make_shared<T>(*other.value)) {}
        Box& operator=(const Box& other) {
            value = std::make_shared<T>(*other.value);
            return *this;
        }
        Box(Box&&) noexcept = default;
        Box& operator=(Box&&) noexcept = default;
        std::shared_ptr<T> value;
    };

    // The order matches Kind.
    std::variant<std::monostate, std::string, std::int64_t, double, bool, Date, PropertyListData,
                 Box<ArchiveArray>, Box<ArchiveDictionary>, std::shared_ptr<Codable>>
        storage_;
};

// A failure to archive or unarchive, with what was being done, on which class and key, and why.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The per-key interface that records write and read through. KeyedArchiver implements the
// encoding half, KeyedUnarchiver the decoding half; calling the other half is a programming error
// reported as ArchiveError.
//
// Decoding follows the platform's rules: an absent key reads as nil, 0 or false; a present key
// whose value has the wrong type is an ArchiveError, never a silent default.
class Coder {
public:
    virtual ~Coder() = default;

    // Encoding. Numbers given to encodeObject are stored as number objects; the typed calls store
    // them inline, as the platform does for encodeDouble:forKey: and the like.
    virtual void encodeObject(const ArchiveObject& object, std::string_view key);
    virtual void encodeDouble(double value, std::string_view key);
    virtual void encodeInt32(std::int32_t value, std::string_view key);
    virtual void encodeInt64(std::int64_t value, std::string_view key);
    virtual void encodeBool(bool value, std::string_view key);

    // Decoding.
    virtual bool containsValueForKey(std::string_view key) const;
    virtual ArchiveObject decodeObjectForKey(std::string_view key);
    virtual double decodeDoubleForKey(std::string_view key);
    virtual std::int32_t decodeInt32ForKey(std::string_view key);
    virtual std::int64_t decodeInt64ForKey(std::string_view key);
    virtual bool decodeBoolForKey(std::string_view key);

    // Typed object decoding: nil or an absent key gives an empty result, a value of another type
    // an ArchiveError.
    std::optional<std::string> decodeStringForKey(std::string_view key);
    std::optional<Date> decodeDateForKey(std::string_view key);
    std::optional<PropertyListData> decodeDataForKey(std::string_view key);
    std::optional<ArchiveArray> decodeArrayForKey(std::string_view key);
    std::optional<ArchiveDictionary> decodeDictionaryForKey(std::string_view key);
    template <std::derived_from<Codable> T>
    std::shared_ptr<T> decodeRecordForKey(std::string_view key) {
        ArchiveObject object = decodeObjectForKey(key);
        if (object.isNil())
            return nullptr;
        auto record = object.recordAs<T>();
        if (!record)
            throwWrongType(key, object, "a record of another class");
        return record;
    }
    // An array whose every element is a record of class T (nil elements are refused as well).
    template <std::derived_from<Codable> T>
    std::optional<std::vector<std::shared_ptr<T>>> decodeRecordArrayForKey(std::string_view key) {
        std::optional<ArchiveArray> array = decodeArrayForKey(key);
        if (!array)
            return std::nullopt;
        std::vector<std::shared_ptr<T>> records;
        records.reserve(array->size());
        for (const ArchiveObject& item : *array) {
            auto record = item.recordAs<T>();
            if (!record)
                throwWrongType(key, item, "an array of records of another class");
            records.push_back(std::move(record));
        }
        return records;
    }

protected:
    // The class whose fields are being read or written, for messages ("" at the top level).
    virtual std::string currentClassName() const { return ""; }
    [[noreturn]] void throwWrongType(std::string_view key, const ArchiveObject& found,
                                     std::string_view expected) const;
    [[noreturn]] void throwMisuse(std::string_view call) const;
};

// --- Classes that may be built from archives ------------------------------------------------

using ArchiveFactory = std::function<std::shared_ptr<Codable>()>;

// Registers a record class: its archived name, the names of its ancestors (nearest first, without
// the root object class) written as $classes, and how to make an empty one for initWithCoder.
// Registering a name again replaces the entry. Thread-safe.
void registerArchiveClass(const std::string& name, std::vector<std::string> ancestors,
                          ArchiveFactory factory);
template <std::derived_from<Codable> T>
void registerArchiveClass(const std::string& name, std::vector<std::string> ancestors) {
    registerArchiveClass(name, std::move(ancestors), [] { return std::make_shared<T>(); });
}

// $classes of a name: the name, its registered ancestors and the root object class.
std::vector<std::string> archiveClassChain(const std::string& name);
// The factory of a registered name, or an empty function.
ArchiveFactory archiveClassFactory(const std::string& name);

// The record classes one use of the unarchiver may build (the platform's own value classes,
// texts, numbers, dates, data, arrays and dictionaries, are always allowed).
using ArchiveClassAllowList = std::set<std::string, std::less<>>;

struct ArchiveLimits {
    PropertyListLimits propertyList;
    // Objects inside objects (a record's array holding a record...).
    std::size_t maxObjectDepth = 256;
    // Objects built, counting each use of a shared text, array or dictionary.
    std::size_t maxObjects = 1'000'000;
};

} // namespace platform
