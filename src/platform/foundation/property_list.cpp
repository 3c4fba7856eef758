/*
 * Turns binary and XML property list bytes into PropertyListValue trees and back. Reading starts
 * at propertyListFromData, which picks the format from the bytes, tries a direct reader and hands
 * the bytes to libplist when that reader gives no value. Binary bytes pass BinaryStructureCheck
 * before either reader follows an offset, because DirectBinaryReader does not test offsets itself;
 * XML bound for libplist has its nesting counted first. Writing builds a libplist node tree with
 * nodeFromValue and serializes it. Failures are thrown as PropertyListError, and the file
 * functions put the path into the message.
 */
#include "platform/foundation/property_list.h"

#include "platform/foundation/binary_property_list_reader.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/xml_property_list_reader.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

// ---------------------------------------------------------------------------------------------
// PropertyListDictionary

PropertyListDictionary::PropertyListDictionary() = default;
PropertyListDictionary::PropertyListDictionary(const PropertyListDictionary&) = default;
PropertyListDictionary::PropertyListDictionary(PropertyListDictionary&&) noexcept = default;
PropertyListDictionary& PropertyListDictionary::operator=(const PropertyListDictionary&) = default;
PropertyListDictionary&
PropertyListDictionary::operator=(PropertyListDictionary&&) noexcept = default;
PropertyListDictionary::~PropertyListDictionary() = default;

// Goes through set(), so a key listed twice keeps its first position and takes its last value.
PropertyListDictionary::PropertyListDictionary(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries)
        set(entry.first, entry.second);
}

// Small dictionaries (most of a keyed archive: every reference, string, date and class entry) are
// searched in place; a key index is kept only past kLinearSearchEntries, so a small dictionary
// costs no allocation beyond its entries. The index is built in set() and remove(), never in a
// const call, so concurrent readers stay safe.
namespace {
constexpr std::size_t kLinearSearchEntries = 16;
} // namespace

// An empty index_ means the dictionary is small, not that it has no entries. The pointer returned
// goes into entries_, so adding or removing an entry can leave it dangling.
const PropertyListValue* PropertyListDictionary::find(std::string_view key) const {
    if (index_.empty()) {
        for (const Entry& entry : entries_)
            if (entry.first == key)
                return &entry.second;
        return nullptr;
    }
    // The index maps a key to its position in entries_, not to an address, so it stays valid when
    // the vector grows and moves its entries.
    auto found = index_.find(std::string(key));
    return found == index_.end() ? nullptr : &entries_[found->second].second;
}

PropertyListValue* PropertyListDictionary::find(std::string_view key) {
    return const_cast<PropertyListValue*>(std::as_const(*this).find(key));
}

