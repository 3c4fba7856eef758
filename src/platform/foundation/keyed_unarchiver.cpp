/*
 * Rebuilds objects from a keyed archive on demand. The constructors check the layout and open a
 * frame on $top; each decode call then looks up its key in the innermost frame. An object
 * reference leads to objectAt, which builds plain entries directly and sends dictionaries, by
 * class name, to valueObject or recordObject. A record's initWithCoder calls back into the decode
 * methods with its own fields as the frame. Records are built once per index and shared, while
 * other objects are built anew for each reference.
 */
#include "platform/foundation/keyed_unarchiver.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace platform {

namespace {

// A reference: a UID, or the {"CF$UID": n} dictionary that an XML archive holds instead.
std::optional<std::uint64_t> uidOf(const PropertyListValue& value) {
    if (const PropertyListUid* uid = value.asUid())
        return uid->value;
    const PropertyListDictionary* dictionary = value.asDictionary();
    // Exactly one key is required, so an ordinary dictionary that merely contains this key is not
    // taken for a reference.
    if (dictionary == nullptr || dictionary->size() != 1)
        return std::nullopt;
    const PropertyListValue* number = dictionary->find("CF$UID");
    // A negative number would turn into a huge index in the unsigned cast below.
    if (number == nullptr || number->asInteger() == nullptr || *number->asInteger() < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(*number->asInteger());
}

// Gives no value for other types and for numbers that do not fit: read as 32 bits, 3000000000 is
// refused rather than wrapped.
template <class Integer> std::optional<Integer> integerFrom(const PropertyListValue& value) {
    if (const std::int64_t* number = value.asInteger()) {
        if (*number < std::numeric_limits<Integer>::min() ||
            *number > std::numeric_limits<Integer>::max())
            return std::nullopt;
        return static_cast<Integer>(*number);
    }
    if (const double* real = value.asReal()) {
        // The platform truncates a real read as an integer.
        double whole = std::trunc(*real);
        // The upper bound is the negated minimum because the 64-bit maximum has no exact double,
        // while 2^63 does. For 32 bits, 2147483647.9 truncates to 2147483647 and passes, but
        // 2147483648.0 is refused. NaN and infinity are stopped here too, since casting them would
        // be undefined.
        if (!std::isfinite(whole) ||
            whole < static_cast<double>(std::numeric_limits<Integer>::min()) ||
            whole >= -static_cast<double>(std::numeric_limits<Integer>::min()))
            return std::nullopt;
        return static_cast<Integer>(whole);
    }
    if (const bool* flag = value.asBoolean())
        return *flag ? 1 : 0;
    return std::nullopt;
}

// Leaves a scope of decoding, even when it throws.
template <class Undo> struct ScopeExit {
    explicit ScopeExit(Undo undo) : undo(std::move(undo)) {}
    ~ScopeExit() { undo(); }
    // A copy would run the undo a second time.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    Undo undo;
};

} // namespace

KeyedUnarchiver::KeyedUnarchiver(std::span<const std::uint8_t> bytes,
                                 ArchiveClassAllowList allowedClasses, ArchiveLimits limits)
    : allowed_(std::move(allowedClasses)), limits_(limits) {
    try {
        // Assigned in the body rather than in the initializer list, so that a parse error can be
        // caught and rethrown as an ArchiveError.
        archive_ = propertyListFromData(bytes, limits_.propertyList);
    } catch (const PropertyListError& error) {
        fail(error.what());
    }
    validateLayout();
}

// Takes a property list that is already parsed, so limits_.propertyList is not applied; the layout
// checks and the other limits are.
KeyedUnarchiver::KeyedUnarchiver(PropertyListDictionary archive,
                                 ArchiveClassAllowList allowedClasses, ArchiveLimits limits)
    : archive_(std::move(archive)), allowed_(std::move(allowedClasses)), limits_(limits) {
    validateLayout();
}

ArchiveObject KeyedUnarchiver::unarchivedObject(std::span<const std::uint8_t> bytes,
                                                ArchiveClassAllowList allowedClasses,
                                                std::string_view rootKey, ArchiveLimits limits) {
    KeyedUnarchiver unarchiver(bytes, std::move(allowedClasses), limits);
    // A missing root key gives a nil object, not an error.
    return unarchiver.decodeObjectForKey(rootKey);
}

// Always throws. Callers count on that: they dereference a pointer or optional right after a
// failed check would have ended here.
void KeyedUnarchiver::fail(const std::string& message) const {
    throw ArchiveError("cannot decode archive: " + message);
}

void KeyedUnarchiver::validateLayout() {
    const PropertyListDictionary* root = archive_.asDictionary();
    if (root == nullptr)
        fail("not a keyed archive (the property list is not a dictionary)");
    const PropertyListValue* archiver = root->find("$archiver");
    if (archiver == nullptr || archiver->asString() == nullptr ||
        *archiver->asString() != "NSKeyedArchiver")
        fail("not a keyed archive ($archiver is missing or unknown)");
    const PropertyListValue* version = root->find("$version");
    // Only the type of $version is checked; any integer is accepted.
    if (version == nullptr || version->asInteger() == nullptr)
        fail("not a keyed archive ($version is missing)");
    const PropertyListValue* objects = root->find("$objects");
    if (objects == nullptr || objects->asArray() == nullptr || objects->asArray()->empty())
        fail("$objects is missing or empty");
    const PropertyListValue* top = root->find("$top");
    if (top == nullptr || top->asDictionary() == nullptr)
        fail("$top is missing");
    // Points into archive_, as the frames do, so archive_ must stay unchanged from here on.
    objects_ = objects->asArray();
    // The $top frame has an empty class name and stays at the bottom, since recordObject pops only
    // the frame it pushed. That is why frames_.back() can be used without an emptiness check.
    frames_ = {Frame{top->asDictionary(), std::string()}};
}

std::string KeyedUnarchiver::currentClassName() const {
    return frames_.back().className;
}

const PropertyListValue* KeyedUnarchiver::field(std::string_view key) const {
    return frames_.back().fields->find(key);
}

// Tells a missing key from a stored nil, zero or false, which the decode methods return alike.
bool KeyedUnarchiver::containsValueForKey(std::string_view key) const {
    return field(key) != nullptr;
}

ArchiveObject KeyedUnarchiver::decodeObjectForKey(std::string_view key) {
    const PropertyListValue* value = field(key);
    if (value == nullptr)
        return ArchiveObject();
    std::optional<std::uint64_t> uid = uidOf(*value);
    if (!uid) {
        // Empty at $top, in which case the message leaves out the owner.
        std::string owner = currentClassName();
        fail("key '" + std::string(key) + "'" + (owner.empty() ? "" : " of '" + owner + "'") +
             " holds " + std::string(value->typeName()) + " where an object reference belongs");
    }
    return objectAt(*uid);
}

void KeyedUnarchiver::failNumber(std::string_view key, const PropertyListValue& value,
                                 std::string_view expected) const {
    std::string owner = currentClassName();
    fail("key '" + std::string(key) + "'" + (owner.empty() ? "" : " of '" + owner + "'") +
         " holds " + std::string(value.typeName()) + ", expected " + std::string(expected));
}

// A missing key reads as 0, while a value of the wrong type throws. Integers beyond 2^53 may lose
// their low digits.
double KeyedUnarchiver::decodeDoubleForKey(std::string_view key) {
    const PropertyListValue* value = field(key);
    if (value == nullptr)
        return 0;
    if (const double* real = value->asReal())
        return *real;
    if (const std::int64_t* number = value->asInteger())
        return static_cast<double>(*number);
    if (const bool* flag = value->asBoolean())
        return *flag ? 1 : 0;
    failNumber(key, *value, "a number");
}

// Goes through integerFrom: 3.7 reads as 3, true as 1, a missing key as 0, and a number outside 32
// bits throws.
std::int32_t KeyedUnarchiver::decodeInt32ForKey(std::string_view key) {
    const PropertyListValue* value = field(key);
    if (value == nullptr)
        return 0;
    if (auto number = integerFrom<std::int32_t>(*value))
        return *number;
    failNumber(key, *value, "a 32-bit integer");
}

std::int64_t KeyedUnarchiver::decodeInt64ForKey(std::string_view key) {
    const PropertyListValue* value = field(key);
    if (value == nullptr)
        return 0;
    if (auto number = integerFrom<std::int64_t>(*value))
        return *number;
    // Reached for a value of another type as well as for a real outside the 64-bit range.
    failNumber(key, *value, "a 64-bit integer");
}

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) {
    const PropertyListValue* value = field(key);
    if (value == nullptr)
        return false;
    if (const bool* flag = value->asBoolean())
        return *flag;
    if (const std::int64_t* number = value->asInteger())
        return *number != 0;
    // Compared without truncation, so 0.5 is true here although it reads as 0 through the integer
    // methods.
    if (const double* real = value->asReal())
        return *real != 0;
    failNumber(key, *value, "a boolean");
}

