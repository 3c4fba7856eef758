/*
 * Holds the value slots that archives are built from, the checked reads that records use to get
 * their fields back, and a process-wide table of record classes. The typed decode calls fetch a
 * slot through the virtual decodeObjectForKey, then return a copy of its content, an empty
 * optional for nil, or throw an ArchiveError naming class and key. The base coder's own per-key
 * calls throw, so a subclass must override the half it supports. The class table is shared by all
 * threads under one mutex, and a class must be registered before its factory can be looked up.
 */
#include "platform/foundation/keyed_archive.h"

#include <map>
#include <mutex>

namespace platform {

// ---------------------------------------------------------------------------------------------
// ArchiveObject

ArchiveObject::ArchiveObject(ArchiveArray value) : storage_(Box<ArchiveArray>(std::move(value))) {}

// The pairs keep the order they were given in, and a repeated key is not merged or refused here.
ArchiveObject::ArchiveObject(ArchiveDictionary value)
    : storage_(Box<ArchiveDictionary>(std::move(value))) {}

// The pointer belongs to this object and ends with it. It is also null after the object was moved
// from, although kind() still says Array.
const ArchiveArray* ArchiveObject::asArray() const {
    const auto* box = std::get_if<Box<ArchiveArray>>(&storage_);
    return box == nullptr ? nullptr : box->value.get();
}

const ArchiveDictionary* ArchiveObject::asDictionary() const {
    const auto* box = std::get_if<Box<ArchiveDictionary>>(&storage_);
    return box == nullptr ? nullptr : box->value.get();
}

const std::shared_ptr<Codable>& ArchiveObject::record() const {
    // A reference is returned, so the "no record" answer needs an object that outlives the call.
    static const std::shared_ptr<Codable> none;
    const auto* record = std::get_if<std::shared_ptr<Codable>>(&storage_);
    return record == nullptr ? none : *record;
}

std::string ArchiveObject::description() const {
    switch (kind()) {
    case Kind::Nil:
        return "nil";
    case Kind::String:
        return "a string";
    case Kind::Integer:
        return "an integer";
    case Kind::Real:
        return "a real";
    case Kind::Boolean:
        return "a boolean";
    case Kind::Date:
        return "a date";
    case Kind::Data:
        return "data";
    case Kind::Array:
        return "an array";
    case Kind::Dictionary:
        return "a dictionary";
    case Kind::Record:
        // The pointer can be followed here because the constructor stores a null record as nil,
        // not as Record.
        return "a record of class '" + record()->archiveClassName() + "'";
    }
    // Reached when the variant holds no value after a failed assignment, since its index then
    // matches no Kind.
    return "an unknown object";
}

// ---------------------------------------------------------------------------------------------
// Coder: each half is overridden by its own class; the other half is a misuse.

void Coder::encodeObject(const ArchiveObject&, std::string_view) {
    throwMisuse("encodeObject");
}
void Coder::encodeDouble(double, std::string_view) {
    throwMisuse("encodeDouble");
}
void Coder::encodeInt32(std::int32_t, std::string_view) {
    throwMisuse("encodeInt32");
}
void Coder::encodeInt64(std::int64_t, std::string_view) {
    throwMisuse("encodeInt64");
}
void Coder::encodeBool(bool, std::string_view) {
    throwMisuse("encodeBool");
}
bool Coder::containsValueForKey(std::string_view) const {
    throwMisuse("containsValueForKey");
}
ArchiveObject Coder::decodeObjectForKey(std::string_view) {
    throwMisuse("decodeObjectForKey");
}
double Coder::decodeDoubleForKey(std::string_view) {
    throwMisuse("decodeDoubleForKey");
}
std::int32_t Coder::decodeInt32ForKey(std::string_view) {
    throwMisuse("decodeInt32ForKey");
}
std::int64_t Coder::decodeInt64ForKey(std::string_view) {
    throwMisuse("decodeInt64ForKey");
}
bool Coder::decodeBoolForKey(std::string_view) {
    throwMisuse("decodeBoolForKey");
}

void Coder::throwMisuse(std::string_view call) const {
    throw ArchiveError(std::string(call) + " called on a coder that does not support it");
}

// For class Payee, key email and a stored integer the text reads: cannot decode 'Payee': key
// 'email' holds an integer, expected a string. With an empty class name it starts with: cannot
// decode archive. The value itself is left out of the message.
void Coder::throwWrongType(std::string_view key, const ArchiveObject& found,
                           std::string_view expected) const {
    std::string owner = currentClassName();
    throw ArchiveError("cannot decode " +
                       (owner.empty() ? std::string("archive") : "'" + owner + "'") + ": key '" +
                       std::string(key) + "' holds " + found.description() + ", expected " +
                       std::string(expected));
}

// An empty text that is present comes back as an empty string, not as nullopt. Numbers are not
// converted to text.
std::optional<std::string> Coder::decodeStringForKey(std::string_view key) {
    ArchiveObject object = decodeObjectForKey(key);
    if (object.isNil())
        return std::nullopt;
    if (const std::string* text = object.asString())
        return *text;
    throwWrongType(key, object, "a string");
}

std::optional<Date> Coder::decodeDateForKey(std::string_view key) {
    ArchiveObject object = decodeObjectForKey(key);
    if (object.isNil())
        return std::nullopt;
    if (const Date* date = object.asDate())
        return *date;
    throwWrongType(key, object, "a date");
}

std::optional<PropertyListData> Coder::decodeDataForKey(std::string_view key) {
    ArchiveObject object = decodeObjectForKey(key);
    if (object.isNil())
        return std::nullopt;
    if (const PropertyListData* data = object.asData())
        return *data;
    throwWrongType(key, object, "data");
}

// Only the outer type is checked: elements may be nil or of mixed kinds. Nested arrays and
// dictionaries are copied deeply, while records stay shared with the archive's object.
std::optional<ArchiveArray> Coder::decodeArrayForKey(std::string_view key) {
    ArchiveObject object = decodeObjectForKey(key);
    if (object.isNil())
        return std::nullopt;
    if (const ArchiveArray* array = object.asArray())
        return *array;
    throwWrongType(key, object, "an array");
}

std::optional<ArchiveDictionary> Coder::decodeDictionaryForKey(std::string_view key) {
    ArchiveObject object = decodeObjectForKey(key);
    if (object.isNil())
        return std::nullopt;
    if (const ArchiveDictionary* dictionary = object.asDictionary())
        return *dictionary;
    throwWrongType(key, object, "a dictionary");
}

// ---------------------------------------------------------------------------------------------
// Class registry

namespace {

struct RegisteredClass {
    std::vector<std::string> ancestors;
    ArchiveFactory factory;
};

struct ClassRegistry {
    std::mutex mutex;
    std::map<std::string, RegisteredClass, std::less<>> classes;
};

// Built on first use, so classes can register from static initialisers in any order.
ClassRegistry& registry() {
    static ClassRegistry instance;
    return instance;
}

} // namespace

void registerArchiveClass(const std::string& name, std::vector<std::string> ancestors,
                          ArchiveFactory factory) {
    ClassRegistry& classes = registry();
    std::lock_guard lock(classes.mutex);
    classes.classes[name] = RegisteredClass{std::move(ancestors), std::move(factory)};
}

// An unregistered name is no error: it gives the name and NSObject. A registered Payee with
// ancestors BaseGuideObject and BaseObject gives Payee, BaseGuideObject, BaseObject, NSObject.
std::vector<std::string> archiveClassChain(const std::string& name) {
    std::vector<std::string> chain{name};
    ClassRegistry& classes = registry();
    std::lock_guard lock(classes.mutex);
    if (auto found = classes.classes.find(name); found != classes.classes.end())
        chain.insert(chain.end(), found->second.ancestors.begin(), found->second.ancestors.end());
    chain.push_back("NSObject");
    return chain;
}

ArchiveFactory archiveClassFactory(const std::string& name) {
    ClassRegistry& classes = registry();
    std::lock_guard lock(classes.mutex);
    auto found = classes.classes.find(name);
    // The factory is copied out and runs after the lock is released, so it may use the registry
    // itself. Callers must test the result, as calling an empty function throws.
    return found == classes.classes.end() ? ArchiveFactory() : found->second.factory;
}

} // namespace platform