// Replaces the value of a known key in place, so its position does not change; a new key goes to
// the end. Entries therefore stay unique by key and in order of first insertion, which the index
// and operator== both rely on.
void PropertyListDictionary::set(std::string key, PropertyListValue value) {
    if (PropertyListValue* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    if (!index_.empty()) {
        // Uses the stored key, because the parameter was moved from on the line that added the
        // entry.
        index_.emplace(entries_.back().first, entries_.size() - 1);
    } else if (entries_.size() > kLinearSearchEntries) {
        // Reached when the 17th entry arrives. Entries 0 to 16 are all indexed at once, with room
        // for 34 keys so that the next additions need no rehash.
        index_.reserve(entries_.size() * 2);
        for (std::size_t i = 0; i < entries_.size(); ++i)
            index_.emplace(entries_[i].first, i);
    }
}

void PropertyListDictionary::reserve(std::size_t count) {
    entries_.reserve(count);
}

// Returns false when the key is absent. The order of the remaining entries is kept, which costs a
// shift of everything after the removed one.
bool PropertyListDictionary::remove(std::string_view key) {
    auto position = static_cast<std::size_t>(
        std::find_if(entries_.begin(), entries_.end(),
                     [&](const Entry& entry) { return entry.first == key; }) -
        entries_.begin());
    if (position == entries_.size())
        return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    // Going from 17 entries to 16 drops the whole index, so that an index exists exactly when
    // there are more than kLinearSearchEntries entries. A leftover index would make find() use it
    // and miss keys that set() adds without indexing.
    if (entries_.size() <= kLinearSearchEntries) {
        index_.clear();
        return true;
    }
    index_.erase(std::string(key));
    // Entries behind the removed one moved down by one place, so their recorded positions must
    // follow: after removing position 3, a key recorded at 7 is now at 6, while one at 2 is
    // unchanged.
    for (auto& [name, slot] : index_)
        if (slot > position)
            --slot;
    return true;
}

void PropertyListDictionary::clear() {
    entries_.clear();
    index_.clear();
}

// Order does not matter. With equal sizes and unique keys on both sides, finding each of our keys
// with an equal value on the other side is enough; no search in the opposite direction is needed.
bool PropertyListDictionary::operator==(const PropertyListDictionary& other) const {
    if (size() != other.size())
        return false;
    for (const auto& [key, value] : entries_) {
        const PropertyListValue* theirs = other.find(key);
        if (theirs == nullptr || !(*theirs == value))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// PropertyListValue

PropertyListValue::PropertyListValue() : storage_(PropertyListDictionary()) {}

std::string_view PropertyListValue::typeName() const {
    // Indexed by the position of the active alternative in storage_, so the names must stay in the
    // same order as the alternatives there.
    static constexpr std::string_view names[] = {
        "string", "integer", "real", "boolean", "date", "data", "array", "dictionary", "uid"};
    return names[storage_.index()];
}

namespace {

// ---------------------------------------------------------------------------------------------
// Checks done before libplist sees outside bytes. libplist 2.2 parses recursively and expands a
// binary object referenced from many places once per reference, so deep or widely shared input
// could exhaust the stack or memory inside it.

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kBinaryTrailerSize = 32;

[[noreturn]] void fail(const std::string& message) {
    throw PropertyListError(message);
}

// Reads the most significant byte first: 01 02 gives 1 * 256 + 2 = 258. The count must be at most
// 8, because with more the leading bytes would be shifted out of the result.
std::uint64_t readBigEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Validates the trailer, then each object reachable from the top one, without building any values.
// Ranges are tested by subtraction and division instead of addition and multiplication, since the
// numbers come from the input and could overflow 64 bits. Keeps a reference to the limits, which
// must outlive it.
class BinaryStructureCheck {
public:
    BinaryStructureCheck(std::span<const std::uint8_t> bytes, const PropertyListLimits& limits)
        : bytes_(bytes), limits_(limits) {}

    void run() {
        // The smallest size accepted is 8 bytes of magic, one byte of object and 32 of trailer, 41
        // in all. This must come first, as the trailer is found by counting back from the end.
        if (bytes_.size() < kBinaryMagic.size() + 1 + kBinaryTrailerSize)
            fail("damaged binary property list: too short for its trailer");
        const std::uint8_t* trailer = bytes_.data() + bytes_.size() - kBinaryTrailerSize;
        offsetSize_ = trailer[6];
        referenceSize_ = trailer[7];
        objectCount_ = readBigEndian(trailer + 8, 8);
        std::uint64_t top = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
        std::uint64_t end = bytes_.size() - kBinaryTrailerSize;
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
            fail("damaged binary property list: bad offset or reference size");
        if (objectCount_ == 0 || top >= objectCount_)
            fail("damaged binary property list: bad object count or top object");
        // The division gives how many whole offsets fit between the table and the trailer. With
        // the table at 90, the trailer at 100 and offsets of 2 bytes, at most 5 objects are
        // accepted. The tests before it keep the subtraction from wrapping below zero.
        if (tableOffset_ < kBinaryMagic.size() || tableOffset_ > end ||
            objectCount_ > (end - tableOffset_) / offsetSize_)
            fail("damaged binary property list: offset table outside the file");
        // Tested before walk(), which allocates three arrays with one element per object.
        if (objectCount_ > limits_.maxValues)
            fail("binary property list holds more than " + std::to_string(limits_.maxValues) +
                 " objects");
        walk(top);
    }

private:
    // What walk() needs to know of one object. For scalars referenceCount stays 0, so they are
    // finished as soon as they are opened.
    struct Object {
        std::uint64_t referencesAt = 0; // position of the first reference of a container
        std::uint64_t referenceCount = 0;
        bool isDictionary = false;
        bool isString = false;
        bool holdsNul = false; // a string with a NUL character, which libplist cannot take as a key
    };

    // Reads the length of a data, string or container object and returns where its payload
    // starts.
    std::uint64_t lengthAt(std::uint64_t offset, std::uint8_t info, std::uint64_t& length) const {
        // A low nibble below 15 is the length itself. With 15, an integer object follows that
        // holds the length: 5f 11 01 00 is a string of 256 characters whose payload starts 4 bytes
        // after its marker.
        if (info != 0x0f) {
            length = info;
            return offset + 1;
        }
        // The marker of that integer must lie before the offset table before it can be read, and
        // its high nibble must be 1. Its low nibble is the power of two that gives the size in
        // bytes.
        if (offset + 2 > tableOffset_ || (bytes_[offset + 1] & 0xf0) != 0x10)
            fail("damaged binary property list: bad length of object");
        std::size_t size = std::size_t{1} << (bytes_[offset + 1] & 0x0f);
        if (size > 8 || offset + 2 + size > tableOffset_)
            fail("damaged binary property list: bad length of object");
        length = readBigEndian(bytes_.data() + offset + 2, size);
        return offset + 2 + size;
    }

    // Requires count items of unit bytes to end at or before the offset table. The unit passed is
    // never zero: it is 1, 2 or referenceSize_, which run() has found to be at least 1.
    void requirePayload(std::uint64_t start, std::uint64_t count, std::uint64_t unit) const {
        if (start > tableOffset_ || count > (tableOffset_ - start) / unit)
            fail("damaged binary property list: object runs past its end");
    }

    // Reads one table slot and checks the object it points to, without following its references.
    // The index must be below objectCount_; run() checks that for the top object and reference()
    // for the others.
    Object parse(std::uint64_t index) const {
        const std::uint8_t* table = bytes_.data() + tableOffset_ + index * offsetSize_;
        std::uint64_t offset = readBigEndian(table, offsetSize_);
        if (offset < kBinaryMagic.size() || offset >= tableOffset_)
            fail("damaged binary property list: object offset outside the file");
        std::uint8_t marker = bytes_[offset];
        std::uint8_t info = marker & 0x0f;
        Object object;
        std::uint64_t length = 0;
        switch (marker >> 4) {
        case 0x0:
            // Of this group only false (08) and true (09) are accepted; null and fill bytes are
            // refused.
            if (marker != 0x08 && marker != 0x09)
                fail("unsupported object in binary property list");
            break;
        case 0x1:
            // The size is 2 to the power of info, so 4 stands for 16 bytes. Such integers pass
            // here, and DirectBinaryReader leaves them to libplist.
            if (info > 4)
                fail("damaged binary property list: bad integer size");
            requirePayload(offset + 1, std::uint64_t{1} << info, 1);
            break;
        case 0x2:
            if (info != 2 && info != 3)
                fail("damaged binary property list: bad real size");
            requirePayload(offset + 1, std::uint64_t{1} << info, 1);
            break;
        case 0x3:
            if (marker != 0x33)
                fail("damaged binary property list: bad date");
            requirePayload(offset + 1, 8, 1);
            break;
        case 0x4:
        case 0x5: {
            // The payload range must be confirmed before memchr, which reads all length bytes.
            // Data shares this path but is never marked as a string, so it cannot serve as a
            // dictionary key.
            std::uint64_t start = lengthAt(offset, info, length);
            requirePayload(start, length, 1);
            object.isString = (marker >> 4) == 0x5;
            object.holdsNul =
                object.isString && std::memchr(bytes_.data() + start, 0, length) != nullptr;
            break;
        }
        case 0x6: {
            std::uint64_t start = lengthAt(offset, info, length);
            // The length counts 16-bit units, not bytes, hence the unit of 2. A NUL needs both
            // bytes of one unit to be zero; a single zero byte is ordinary, as in 00 41 for the
            // letter A.
            requirePayload(start, length, 2);
            object.isString = true;
            for (std::uint64_t i = 0; i < length && !object.holdsNul; ++i)
                object.holdsNul = bytes_[start + 2 * i] == 0 && bytes_[start + 2 * i + 1] == 0;
            break;
        }
        case 0x8:
            requirePayload(offset + 1, info + 1u, 1);
            if (info > 7)
                fail("damaged binary property list: bad uid size");
            break;
        case 0xa:
            object.referencesAt = lengthAt(offset, info, length);
            object.referenceCount = length;
            requirePayload(object.referencesAt, length, referenceSize_);
            break;
        case 0xd:
            object.referencesAt = lengthAt(offset, info, length);
            // The length counts pairs, and each pair has two references. The test comes before the
            // doubling, because a wrapped product could be small enough to pass requirePayload.
            if (length > std::numeric_limits<std::uint64_t>::max() / 2)
                fail("damaged binary property list: bad dictionary size");
            object.referenceCount = length * 2;
            object.isDictionary = true;
            requirePayload(object.referencesAt, object.referenceCount, referenceSize_);
            break;
        default:
            fail("unsupported object in binary property list");
        }
        return object;
    }

    // Reads the i-th reference of a container. For a dictionary of n pairs, 0 to n - 1 are its
    // keys and n to 2n - 1 the values in the same order.
    std::uint64_t reference(const Object& object, std::uint64_t i) const {
        std::uint64_t target =
            readBigEndian(bytes_.data() + object.referencesAt + i * referenceSize_, referenceSize_);
        if (target >= objectCount_)
            fail("damaged binary property list: reference to a missing object");
        return target;
    }

    // Depth-first over the object graph without recursion: finds cycles, the deepest nesting and
    // the number of values the tree expands to.
    void walk(std::uint64_t top) {
        // Open means the object is on the path now being followed, so meeting it again is a cycle.
        // Done means its totals are final, so an object shared by several containers is walked
        // once but counted for each reference.
        enum : std::uint8_t { Unvisited, Open, Done };
        std::vector<std::uint8_t> state(objectCount_, Unvisited);
        std::vector<std::uint32_t> depth(objectCount_, 0);
        std::vector<std::uint64_t> values(objectCount_, 0);
        struct Frame {
            std::uint64_t index;
            Object object;
            std::uint64_t next = 0;
        };
        std::vector<Frame> stack;
        auto open = [&](std::uint64_t index) {
            if (stack.size() >= limits_.maxDepth)
                fail("property list is nested deeper than " + std::to_string(limits_.maxDepth) +
                     " levels");
            state[index] = Open;
            stack.push_back({index, parse(index)});
        };
        open(top);
        while (!stack.empty()) {
            // This reference is good only until open() pushes onto the stack, which may move the
            // frames. That is why the child and isKey are copied out and next is advanced before
            // open() is called, and why frame is not used after it.
            Frame& frame = stack.back();
            if (frame.next < frame.object.referenceCount) {
                std::uint64_t child = reference(frame.object, frame.next);
                bool isKey =
                    frame.object.isDictionary && frame.next < frame.object.referenceCount / 2;
                ++frame.next;
                if (state[child] == Open)
                    fail("damaged binary property list: an object contains itself");
                if (state[child] == Unvisited)
                    open(child);
                // Tested for each key reference, even when the object was visited before, since
                // the same object may have been met first as a plain value. The parse is repeated
                // because a visited object's description is not kept.
                if (isKey) {
                    Object key = parse(child);
                    if (!key.isString || key.holdsNul)
                        fail("damaged binary property list: dictionary key is not a plain string");
                }
                continue;
            }
            std::uint32_t deepest = 0;
            // Starts at 1 for the object itself. An array that refers twice to one array of 10
            // strings expands to 1 + 11 + 11 = 23 values, although the file may hold far fewer
            // objects.
            std::uint64_t count = 1;
            for (std::uint64_t i = 0; i < frame.object.referenceCount; ++i) {
                std::uint64_t child = reference(frame.object, i);
                deepest = std::max(deepest, depth[child]);
                count += values[child];
                // Tested after each addition, so the sum is stopped at the first step past the
                // limit and no stored total is above it.
                if (count > limits_.maxValues)
                    fail("property list expands to more than " + std::to_string(limits_.maxValues) +
                         " values");
            }
            depth[frame.index] = deepest + 1;
            values[frame.index] = count;
            state[frame.index] = Done;
            stack.pop_back();
        }
    }

    std::span<const std::uint8_t> bytes_;
    const PropertyListLimits& limits_;
    std::uint64_t offsetSize_ = 0;
    std::uint64_t referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
};

// Reads a binary property list that passed BinaryStructureCheck straight into values, giving
// what libplist's reading gives. A value whose reading by libplist is not plain (an integer of 16
// bytes, a uid of 3, 5, 6 or 7 bytes or past 32 bits, a real that is not a number, a date outside
// whole seconds of 32 bits, ASCII text with a NUL or a byte past ASCII, UTF-16 text that is empty
// or holds a NUL character or a lone surrogate) makes it answer none, and the bytes go to libplist.
class DirectBinaryReader {
public:
    // Takes the trailer as it stands, so BinaryStructureCheck must have accepted these same bytes
    // before.
    explicit DirectBinaryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
        const std::uint8_t* trailer = bytes_.data() + bytes_.size() - kBinaryTrailerSize;
        offsetSize_ = trailer[6];
        referenceSize_ = trailer[7];
        top_ = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
    }

    // One value that cannot be read directly discards the whole result, so the caller gets either
    // a complete tree or none. An empty answer does not mean the bytes are damaged.
    std::optional<PropertyListValue> read() {
        PropertyListValue value;
        if (!readObject(top_, value))
            return std::nullopt;
        return value;
    }

private:
    // The checks made sure of every offset, length and reference read here.
    std::uint64_t offsetOf(std::uint64_t index) const {
        return readBigEndian(bytes_.data() + tableOffset_ + index * offsetSize_, offsetSize_);
    }

    std::uint64_t lengthAt(std::uint64_t offset, std::uint8_t info, std::uint64_t& length) const {
        if (info != 0x0f) {
            length = info;
            return offset + 1;
        }
        const std::size_t size = std::size_t{1} << (bytes_[offset + 1] & 0x0f);
        length = readBigEndian(bytes_.data() + offset + 2, size);
        return offset + 2 + size;
    }

    std::uint64_t reference(std::uint64_t at, std::uint64_t i) const {
        return readBigEndian(bytes_.data() + at + i * referenceSize_, referenceSize_);
    }

    // UTF-16 (big-endian) as UTF-8; false for empty text (which libplist refuses), a NUL
    // character or a surrogate out of its pair.
    bool appendUtf16(std::uint64_t start, std::uint64_t units, std::string& text) const {
        if (units == 0)
            return false;
        // Three bytes per unit is the most that can be needed: a unit below 0x10000 takes up to
        // three, and a surrogate pair takes four for its two units.
        text.reserve(units * 3);
        for (std::uint64_t i = 0; i < units; ++i) {
            std::uint32_t unit =
                static_cast<std::uint32_t>(readBigEndian(bytes_.data() + start + 2 * i, 2));
            // A trailing surrogate seen here has no leading one before it, since a proper pair
            // consumes both of its units below.
            if (unit == 0 || (unit >= 0xdc00 && unit <= 0xdfff))
                return false;
            if (unit >= 0xd800 && unit <= 0xdbff) {
                if (i + 1 >= units)
                    return false;
                const auto trail =
                    static_cast<std::uint32_t>(readBigEndian(bytes_.data() + start + 2 * ++i, 2));
                if (trail < 0xdc00 || trail > 0xdfff)
                    return false;
                // Each half carries ten bits. For d83d de00 they are 3d and 200, so the result is
                // 10000 + f400 + 200 = 1f600, all in hexadecimal.
                unit = 0x10000 + ((unit & 0x3ff) << 10) + (trail & 0x3ff);
            }
            if (unit < 0x80) {
                text.push_back(static_cast<char>(unit));
            } else if (unit < 0x800) {
                text.push_back(static_cast<char>(0xc0 | (unit >> 6)));
                text.push_back(static_cast<char>(0x80 | (unit & 0x3f)));
            } else if (unit < 0x10000) {
                // Three-byte form, the lead byte holding the top four bits and the others six
                // each: 20ac becomes e2 82 ac.
                text.push_back(static_cast<char>(0xe0 | (unit >> 12)));
                text.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3f)));
                text.push_back(static_cast<char>(0x80 | (unit & 0x3f)));
            } else {
                text.push_back(static_cast<char>(0xf0 | (unit >> 18)));
                text.push_back(static_cast<char>(0x80 | ((unit >> 12) & 0x3f)));
                text.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3f)));
                text.push_back(static_cast<char>(0x80 | (unit & 0x3f)));
            }
        }
        return true;
    }

    // Fills value from one object and calls itself for the members of containers. It returns false
    // as soon as something must be left to libplist, and value may then be partly filled. An
    // object referenced twice is read twice, which is why walk() limits the expanded count
    // beforehand.
    bool readObject(std::uint64_t index, PropertyListValue& value) const {
        const std::uint64_t offset = offsetOf(index);
        const std::uint8_t marker = bytes_[offset];
        const std::uint8_t info = marker & 0x0f;
        const std::uint8_t* payload = bytes_.data() + offset + 1;
        std::uint64_t length = 0;
        switch (marker >> 4) {
        case 0x0:
            value = marker == 0x09;
            return true;
        case 0x1:
            if (info > 3)
                return false;
            // Shorter integers are read as unsigned and only 8 bytes can give a negative number: a
            // single ff is 255, while eight of them are -1.
            value = static_cast<std::int64_t>(readBigEndian(payload, std::size_t{1} << info));
            return true;
        case 0x2: {
            const std::uint64_t raw = readBigEndian(payload, std::size_t{1} << info);
            if (info == 2) {
                float single = 0;
                // Narrowed to 32 bits before the copy, so that the float receives exactly its own
                // four bytes on any byte order.
                const auto bits = static_cast<std::uint32_t>(raw);
                std::memcpy(&single, &bits, sizeof single);
                value = static_cast<double>(single);
            } else {
                double real = 0;
                std::memcpy(&real, &raw, sizeof real);
                value = real;
            }
            // Not a number is never equal to itself: libplist's reading stays the one to compare.
            return !std::isnan(*value.asReal());
        }
        case 0x3: {
            const std::uint64_t raw = readBigEndian(payload, 8);
            double interval = 0;
            std::memcpy(&interval, &raw, sizeof interval);
            // Whole seconds and microseconds, as libplist hands a date over.
            if (!(interval > -2147483648.0 && interval < 2147483648.0))
                return false;
            // The range test before this is needed because converting a double that does not fit
            // into 32 bits is undefined. Being written as a negated condition, it turns away NaN
            // as well.
            const auto seconds = static_cast<std::int32_t>(interval);
            // The fraction is cut to whole microseconds, not rounded: 10.25 gives 10 seconds and
            // 250000 microseconds.
            const auto microseconds = static_cast<std::int32_t>(
                std::fabs((interval - static_cast<std::int64_t>(interval)) * 1000000));
            value = Date::dateWithTimeIntervalSinceReferenceDate(seconds + microseconds / 1e6);
            return true;
        }
        case 0x4: {
            const std::uint64_t start = lengthAt(offset, info, length);
            const std::uint8_t* begin = bytes_.data() + start;
            value = PropertyListData(begin, begin + length);
            return true;
        }
        case 0x5: {
            const std::uint64_t start = lengthAt(offset, info, length);
            const auto* text = reinterpret_cast<const char*>(bytes_.data() + start);
            // Plain ASCII only: libplist reads a NUL or a byte past ASCII in its own way.
            if (std::any_of(text, text + length,
                            [](char c) { return c == 0 || static_cast<unsigned char>(c) >= 0x80; }))
                return false;
            value = std::string(text, length);
            return true;
        }
        case 0x6: {
            const std::uint64_t start = lengthAt(offset, info, length);
            std::string text;
            if (!appendUtf16(start, length, text))
                return false;
            value = std::move(text);
            return true;
        }
        case 0x8: {
            const std::size_t size = info + 1u;
            if (size != 1 && size != 2 && size != 4 && size != 8)
                return false;
            const std::uint64_t uid = readBigEndian(payload, size);
            if (uid > UINT32_MAX)
                return false;
            value = PropertyListUid{uid};
            return true;
        }
        case 0xa: {
            const std::uint64_t at = lengthAt(offset, info, length);
            // Elements are created up front and filled in place. The length cannot be out of
            // proportion to the input, because each element has a reference of at least one byte
            // in the checked payload.
            PropertyListArray array(length);
            for (std::uint64_t i = 0; i < length; ++i)
                if (!readObject(reference(at, i), array[i]))
                    return false;
            value = std::move(array);
            return true;
        }
        case 0xd: {
            const std::uint64_t at = lengthAt(offset, info, length);
            PropertyListDictionary dictionary;
            dictionary.reserve(length);
            for (std::uint64_t i = 0; i < length; ++i) {
                PropertyListValue key;
                PropertyListValue item;
                // The conditions run in order: the key is read, confirmed to be a string, and only
                // then is its value read from the second half of the references. With 2 pairs, key
                // 0 goes with reference 2 and key 1 with reference 3.
                if (!readObject(reference(at, i), key) || !key.asString() ||
                    !readObject(reference(at, length + i), item))
                    return false;
                // If a key occurs twice, the later value replaces the earlier one at the earlier
                // position.
                dictionary.set(*key.asString(), std::move(item));
            }
            value = std::move(dictionary);
            return true;
        }
        default:
            return false;
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t offsetSize_ = 0;
    std::uint64_t referenceSize_ = 0;
    std::uint64_t top_ = 0;
    std::uint64_t tableOffset_ = 0;
};

// Counts element nesting the way any XML reader must see it: comments, CDATA sections,
// declarations and quoted attribute values are skipped, so no tag hides inside them. Counting
// every open element (not only arrays and dictionaries) errs on the safe side.
void checkXmlNesting(std::string_view text, const PropertyListLimits& limits) {
    // The <plist> element and a leaf element such as <string> come on top of the value nesting.
    const std::size_t maxElements = limits.maxDepth + 2;
    std::size_t depth = 0;
    std::size_t position = 0;
    // Moves position behind the next terminator. Without one the text is refused, because no later
    // tag could be told from the content of the open construct.
    auto skipPast = [&](std::string_view terminator, const char* what) {
        std::size_t end = text.find(terminator, position);
        if (end == std::string_view::npos)
            fail(std::string("damaged XML property list: unterminated ") + what);
        position = end + terminator.size();
    };
    while ((position = text.find('<', position)) != std::string_view::npos) {
        std::string_view rest = text.substr(position);
        // The longer openings must be tried before the plain declaration, which is a prefix of
        // both comments and CDATA sections and would end them at their first closing bracket.
        if (rest.starts_with("<!--")) {
            skipPast("-->", "comment");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>", "CDATA section");
        } else if (rest.starts_with("<?")) {
            skipPast("?>", "processing instruction");
        } else if (rest.starts_with("<!")) {
            skipPast(">", "declaration");
        } else if (rest.starts_with("</")) {
            // Depth is unsigned, so a closing tag without an opening one must not take it below
            // zero, where it would wrap to a huge number.
            if (depth > 0)
                --depth;
            skipPast(">", "closing tag");
        } else {
            char quote = 0;
            bool selfClosing = false;
            std::size_t i = position + 1;
            for (; i < text.size(); ++i) {
                char c = text[i];
                // Inside quotes only the same quote character has a meaning, so a closing bracket
                // or the other kind of quote in an attribute value does not end the tag.
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    selfClosing = text[i - 1] == '/';
                    break;
                }
            }
            if (i >= text.size())
                fail("damaged XML property list: unterminated tag");
            position = i + 1;
            // A self-closing element holds nothing and adds no level. The increment happens only
            // for the others, and their closing tags take it back.
            if (!selfClosing && ++depth > maxElements)
                fail("property list is nested deeper than " + std::to_string(limits.maxDepth) +
                     " levels");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Conversion between libplist's nodes and values.

struct NodeDeleter {
    // plist_free releases a node with everything below it. Only the root of a tree, or a node not
    // yet attached to one, may therefore have such an owner; nodes reached through a container are
    // borrowed.
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using NodePointer = std::unique_ptr<void, NodeDeleter>;

// For what libplist allocates with malloc and leaves to the caller: iterators, the keys an
// iteration returns and the serialized output.
struct MallocDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

// Copies a node and its descendants into values, so the tree can be freed afterwards. The root is
// passed as depth 1, and each container passes its own depth plus one to its members.
PropertyListValue valueFromNode(plist_t node, std::size_t depth, const PropertyListLimits& limits) {
    if (depth > limits.maxDepth)
        fail("property list is nested deeper than " + std::to_string(limits.maxDepth) + " levels");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        // Binary and XML integers are signed 64-bit; libplist hands them over as unsigned.
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The cast keeps the 64 bits and changes only how they are read: 2^64 - 1 becomes -1.
        return static_cast<std::int64_t>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // The pointer belongs to the node, so the text is copied. The length comes from libplist,
        // and a missing pointer gives an empty string.
        return std::string(text == nullptr ? "" : text, text == nullptr ? 0 : length);
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return Date::dateWithTimeIntervalSinceReferenceDate(seconds + microseconds / 1e6);
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (bytes == nullptr)
            return PropertyListData();
        auto begin = reinterpret_cast<const std::uint8_t*>(bytes);
        return PropertyListData(begin, begin + length);
    }
    case PLIST_UID: {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return PropertyListUid{value};
    }
    case PLIST_ARRAY: {
        PropertyListArray array;
        array.reserve(plist_array_get_size(node));
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        std::unique_ptr<void, MallocDeleter> iteratorOwner(iterator);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, iterator, &item);
            // A null item is the end of the iteration; libplist has no other signal for it.
            if (item == nullptr)
                break;
            array.push_back(valueFromNode(item, depth + 1, limits));
        }
        return array;
    }
    case PLIST_DICT: {
        PropertyListDictionary dictionary;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        std::unique_ptr<void, MallocDeleter> iteratorOwner(iterator);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            // Each step hands over a newly allocated key. It is owned before anything else
            // happens, so it is freed on the last step and also when converting the item throws.
            std::unique_ptr<char, MallocDeleter> keyOwner(key);
            if (item == nullptr)
                break;
            dictionary.set(key == nullptr ? std::string() : std::string(key),
                           valueFromNode(item, depth + 1, limits));
        }
        return dictionary;
    }
    default:
        fail("property list holds a value of unknown type");
    }
}