// Counts objects built, not entries in the table, because a shared array or text is built again
// for each reference. An array with ten references to an array with ten references to one text
// needs three entries besides the class, yet counts 1 + 10 + 100 = 111 objects.
void KeyedUnarchiver::countObject() {
    if (++objectsBuilt_ > limits_.maxObjects)
        fail("more than " + std::to_string(limits_.maxObjects) + " objects");
}

ArchiveObject KeyedUnarchiver::objectAt(std::uint64_t uid) {
    // Index 0 means nil whatever the first entry holds.
    if (uid == 0)
        return ArchiveObject();
    // Valid indexes run from 1 to size - 1; this check guards the unchecked access below.
    if (uid >= objects_->size())
        fail("reference to object " + std::to_string(uid) + " of " +
             std::to_string(objects_->size()));
    const PropertyListValue& entry = (*objects_)[uid];
    switch (entry.type()) {
    case PropertyListValue::Type::String:
        countObject();
        return ArchiveObject(*entry.asString());
    case PropertyListValue::Type::Integer:
        countObject();
        return ArchiveObject(*entry.asInteger());
    case PropertyListValue::Type::Real:
        countObject();
        return ArchiveObject(*entry.asReal());
    case PropertyListValue::Type::Boolean:
        countObject();
        return ArchiveObject(*entry.asBoolean());
    case PropertyListValue::Type::Data:
        countObject();
        return ArchiveObject(*entry.asData());
    case PropertyListValue::Type::Dictionary: {
        // References are followed one step only; an entry that is itself a reference is refused
        // instead of being chased.
        if (uidOf(entry))
            fail("object " + std::to_string(uid) + " is a reference, not an object");
        if (depth_ >= limits_.maxObjectDepth)
            fail("objects nested deeper than " + std::to_string(limits_.maxObjectDepth) +
                 " levels");
        ++depth_;
        // Runs on return and on a throw, so the next sibling starts from the same depth.
        ScopeExit leave([this] { --depth_; });
        const PropertyListDictionary& fields = *entry.asDictionary();
        std::string className = classNameOf(uid, fields);
        ArchiveObject value = valueObject(uid, fields, className);
        // Nil can only mean that the class is not a value class, because a nil reference has
        // already returned above.
        if (!value.isNil())
            return value;
        return recordObject(uid, fields, className);
    }
    // Any other property list type, such as a bare array, is refused: containers have to come as
    // dictionaries with a $class.
    default:
        fail("object " + std::to_string(uid) + " is a bare " + std::string(entry.typeName()));
    }
}

