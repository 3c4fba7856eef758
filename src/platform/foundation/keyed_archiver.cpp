/*
 * Flattens a graph of objects into one table whose entries point at each other by index. The
 * encode calls write into the innermost open record, or into the top dictionary when none is open.
 * Object values go through reference(), which appends entries, recurses into containers and runs a
 * record's encodeWithCoder, which in turn calls back into the encode methods. Entries are appended
 * or replaced in place but not removed, so an index stays good once handed out. archive() copies
 * out the result and encodedData serializes it.
 */
#include "platform/foundation/keyed_archiver.h"

#include <utility>

namespace platform {

namespace {

constexpr std::int64_t kArchiveVersion = 100000;

// Undoes a depth step however the encoding below it ends.
struct DepthStep {
    // A constructor that throws gets no destructor call, so the failed step is taken back by hand.
    // With a limit of 2, a third nested step raises the depth to 3, restores 2 and throws.
    DepthStep(std::size_t& depth, std::size_t limit) : depth(depth) {
        if (++depth > limit) {
            --depth;
            throw ArchiveError("cannot archive: objects nested deeper than " +
                               std::to_string(limit) + " levels");
        }
    }
    ~DepthStep() { --depth; }
    std::size_t& depth;
};

} // namespace

KeyedArchiver::KeyedArchiver(ArchiveLimits limits) : limits_(limits) {
    // Takes index 0, which reference() returns for nil, so the first real entry gets index 1.
    objects_.emplace_back("$null");
}

// The result may point into frames_, so it must not be kept across a call that can open another
// record.
PropertyListDictionary& KeyedArchiver::currentFields() {
    return frames_.empty() ? top_ : frames_.back().fields;
}

std::string KeyedArchiver::currentClassName() const {
    return frames_.empty() ? std::string() : frames_.back().className;
}

void KeyedArchiver::encodeObject(const ArchiveObject& object, std::string_view key) {
    // Resolved first, because encoding a nested record pushes and pops frames; once it returns,
    // the innermost frame is the caller's again.
    std::uint64_t uid = reference(object);
    currentFields().set(std::string(key), PropertyListUid{uid});
}

void KeyedArchiver::encodeDouble(double value, std::string_view key) {
    currentFields().set(std::string(key), value);
}

void KeyedArchiver::encodeInt32(std::int32_t value, std::string_view key) {
    currentFields().set(std::string(key), value);
}

void KeyedArchiver::encodeInt64(std::int64_t value, std::string_view key) {
    currentFields().set(std::string(key), value);
}

void KeyedArchiver::encodeBool(bool value, std::string_view key) {
    currentFields().set(std::string(key), value);
}

std::uint64_t KeyedArchiver::reserveSlot() {
    objects_.emplace_back(PropertyListDictionary());
    return objects_.size() - 1;
}

// Each class name gets one entry, written on first use and found through classes_ afterwards.
std::uint64_t KeyedArchiver::classReference(const std::string& name) {
    if (auto found = classes_.find(name); found != classes_.end())
        return found->second;
    PropertyListArray chain;
    for (std::string& ancestor : archiveClassChain(name))
        chain.emplace_back(std::move(ancestor));
    objects_.emplace_back(
        PropertyListDictionary{{"$classname", name}, {"$classes", std::move(chain)}});
    classes_.emplace(name, objects_.size() - 1);
    return objects_.size() - 1;
}

// Returns the index of the object's entry, writing it if needed. Only texts, by content, and
// records, by address, are looked up for reuse; a number, date, data or container gets a new entry
// at each call.
std::uint64_t KeyedArchiver::reference(const ArchiveObject& object) {
    switch (object.kind()) {
    case ArchiveObject::Kind::Nil:
        return 0;
    case ArchiveObject::Kind::String: {
        const std::string& text = *object.asString();
        if (auto found = strings_.find(text); found != strings_.end())
            return found->second;
        objects_.emplace_back(text);
        strings_.emplace(text, objects_.size() - 1);
        return objects_.size() - 1;
    }
    case ArchiveObject::Kind::Integer:
        objects_.emplace_back(*object.asInteger());
        return objects_.size() - 1;
    case ArchiveObject::Kind::Real:
        objects_.emplace_back(*object.asReal());
        return objects_.size() - 1;
    case ArchiveObject::Kind::Boolean:
        objects_.emplace_back(*object.asBoolean());
        return objects_.size() - 1;
    case ArchiveObject::Kind::Date: {
        PropertyListDictionary fields{
            {"NS.time", object.asDate()->timeIntervalSinceReferenceDate()}};
        // classReference may append an entry itself, so it runs before the append below. The first
        // date in a new archive puts its class at 1 and itself at 2.
        fields.set("$class", PropertyListUid{classReference("NSDate")});
        objects_.emplace_back(std::move(fields));
        return objects_.size() - 1;
    }
    case ArchiveObject::Kind::Data: {
        PropertyListDictionary fields{{"NS.data", *object.asData()}};
        fields.set("$class", PropertyListUid{classReference("NSMutableData")});
        objects_.emplace_back(std::move(fields));
        return objects_.size() - 1;
    }
    case ArchiveObject::Kind::Array: {
        DepthStep step(depth_, limits_.maxObjectDepth);
        // Claimed before the items: a new archive given an array of two different texts has the
        // array at 1, the texts at 2 and 3 and the class at 4. The slot is kept as an index
        // because appending can move the entries.
        std::uint64_t slot = reserveSlot();
        PropertyListArray items;
        for (const ArchiveObject& item : *object.asArray())
            items.emplace_back(PropertyListUid{reference(item)});
        PropertyListDictionary fields{{"NS.objects", std::move(items)}};
        fields.set("$class", PropertyListUid{classReference("NSArray")});
        objects_[slot] = std::move(fields);
        return slot;
    }
    case ArchiveObject::Kind::Dictionary: {
        DepthStep step(depth_, limits_.maxObjectDepth);
        std::uint64_t slot = reserveSlot();
        PropertyListArray keys, values;
        for (const auto& [key, value] : *object.asDictionary()) {
            // Keys share the text lookup with all other texts, and both lists grow together, so
            // position i in one belongs to position i in the other.
            keys.emplace_back(PropertyListUid{reference(ArchiveObject(key))});
            values.emplace_back(PropertyListUid{reference(value)});
        }
        PropertyListDictionary fields{{"NS.keys", std::move(keys)},
                                      {"NS.objects", std::move(values)}};
        fields.set("$class", PropertyListUid{classReference("NSDictionary")});
        objects_[slot] = std::move(fields);
        return slot;
    }
    case ArchiveObject::Kind::Record: {
        const Codable* record = object.record().get();
        // Checked before the depth step, so a repeated reference does not count as nesting.
        if (auto found = records_.find(record); found != records_.end())
            return found->second;
        DepthStep step(depth_, limits_.maxObjectDepth);
        std::uint64_t slot = reserveSlot();
        // Known before its fields are written, so a cycle back to it finds this slot.
        records_.emplace(record, slot);
        std::string name = record->archiveClassName();
        frames_.push_back(Frame{PropertyListDictionary(), name});
        try {
            record->encodeWithCoder(*this);
        } catch (...) {
            // Makes the enclosing record current again. The empty slot and the records_ entry stay
            // behind, so the archiver cannot be used further.
            frames_.pop_back();
            throw;
        }
        PropertyListDictionary fields = std::move(frames_.back().fields);
        frames_.pop_back();
        fields.set("$class", PropertyListUid{classReference(name)});
        objects_[slot] = std::move(fields);
        return slot;
    }
    }
    throw ArchiveError("cannot archive an object of unknown kind");
}

PropertyListValue KeyedArchiver::archive() const {
    return PropertyListDictionary{{"$version", kArchiveVersion},
                                  {"$archiver", "NSKeyedArchiver"},
                                  {"$top", top_},
                                  {"$objects", objects_}};
}

PropertyListData KeyedArchiver::encodedData(PropertyListFormat format) const {
    try {
        return dataFromPropertyList(archive(), format);
    } catch (const PropertyListError& error) {
        throw ArchiveError(std::string("cannot archive: ") + error.what());
    }
}

PropertyListData KeyedArchiver::archivedData(const ArchiveObject& root, PropertyListFormat format,
                                             std::string_view rootKey) {
    KeyedArchiver archiver;
    archiver.encodeObject(root, rootKey);
    return archiver.encodedData(format);
}

} // namespace platform