// libplist takes strings and keys as C strings, so text after a NUL would be lost without notice:
// a, NUL, b would be written as a alone. Refusing keeps the written file equal to the value.
std::string checkedText(const std::string& text, const char* what) {
    if (text.find('\0') != std::string::npos)
        fail(std::string("cannot write property list: a ") + what + " holds a NUL character");
    return text;
}

// Builds a libplist node for a value and its members. The result is owned by the caller until it
// is released into a container, so an exception halfway through frees what was built so far.
NodePointer nodeFromValue(const PropertyListValue& value) {
    switch (value.type()) {
    case PropertyListValue::Type::String:
        return NodePointer(plist_new_string(checkedText(*value.asString(), "string").c_str()));
    case PropertyListValue::Type::Integer:
        // Goes through the unsigned type with its bits unchanged, so -1 is passed as 2^64 - 1;
        // valueFromNode makes the opposite cast.
        return NodePointer(plist_new_uint(static_cast<std::uint64_t>(*value.asInteger())));
    case PropertyListValue::Type::Real:
        return NodePointer(plist_new_real(*value.asReal()));
    case PropertyListValue::Type::Boolean:
        return NodePointer(plist_new_bool(*value.asBoolean() ? 1 : 0));
    case PropertyListValue::Type::Date: {
        double interval = value.asDate()->timeIntervalSinceReferenceDate();
        // Rounding down instead of toward zero keeps the microseconds from being negative: -1.5 is
        // split into -2 seconds and 500000 microseconds.
        double whole = std::floor(interval);
        if (!std::isfinite(interval) || whole < std::numeric_limits<std::int32_t>::min() ||
            whole > std::numeric_limits<std::int32_t>::max())
            fail("cannot write property list: date outside the years 1933 to 2069");
        auto microseconds = static_cast<std::int32_t>(std::llround((interval - whole) * 1e6));
        // Rounding can fill up the second: 5.9999999 gives 1000000 microseconds and is carried
        // over to 6 and 0. In the last second that fits 32 bits there is nothing to carry into, so
        // the split stays as it is.
        if (microseconds >= 1'000'000 && whole < std::numeric_limits<std::int32_t>::max()) {
            whole += 1;
            microseconds = 0;
        }
        return NodePointer(plist_new_date(static_cast<std::int32_t>(whole), microseconds));
    }
    case PropertyListValue::Type::Data: {
        const PropertyListData& data = *value.asData();
        return NodePointer(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    case PropertyListValue::Type::Uid:
        return NodePointer(plist_new_uid(value.asUid()->value));
    case PropertyListValue::Type::Array: {
        NodePointer array(plist_new_array());
        // Appending passes ownership of the item to the array, hence release(). The array itself
        // stays owned here, so a failure in a later item frees the earlier ones with it.
        for (const PropertyListValue& item : *value.asArray())
            plist_array_append_item(array.get(), nodeFromValue(item).release());
        return array;
    }
    case PropertyListValue::Type::Dictionary: {
        NodePointer dictionary(plist_new_dict());
        for (const auto& [key, item] : *value.asDictionary()) {
            // The key is checked before the item is converted, so a bad key costs no work on what
            // may be a large subtree.
            std::string checkedKey = checkedText(key, "dictionary key");
            NodePointer node = nodeFromValue(item);
            plist_dict_set_item(dictionary.get(), checkedKey.c_str(), node.release());
        }
        return dictionary;
    }
    }
    fail("property list holds a value of unknown type");
}

// Leaves out the two version digits on purpose of the error: another version is still taken as
// binary and then refused by checkBinaryStructure as an unsupported version, instead of being
// searched for XML.
bool isBinary(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0;
}

} // namespace

PropertyListValue propertyListFromData(std::span<const std::uint8_t> bytes,
                                       const PropertyListLimits& limits) {
    if (bytes.empty())
        fail("not a property list: no data");
    // libplist takes lengths as 32 bits, so a larger limit is lowered to that; otherwise the casts
    // in the libplist readers would cut the size.
    std::size_t maxBytes = std::min<std::size_t>(limits.maxBytes, UINT32_MAX);
    if (bytes.size() > maxBytes)
        fail("property list is larger than " + std::to_string(maxBytes) + " bytes");

    if (isBinary(bytes)) {
        // Damaged structure throws out of this call, so libplist is reached only by bytes that
        // passed the check but hold a value the direct reader leaves alone.
        if (auto value = readCommonBinaryPropertyList(bytes, limits))
            return std::move(*value);
        return readBinaryPropertyListWithLibplist(bytes, limits);
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The tag may stand anywhere, since a declaration, a document type or comments can come before
    // it. The search is on single bytes, so XML in a 16-bit encoding does not match and is
    // refused.
    if (text.find("<plist") == std::string_view::npos)
        fail("not a property list: neither binary nor XML");
    if (auto value = readCommonXmlPropertyList(text, limits))
        return std::move(*value);
    return readXmlPropertyListWithLibplist(text, limits);
}

namespace {

// Both binary entry points call this themselves, as each can be called without
// propertyListFromData. The size and the full 8-byte magic are settled first, and then the object
// graph is walked.
void checkBinaryStructure(std::span<const std::uint8_t> bytes, const PropertyListLimits& limits) {
    if (bytes.size() > std::min<std::size_t>(limits.maxBytes, UINT32_MAX))
        fail("property list is larger than " +
             std::to_string(std::min<std::size_t>(limits.maxBytes, UINT32_MAX)) + " bytes");
    if (bytes.size() < kBinaryMagic.size() ||
        std::memcmp(bytes.data(), kBinaryMagic.data(), kBinaryMagic.size()) != 0)
        fail("unsupported binary property list version");
    BinaryStructureCheck(bytes, limits).run();
}

} // namespace

std::optional<PropertyListValue> readCommonBinaryPropertyList(std::span<const std::uint8_t> bytes,
                                                              const PropertyListLimits& limits) {
    checkBinaryStructure(bytes, limits);
    return DirectBinaryReader(bytes).read();
}

PropertyListValue readBinaryPropertyListWithLibplist(std::span<const std::uint8_t> bytes,
                                                     const PropertyListLimits& limits) {
    // Repeated although the direct reader may just have made the same check: this function does
    // not assume that its caller tried the other one.
    checkBinaryStructure(bytes, limits);
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::uint32_t>(bytes.size()), &root);
    if (root == nullptr)
        fail("damaged binary property list");
    // Takes the tree before the conversion starts, so it is freed when valueFromNode returns and
    // also when it throws.
    NodePointer owner(root);
    return valueFromNode(root, 1, limits);
}

PropertyListValue readXmlPropertyListWithLibplist(std::string_view text,
                                                  const PropertyListLimits& limits) {
    // Only the 32-bit length is tested here; limits.maxBytes is applied by propertyListFromData
    // before it calls this.
    if (text.size() > UINT32_MAX)
        fail("property list is larger than " + std::to_string(UINT32_MAX) + " bytes");
    // Must come before the parse, because libplist follows nested elements by recursion and the
    // stack could run out before valueFromNode gets to test any depth.
    checkXmlNesting(text, limits);
    plist_t root = nullptr;
    plist_from_xml(text.data(), static_cast<std::uint32_t>(text.size()), &root);
    if (root == nullptr)
        fail("damaged XML property list");
    NodePointer owner(root);
    return valueFromNode(root, 1, limits);
}

// Throws when a value has no written form, such as text with a NUL or a date out of range, and
// when libplist returns no output. The output is copied into the result before its buffer is
// freed.
PropertyListData dataFromPropertyList(const PropertyListValue& value, PropertyListFormat format) {
    NodePointer root = nodeFromValue(value);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == PropertyListFormat::Binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    if (bytes == nullptr)
        fail("cannot write property list");
    std::unique_ptr<char, MallocDeleter> owner(bytes);
    auto begin = reinterpret_cast<const std::uint8_t*>(bytes);
    return PropertyListData(begin, begin + length);
}

PropertyListValue readPropertyListFile(const std::filesystem::path& path,
                                       const PropertyListLimits& limits) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        fail("cannot read property list '" + path.string() + "': " + error.message());
    // Decided from the size on disk, before a buffer of that size is allocated.
    if (size > limits.maxBytes)
        fail("cannot read property list '" + path.string() + "': larger than " +
             std::to_string(limits.maxBytes) + " bytes");
    std::ifstream file(path, std::ios::binary);
    PropertyListData bytes(static_cast<std::size_t>(size));
    // A single test covers a file that could not be opened and one that became shorter since its
    // size was taken. An empty file passes here and is refused by propertyListFromData as having
    // no data.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        fail("cannot read property list '" + path.string() + "'");
    try {
        return propertyListFromData(bytes, limits);
    } catch (const PropertyListError& problem) {
        // Thrown again with the path in front, since the parsing functions know only the bytes and
        // not where they came from.
        fail("cannot read property list '" + path.string() + "': " + problem.what());
    }
}

void writePropertyListFile(const std::filesystem::path& path, const PropertyListValue& value,
                           PropertyListFormat format) {
    // Conversion is finished before the file is touched, so a value that cannot be written leaves
    // an existing file as it was.
    PropertyListData bytes = dataFromPropertyList(value, format);
    std::string error;
    if (!FileManager::defaultManager().writeAtomically(path.string(), bytes, &error))
        fail("cannot write property list '" + path.string() + "': " + error);
}

} // namespace platform