// Follows $class to its entry and returns the $classname found there. The $classes chain is not
// consulted, so an ancestor's name never stands in for an unknown class.
std::string KeyedUnarchiver::classNameOf(std::uint64_t uid,
                                         const PropertyListDictionary& fields) const {
    const PropertyListValue* classReference = fields.find("$class");
    std::optional<std::uint64_t> classUid = classReference ? uidOf(*classReference) : std::nullopt;
    if (!classUid)
        fail("object " + std::to_string(uid) + " has no $class");
    if (*classUid == 0 || *classUid >= objects_->size())
        fail("object " + std::to_string(uid) + " refers to a missing class entry");
    const PropertyListDictionary* entry = (*objects_)[*classUid].asDictionary();
    // A class entry that is not a dictionary ends up as a null name and fails in the same check as
    // a missing one.
    const PropertyListValue* name = entry ? entry->find("$classname") : nullptr;
    if (name == nullptr || name->asString() == nullptr)
        fail("class entry " + std::to_string(*classUid) + " has no $classname");
    return *name->asString();
}

// Collects the indexes without building anything, which lets the caller compare list lengths
// first. An empty array gives an empty list; a missing one throws.
std::vector<std::uint64_t> KeyedUnarchiver::referenceList(const PropertyListDictionary& fields,
                                                          std::string_view key,
                                                          const std::string& className) const {
    const PropertyListValue* list = fields.find(key);
    if (list == nullptr || list->asArray() == nullptr)
        fail("'" + className + "' has no " + std::string(key) + " array");
    std::vector<std::uint64_t> uids;
    uids.reserve(list->asArray()->size());
    for (const PropertyListValue& item : *list->asArray()) {
        std::optional<std::uint64_t> uid = uidOf(item);
        if (!uid)
            fail("'" + className + "' " + std::string(key) + " holds " +
                 std::string(item.typeName()) + " where an object reference belongs");
        uids.push_back(*uid);
    }
    return uids;
}

// The platform's value classes; anything else is a record. Returns nil for a record.
ArchiveObject KeyedUnarchiver::valueObject(std::uint64_t uid, const PropertyListDictionary& fields,
                                           const std::string& className) {
    auto openContainer = [&] {
        // A failed insert means this container is still being built further up. Unlike a record,
        // it does not exist until its items are done, so there is nothing to hand back. Array 5
        // holding record 6, which refers to 5 again, is refused as well.
        if (!openContainers_.insert(uid).second)
            fail("'" + className + "' object " + std::to_string(uid) + " contains itself");
        countObject();
    };
    if (className == "NSString" || className == "NSMutableString") {
        const PropertyListValue* text = fields.find("NS.string");
        if (text == nullptr || text->asString() == nullptr)
            fail("'" + className + "' object " + std::to_string(uid) + " has no NS.string");
        countObject();
        return ArchiveObject(*text->asString());
    }
    if (className == "NSDate") {
        const PropertyListValue* time = fields.find("NS.time");
        std::optional<double> seconds;
        if (time && time->asReal())
            seconds = *time->asReal();
        else if (time && time->asInteger())
            seconds = static_cast<double>(*time->asInteger());
        // Accepts a real or an integer; a missing value, another type, NaN and infinity all fail
        // here.
        if (!seconds || !std::isfinite(*seconds))
            fail("'NSDate' object " + std::to_string(uid) + " has no valid NS.time");
        countObject();
        return ArchiveObject(Date::dateWithTimeIntervalSinceReferenceDate(*seconds));
    }
    if (className == "NSData" || className == "NSMutableData") {
        const PropertyListValue* data = fields.find("NS.data");
        if (data == nullptr || data->asData() == nullptr)
            fail("'" + className + "' object " + std::to_string(uid) + " has no NS.data");
        countObject();
        return ArchiveObject(*data->asData());
    }
    if (className == "NSArray" || className == "NSMutableArray") {
        std::vector<std::uint64_t> uids = referenceList(fields, "NS.objects", className);
        openContainer();
        // Set up only after openContainer succeeds, so a refused inner visit does not erase the
        // outer one's mark. Erasing on exit lets the same array be referenced again elsewhere;
        // only nesting in itself is an error.
        ScopeExit close([&] { openContainers_.erase(uid); });
        ArchiveArray items;
        items.reserve(uids.size());
        for (std::uint64_t item : uids)
            items.push_back(objectAt(item));
        return ArchiveObject(std::move(items));
    }
    if (className == "NSDictionary" || className == "NSMutableDictionary") {
        std::vector<std::uint64_t> keys = referenceList(fields, "NS.keys", className);
        std::vector<std::uint64_t> values = referenceList(fields, "NS.objects", className);
        // The loop below reads both lists with one index, so equal lengths are required before it
        // starts.
        if (keys.size() != values.size())
            fail("'" + className + "' object " + std::to_string(uid) +
                 " has different numbers of keys and values");
        openContainer();
        ScopeExit close([&] { openContainers_.erase(uid); });
        ArchiveDictionary entries;
        entries.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            ArchiveObject key = objectAt(keys[i]);
            // Tested after the key is resolved, so both a plain text entry and an NSString
            // dictionary will do.
            if (key.asString() == nullptr)
                fail("'" + className + "' object " + std::to_string(uid) + " has a key that is " +
                     key.description() + ", not a string");
            // Entries are appended in archive order, and a repeated key is kept as a further
            // entry.
            entries.emplace_back(*key.asString(), objectAt(values[i]));
        }
        return ArchiveObject(std::move(entries));
    }
    return ArchiveObject();
}

ArchiveObject KeyedUnarchiver::recordObject(std::uint64_t uid, const PropertyListDictionary& fields,
                                            const std::string& className) {
    // Hands out the same instance for each reference to this index. Inside a cycle its
    // initWithCoder has not finished yet, so the code that receives it may store it but must not
    // count on its fields.
    if (auto found = records_.find(uid); found != records_.end())
        return ArchiveObject(found->second);
    // Comes before the factory is looked up, so no instance of a refused class is created here.
    // Value classes never reach this check.
    if (!allowed_.contains(className))
        fail("class '" + className + "' is not allowed here");
    ArchiveFactory factory = archiveClassFactory(className);
    // A class without a factory and a factory that returns null end in the same error.
    std::shared_ptr<Codable> record = factory ? factory() : nullptr;
    if (!record)
        fail("class '" + className + "' is not registered");
    countObject();
    // Known before its fields are read, so a cycle back to it finds this object.
    records_.emplace(uid, record);
    // The frame only points to the fields in the archive. While it is innermost, the decode calls
    // made by initWithCoder read this record's keys.
    frames_.push_back(Frame{&fields, className});
    ScopeExit leave([this] { frames_.pop_back(); });
    record->initWithCoder(*this);
    return ArchiveObject(record);
}

} // namespace platform
