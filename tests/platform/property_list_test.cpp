/*
 * Checks that property lists survive writing and reading in the XML and binary forms, and that
 * input which is damaged, too large or too deep ends in a PropertyListError. One sample dictionary
 * with every kind of value feeds most round trips, while small builders assemble binary files byte
 * by byte to get cyclic, shared or malformed objects. The fast readers of both forms are compared
 * with the libplist ones: each gives the same value or returns nothing. propertyListFromData must
 * match the libplist answer either way.
 */
#include "platform/foundation/binary_property_list_reader.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/xml_property_list_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

using namespace platform;

namespace {

PropertyListDictionary everyKind() {
    PropertyListDictionary nested{{"inner", PropertyListArray{1, "two", 3.5}}};
    // The round-trip test counts these 13 entries and expects "string" first and "dictionary"
    // last, so change both together. The dates are whole seconds because XML keeps no fractions.
    // `large` does not fit in 32 bits, and `real` has enough digits to show a loss of precision.
    return PropertyListDictionary{
        {"string", "Kaffee für zwei & <Tee>"},
        {"empty", ""},
        {"integer", 42},
        {"negative", -7},
        {"large", std::int64_t{1} << 40},
        {"real", 0.1234567890123456},
        {"true", true},
        {"false", false},
        {"date", Date::dateWithTimeIntervalSinceReferenceDate(386'000'000)},
        {"before2001", Date::dateWithTimeIntervalSinceReferenceDate(-86'400 * 365)},
        {"data", PropertyListData{0, 1, 2, 255}},
        {"array", PropertyListArray{"a", PropertyListArray{}, PropertyListDictionary{}}},
        {"dictionary", nested},
    };
}

// A binary property list with two-byte offsets and references, from its encoded objects.
std::vector<std::uint8_t> binaryPlist(const std::vector<std::vector<std::uint8_t>>& objects,
                                      std::uint64_t top = 0) {
    // The file is this 8-byte header, the objects, the table of their offsets and a 32-byte
    // trailer. No object is checked, so callers can pass malformed ones.
    std::vector<std::uint8_t> bytes = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint16_t> offsets;
    for (const auto& object : objects) {
        // Taken before the object is appended, so it is the object's first byte. Objects of 5 and
        // 2 bytes start at 8 and 13, and the table then starts at 15. Two-byte offsets limit the
        // objects to the first 64 KiB.
        offsets.push_back(static_cast<std::uint16_t>(bytes.size()));
        bytes.insert(bytes.end(), object.begin(), object.end());
    }
    std::uint64_t tableOffset = bytes.size();
    // Numbers in this format are big-endian: offset 13 is written as 0, 13.
    for (std::uint16_t offset : offsets) {
        bytes.push_back(offset >> 8);
        bytes.push_back(offset & 0xff);
    }
    auto put64 = [&](std::uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    // The trailer starts with these eight bytes, of which the last two are the widths of an offset
    // and of a reference. The number of objects, the index of the top object and the position of
    // the table follow as 64-bit values.
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 2, 2});
    put64(objects.size());
    put64(top);
    put64(tableOffset);
    return bytes;
}

// An array object whose elements are the given two-byte references.
std::vector<std::uint8_t> arrayOf(const std::vector<std::uint16_t>& references) {
    // The high half of the marker byte means array and the low half is the count, so one reference
    // to object 5 gives a1 00 05. This holds up to 14 references; a low half of 15 would announce
    // a separate count.
    std::vector<std::uint8_t> object = {static_cast<std::uint8_t>(0xa0 | references.size())};
    for (std::uint16_t reference : references) {
        object.push_back(reference >> 8);
        object.push_back(reference & 0xff);
    }
    return object;
}

// Copies byte for byte, so a NUL inside a std::string is kept.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string asText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Every array is closed again, so the depth is the only ground for refusing the text.
std::string nestedXmlArrays(int depth) {
    std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        text += "<array>";
    for (int i = 0; i < depth; ++i)
        text += "</array>";
    return text + "</plist>";
}

// GetParam gives the form under test, so each TEST_P below runs once for XML and once for binary.
class PropertyListFormats : public ::testing::TestWithParam<PropertyListFormat> {};

TEST_P(PropertyListFormats, EveryKindOfValueRoundTrips) {
    PropertyListValue original = everyKind();
    // The reader is not told the form; it has to recognise it from the bytes.
    PropertyListValue back = propertyListFromData(dataFromPropertyList(original, GetParam()));
    EXPECT_EQ(back, original);

    // Key order survives, so rewriting an unchanged file gives the same bytes.
    std::vector<std::string> keys;
    for (const auto& entry : *back.asDictionary())
        keys.push_back(entry.first);
    // Stops the test here if entries are lost, since front and back need a list that is not empty.
    ASSERT_EQ(keys.size(), 13u);
    EXPECT_EQ(keys.front(), "string");
    EXPECT_EQ(keys.back(), "dictionary");
    // Comparing bytes shows the order of the keys, which the comparison of values above cannot, as
    // equality of dictionaries ignores it.
    EXPECT_EQ(dataFromPropertyList(back, GetParam()), dataFromPropertyList(original, GetParam()));
}

TEST_P(PropertyListFormats, UidsAreKeptInBinaryAndBecomeDictionariesInXml) {
    PropertyListValue original = PropertyListArray{PropertyListUid{7}};
    PropertyListValue back = propertyListFromData(dataFromPropertyList(original, GetParam()));
    const PropertyListValue& item = back.asArray()->at(0);
    // The binary form has a type of its own for uids. XML has none and stores a dictionary with
    // the single key CF$UID.
    if (GetParam() == PropertyListFormat::Binary) {
        EXPECT_EQ(item, PropertyListValue(PropertyListUid{7}));
    } else {
        // An assertion and not an expectation, because the next line dereferences the pointer.
        ASSERT_NE(item.asDictionary(), nullptr);
        EXPECT_EQ(*item.asDictionary()->find("CF$UID"), PropertyListValue(7));
    }
}

TEST_P(PropertyListFormats, DatesKeepTheirPrecisionOfTheForm) {
    // A quarter is exact in a double, so the binary form must return it unchanged, while XML dates
    // stop at whole seconds.
    Date date = Date::dateWithTimeIntervalSinceReferenceDate(400'000'000.25);
    PropertyListValue back = propertyListFromData(dataFromPropertyList(date, GetParam()));
    ASSERT_NE(back.asDate(), nullptr);
    double expected = GetParam() == PropertyListFormat::Binary ? 400'000'000.25 : 400'000'000;
    EXPECT_DOUBLE_EQ(back.asDate()->timeIntervalSinceReferenceDate(), expected);
}

// The last argument names the runs Xml and Binary instead of 0 and 1, so a failure tells which
// form it came from.
INSTANTIATE_TEST_SUITE_P(, PropertyListFormats,
                         ::testing::Values(PropertyListFormat::Xml, PropertyListFormat::Binary),
                         [](const auto& info) {
                             return info.param == PropertyListFormat::Xml ? "Xml" : "Binary";
                         });

TEST(PropertyListDictionary, SetReplacesInPlaceRemoveKeepsOrderAndEqualityIgnoresOrder) {
    PropertyListDictionary dictionary{{"a", 1}, {"b", 2}, {"c", 3}};
    // Starting from a, b, c: b keeps its place with the new value, removing a leaves b, c, and the
    // new key d goes to the end.
    dictionary.set("b", "two");
    // The result tells whether the key was there, so a second removal gives false.
    EXPECT_TRUE(dictionary.remove("a"));
    EXPECT_FALSE(dictionary.remove("a"));
    dictionary.set("d", 4);

    std::vector<std::string> keys;
    for (const auto& entry : dictionary)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(*dictionary.find("b"), PropertyListValue("two"));
    EXPECT_EQ(*dictionary.find("d"), PropertyListValue(4));

    PropertyListDictionary reordered{{"d", 4}, {"c", 3}, {"b", "two"}};
    EXPECT_EQ(dictionary, reordered);
    reordered.set("c", 3.0);
    EXPECT_NE(dictionary, reordered) << "an integer and a real are different values";
}

// Small dictionaries are searched in place and larger ones through a key index: every size on
// either side of the switch, growing and shrinking, finds each key and keeps insertion order.
TEST(PropertyListDictionary, FindSetAndRemoveAgreeAtEverySize) {
    for (int size : {1, 15, 16, 17, 18, 40, 200}) {
        SCOPED_TRACE(size);
        PropertyListDictionary dictionary;
        std::vector<std::string> keys;
        for (int i = 0; i < size; ++i) {
            keys.push_back("key" + std::to_string(i));
            dictionary.set(keys.back(), i);
        }
        for (int i = 0; i < size; ++i) {
            // The new value differs from the first one for every key but key0, so a set that did
            // not take effect is noticed.
            dictionary.set(keys[i], i * 10); // replaces in place
            ASSERT_NE(dictionary.find(keys[i]), nullptr);
            EXPECT_EQ(*dictionary.find(keys[i]), PropertyListValue(i * 10));
        }
        // Replacing must not add entries.
        EXPECT_EQ(dictionary.size(), static_cast<std::size_t>(size));
        EXPECT_EQ(dictionary.find("absent"), nullptr);
        EXPECT_FALSE(dictionary.remove("absent"));

        // Remove every other key from the front, across the switch back to searching in place.
        std::vector<std::string> kept;
        // Goes from 17 entries to 8, for example, and from 1 to none.
        for (int i = 0; i < size; ++i) {
            if (i % 2 == 0)
                EXPECT_TRUE(dictionary.remove(keys[i]));
            else
                kept.push_back(keys[i]);
        }
        std::vector<std::string> order;
        for (const auto& entry : dictionary)
            order.push_back(entry.first);
        EXPECT_EQ(order, kept);
        for (int i = 0; i < size; ++i) {
            // Removing an entry moves those behind it, so an index that kept old positions would
            // give a neighbour's value or find a removed key.
            const PropertyListValue* value = dictionary.find(keys[i]);
            if (i % 2 == 0) {
                EXPECT_EQ(value, nullptr);
            } else {
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(*value, PropertyListValue(i * 10));
            }
        }
        // Adding after the removals checks that the dictionary can still grow.
        dictionary.set("again", true);
        EXPECT_EQ(*dictionary.find("again"), PropertyListValue(true));
        // The copy must find keys among its own entries, whichever way it searches.
        PropertyListDictionary copy = dictionary;
        EXPECT_EQ(copy, dictionary);
        EXPECT_NE(copy.find("again"), nullptr);
    }
}

TEST(PropertyListReading, RefusesDamagedOrOversizedInput) {
    PropertyListLimits small;
    // Far less than the encoded sample, so the last case fails on its size alone although its
    // bytes are valid.
    small.maxBytes = 64;
    std::vector<std::uint8_t> valid = dataFromPropertyList(everyKind(), PropertyListFormat::Binary);
    // The trailer is found from the end of the file, so cutting five bytes makes its fields come
    // from the wrong places.
    std::vector<std::uint8_t> truncated(valid.begin(), valid.end() - 5);

    // Each level doubles the one below: 40 levels reach 2^40 leaves although the objects take only
    // 201 bytes. A limit on the size of the file could not stop this; the reader has to count the
    // values it expands.
    std::vector<std::vector<std::uint8_t>> shared; // object i holds object i + 1 twice
    for (std::uint16_t i = 0; i < 40; ++i)
        shared.push_back(
            arrayOf({static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 1)}));
    // The marker for true, a leaf that ends the chain.
    shared.push_back({0x09});
    std::vector<std::vector<std::uint8_t>> deep;
    // One reference per level this time, so the list is long and deep but does not multiply.
    for (std::uint16_t i = 0; i < 1000; ++i)
        deep.push_back(arrayOf({static_cast<std::uint16_t>(i + 1)}));
    deep.push_back(arrayOf({}));
    // The only object has index 0, so reference 5 points past the table.
    auto badReference = binaryPlist({arrayOf({5})});
    // 0xd1 is a dictionary of one entry, with its key reference followed by its value reference.
    // Both name object 1, the integer 1, which cannot be a key.
    auto numberKey = binaryPlist({{0xd1, 0, 1, 0, 1}, {0x10, 1}});
    // 0x52 is ASCII text of two characters, here an "a" and a NUL.
    auto nulKey = binaryPlist({{0xd1, 0, 1, 0, 1}, {0x52, 'a', 0}});

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PropertyListLimits limits;
        // A part of the expected error text. It shows that the intended check refused the input
        // and not some other one on the way.
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, {}, "no data"},
        {"plain text", bytesOf("hello, world"), {}, "neither binary nor XML"},
        {"later binary version",
         bytesOf("bplist15 and more bytes than a trailer needs......"),
         {},
         "version"},
        {"truncated binary", truncated, {}, "damaged binary"},
        {"reference past the objects", badReference, {}, "missing object"},
        {"array holding itself", binaryPlist({arrayOf({0})}), {}, "contains itself"},
        {"dictionary key not a string", numberKey, {}, "key is not a plain string"},
        {"dictionary key with a NUL", nulKey, {}, "key is not a plain string"},
        {"shared objects expanding", binaryPlist(shared), {}, "expands to more than"},
        {"deep binary", binaryPlist(deep), {}, "nested deeper"},
        {"deep XML", bytesOf(nestedXmlArrays(5000)), {}, "nested deeper"},
        {"unclosed XML", bytesOf("<plist><dict><key>a</key><string>b</string>"), {}, "damaged XML"},
        {"XML comment never ends", bytesOf("<plist><!-- <array>"), {}, "unterminated comment"},
        {"over the size limit", valid, small, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            propertyListFromData(c.bytes, c.limits);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "accepted";
        } catch (const PropertyListError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(PropertyListReading, AcceptsNestingUpToTheLimitInBothForms) {
    PropertyListLimits limits;
    limits.maxDepth = 20;
    // One array, wrapped 19 times by the loop, makes 20 levels: exactly the limit, and still
    // accepted.
    PropertyListValue value = PropertyListArray{};
    for (int i = 1; i < 20; ++i)
        value = PropertyListArray{value};
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary})
        EXPECT_EQ(propertyListFromData(dataFromPropertyList(value, format), limits), value);
    // Level 21, one too many.
    value = PropertyListArray{value};
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary})
        EXPECT_THROW(propertyListFromData(dataFromPropertyList(value, format), limits),
                     PropertyListError);
}

TEST(PropertyListWriting, RefusesWhatTheFormsCannotHold) {
    // 3e9 seconds after the start of 2001 fall in the year 2096, which the binary writer is
    // expected to refuse.
    Date farFuture = Date::dateWithTimeIntervalSinceReferenceDate(3e9);
    EXPECT_THROW(dataFromPropertyList(farFuture, PropertyListFormat::Binary), PropertyListError);
    // The explicit length keeps the NUL and what follows; a plain literal would end at the "a".
    EXPECT_THROW(dataFromPropertyList(std::string("a\0b", 3), PropertyListFormat::Xml),
                 PropertyListError);
    PropertyListDictionary badKey;
    // A key with a NUL must be refused when writing, just as the reading test refuses one when
    // reading.
    badKey.set(std::string("k\0", 2), 1);
    EXPECT_THROW(dataFromPropertyList(badKey, PropertyListFormat::Binary), PropertyListError);
}

TEST(PropertyListFile, WritesAtomicallyAndReportsFailuresWithThePath) {
    // The process id keeps test runs that happen at the same time out of each other's folder.
    auto folder =
        std::filesystem::temp_directory_path() / ("plist-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto path = folder / "SettingsData.plist";

    writePropertyListFile(path, everyKind(), PropertyListFormat::Xml);
    // Replaces the XML file at the same path with a binary one, so the read below must go by the
    // content and not by the file name or the earlier form.
    writePropertyListFile(path, PropertyListDictionary{{"ShowCalendar", false}},
                          PropertyListFormat::Binary);
    EXPECT_EQ(readPropertyListFile(path),
              PropertyListValue(PropertyListDictionary{{"ShowCalendar", false}}));
    // Counts everything in the folder: only the file itself may be there after two writes.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";

    try {
        // The parent folder does not exist, and the writer must report that with the path and not
        // create the folder.
        writePropertyListFile(folder / "missing" / "x.plist", everyKind(), PropertyListFormat::Xml);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const PropertyListError& error) {
        EXPECT_NE(std::string(error.what()).find("missing/x.plist"), std::string::npos);
    }

    // The temporary stream closes at the end of this statement, so the damaged text is on disk
    // before the read.
    std::ofstream(path, std::ios::trunc) << "<plist><dict><key>x</key>";
    EXPECT_THROW(readPropertyListFile(path), PropertyListError);
    EXPECT_THROW(readPropertyListFile(folder / "absent.plist"), PropertyListError);
    std::filesystem::remove_all(folder);
}

// The direct reader of the binary form reads what libplist reads, and leaves the values libplist
// does not read plainly to it, so propertyListFromData answers as libplist does.
TEST(BinaryPropertyListReading, DirectReaderAgreesWithLibplistOrLeavesTheBytesToIt) {
    PropertyListDictionary values = everyKind();
    // 300 does not fit in one byte, so the uid takes a wider form.
    values.set("uid", PropertyListUid{300});
    values.set("text", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"); // UTF-16 in the file
    // Fractions, also before 2001, must come out the same from both readers.
    values.set("fraction", Date::dateWithTimeIntervalSinceReferenceDate(600'000'000.000123));
    values.set("fractionBefore2001", Date::dateWithTimeIntervalSinceReferenceDate(-1.5));
    auto utf16 = [](std::vector<std::uint16_t> units) {
        // The count is of 16-bit units, not of characters: 0x41, 0xd83d, 0xde00, 0xe9 count as 4
        // although the middle two form one character. As with arrays, at most 14 fit in the
        // marker.
        std::vector<std::uint8_t> object = {static_cast<std::uint8_t>(0x60 | units.size())};
        for (std::uint16_t unit : units)
            object.insert(object.end(), {static_cast<std::uint8_t>(unit >> 8),
                                         static_cast<std::uint8_t>(unit & 0xff)});
        return object;
    };
    auto real = [](float value) {
        std::uint32_t bits = 0;
        // Copies the bits of the float unchanged. The marker 0x22 stands for a real of 2^2 = 4
        // bytes, which follow with the highest first.
        std::memcpy(&bits, &value, sizeof bits);
        return std::vector<std::uint8_t>{
            0x22, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    };
    // A dictionary of 20 entries whose keys 3 and 17 are one key.
    std::vector<std::vector<std::uint8_t>> manyObjects = {{0xdf, 0x10, 20}};
    // Keys are objects 1 to 20, so entry i refers to object 1 + i. Entry 17 takes 1 + 3 = 4
    // instead, the key entry 3 already uses. Twenty entries do not fit in the marker, so 0xdf is
    // followed by the count as an integer object.
    for (std::uint16_t i = 0; i < 20; ++i) {
        const std::uint16_t key = static_cast<std::uint16_t>(1 + (i == 17 ? 3 : i));
        manyObjects[0].insert(manyObjects[0].end(), {static_cast<std::uint8_t>(key >> 8),
                                                     static_cast<std::uint8_t>(key & 0xff)});
    }
    // All 20 entries share object 21, the true appended last.
    for (std::uint16_t i = 0; i < 20; ++i)
        manyObjects[0].insert(manyObjects[0].end(), {0, 21});
    for (std::uint16_t i = 0; i < 20; ++i)
        manyObjects.push_back({0x52, static_cast<std::uint8_t>('a' + i), 'k'});
    manyObjects.push_back({0x09});
    const std::vector<std::uint8_t> manyKeys = binaryPlist(manyObjects);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool direct; // read without libplist
    };
    // Integers of one, two and four bytes are unsigned in this format and those of eight bytes
    // signed, so the four in that row are 255, 65534, 2147483649 and -2. The uid past 32 bits is
    // 2^32, one more than 32 bits can hold. The date is 2^31 seconds after the start of 2001, in
    // January 2069.
    const Case cases[] = {
        {"written by libplist", dataFromPropertyList(values, PropertyListFormat::Binary), true},
        {"one object shared by two parents", binaryPlist({arrayOf({1, 1}), {0x51, 'x'}}), true},
        {"duplicate keys",
         binaryPlist({{0xd2, 0, 1, 0, 1, 0, 2, 0, 3}, {0x51, 'k'}, {0x08}, {0x09}}), true},
        {"integers of one to eight bytes",
         binaryPlist({arrayOf({1, 2, 3, 4}),
                      {0x10, 0xff},
                      {0x11, 0xff, 0xfe},
                      {0x12, 0x80, 0, 0, 1},
                      {0x13, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}}),
         true},
        {"real of four bytes", binaryPlist({real(-2.75f)}), true},
        {"real that is not a number", binaryPlist({{0x23, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0}}), false},
        {"UTF-16 with a surrogate pair", binaryPlist({utf16({0x41, 0xd83d, 0xde00, 0xe9})}), true},
        {"UTF-16 key", binaryPlist({{0xd1, 0, 1, 0, 2}, utf16({0xfc}), {0x10, 3}}), true},
        {"empty UTF-16", binaryPlist({utf16({})}), false},
        {"integer of sixteen bytes",
         binaryPlist({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}}), false},
        {"uid of three bytes", binaryPlist({{0x82, 1, 2, 3}}), false},
        {"uid of eight bytes", binaryPlist({{0x87, 0, 0, 0, 0, 0, 0, 0, 9}}), true},
        {"uid past 32 bits", binaryPlist({{0x87, 0, 0, 0, 1, 0, 0, 0, 0}}), false},
        {"lone lead surrogate", binaryPlist({utf16({0x41, 0xd800, 0x42})}), false},
        {"lone trail surrogate", binaryPlist({utf16({0xdc00, 0x42})}), false},
        {"UTF-16 NUL", binaryPlist({utf16({0x41, 0})}), false},
        {"key also a value", binaryPlist({{0xd1, 0, 1, 0, 1}, {0x51, 'k'}}), true},
        {"duplicate keys among many", manyKeys, true},
        {"ASCII text with a NUL", binaryPlist({{0x53, 'a', 0, 'b'}}), false},
        {"ASCII text with a byte past ASCII", binaryPlist({{0x52, 'a', 0xb5}}), false},
        {"date past 2069", binaryPlist({{0x33, 0x41, 0xe0, 0, 0, 0, 0, 0, 0}}), false},
    };
    const PropertyListLimits limits;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PropertyListValue> direct;
        // Leaving a value to libplist must show as an empty result, never as an exception.
        ASSERT_NO_THROW(direct = readCommonBinaryPropertyList(c.bytes, limits));
        EXPECT_EQ(direct.has_value(), c.direct);
        PropertyListValue general;
        try {
            general = readBinaryPropertyListWithLibplist(c.bytes, limits);
        } catch (const PropertyListError& error) {
            // Where libplist refuses, the direct reader must have returned nothing. There is no
            // value to compare then, so the case ends here.
            EXPECT_FALSE(direct) << "libplist refuses what the direct reader took: "
                                 << error.what();
            continue;
        }
        if (direct) {
            EXPECT_EQ(*direct, general);
        }
        // The public entry point must give the libplist value whichever reader answered.
        const PropertyListValue read = propertyListFromData(c.bytes, limits);
        // A NaN is not equal even to itself, so this case has to be checked by kind.
        if (const double* real = general.asReal(); real && std::isnan(*real)) {
            EXPECT_TRUE(read.asReal() && std::isnan(*read.asReal()));
        } else {
            EXPECT_EQ(read, general);
        }
    }
    // Damage is found before either reader looks at a value.
    const std::vector<std::uint8_t> written =
        dataFromPropertyList(values, PropertyListFormat::Binary);
    const std::vector<std::uint8_t> truncated(written.begin(), written.end() - 5);
    // Unlike an unusual value, a broken structure is an error in the direct reader itself and is
    // not passed on. The array that holds itself below counts as such.
    EXPECT_THROW(readCommonBinaryPropertyList(truncated, limits), PropertyListError);
    EXPECT_THROW(readCommonBinaryPropertyList(binaryPlist({arrayOf({0})}), limits),
                 PropertyListError);
}

// The quick reader of the common XML shape reads what libplist reads, and leaves every other
// shape (valid or not) to libplist, so propertyListFromData answers as libplist does.
TEST(XmlPropertyListReading, QuickReaderAgreesWithLibplistOrLeavesTheTextToIt) {
    PropertyListDictionary noDates = everyKind();
    // The quick reader leaves dates to libplist, so with them the first case could not be expected
    // to be read quickly.
    noDates.remove("date");
    noDates.remove("before2001");
    // Written to XML as a dictionary with the key CF$UID.
    noDates.set("uid", PropertyListUid{7});
    const std::string written =
        asText(dataFromPropertyList(PropertyListValue(noDates), PropertyListFormat::Xml));
    const std::string prolog =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
        "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    struct Case {
        const char* name;
        std::string text;
        bool quick; // read by the quick reader
    };
    // The shapes marked false are not all invalid: comments, CDATA, character references and dates
    // are proper XML that the quick reader merely passes on. A number like 010 is 8 or 10
    // depending on what the leading zero means, so libplist decides. The NUL case gives its
    // length, 35, because a plain literal would be cut at the NUL.
    const Case cases[] = {
        {"written by libplist", written, true},
        {"python's layout",
         prolog + "<dict>\n\t<key>a &amp; b</key>\n\t<array>\n\t\t<integer>-12"
                  "</integer>\n\t\t<real>-1.5e-7</real>\n\t\t<data>\n\t\tAAEC/w==\n\t\t"
                  "</data>\n\t\t<string>&lt;&gt;&quot;&apos;\r\n\xc3\xbc</string>\n\t"
                  "</array>\n</dict>\n</plist>\n",
         true},
        {"no prolog, scalar root", "<plist><string>x</string></plist>", true},
        {"octal integer", "<plist><integer>010</integer></plist>", false},
        {"hexadecimal integer", "<plist><integer>0x10</integer></plist>", false},
        {"integer of 19 digits", "<plist><integer>9223372036854775807</integer></plist>", false},
        {"real spelt as infinity", "<plist><real>+infinity</real></plist>", false},
        {"key inside an array", "<plist><array><key>k</key></array></plist>", false},
        {"duplicate keys",
         "<plist><dict><key>a</key><true/><key>b</key><true/><key>a</key><false/></dict></plist>",
         false},
        {"two keys in a row", "<plist><dict><key>a</key><key>b</key></dict></plist>", false},
        {"empty key element", "<plist><dict><key/><true/></dict></plist>", false},
        {"comment", "<plist><array><!-- note --><true/></array></plist>", false},
        {"CDATA", "<plist><string><![CDATA[<a>]]></string></plist>", false},
        {"character reference", "<plist><string>&#65;</string></plist>", false},
        {"unknown entity", "<plist><string>&nbsp;</string></plist>", false},
        {"date", "<plist><date>2001-01-02T00:00:00Z</date></plist>", false},
        {"text after the root", "<plist><true/></plist>trailing", false},
        {"attribute on a value", "<plist><string id=\"1\">x</string></plist>", false},
        {"internal subset", "<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><true/></plist>", false},
        {"unclosed", "<plist><dict><key>a</key><string>b</string>", false},
        {"NUL in a string", std::string("<plist><string>a\0b</string></plist>", 35), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto quick = readCommonXmlPropertyList(c.text, {});
        EXPECT_EQ(quick.has_value(), c.quick);
        // Stays empty when libplist refuses the text, so refusal and value can be compared in the
        // same way below.
        std::optional<PropertyListValue> reference;
        try {
            reference = readXmlPropertyListWithLibplist(c.text, {});
        } catch (const PropertyListError&) {
        }
        // Also fails when the quick reader accepts a text that libplist refuses.
        if (quick) {
            EXPECT_EQ(quick, reference);
        }
        try {
            // Works in both directions: a value where libplist gave none fails this comparison,
            // and an error where libplist gave a value fails in the handler.
            EXPECT_EQ(std::optional(propertyListFromData(bytesOf(c.text))), reference);
        } catch (const PropertyListError& error) {
            EXPECT_FALSE(reference) << error.what();
        }
    }
}

// Damaged or hostile text gives a PropertyListError, never a partial value, and no entity of a
// doctype is ever expanded.
TEST(XmlPropertyListReading, RefusesDamagedTextWholeAndExpandsNoEntity) {
    PropertyListDictionary value = everyKind();
    // Without dates the complete text is one the quick reader takes, so the cuts below begin from
    // its common shape.
    value.remove("date");
    value.remove("before2001");
    const std::string written =
        asText(dataFromPropertyList(PropertyListValue(value), PropertyListFormat::Xml));
    // Every cut of the text: refused, or (once the root is closed) the whole value.
    for (std::size_t length = 1; length < written.size(); ++length) {
        SCOPED_TRACE(length);
        try {
            // A dictionary holding only the entries before the cut would fail here.
            EXPECT_EQ(propertyListFromData(bytesOf(written.substr(0, length))),
                      PropertyListValue(value));
        } catch (const PropertyListError&) {
        }
    }
    // If expanded, &c; would become ten &b;, each ten &a;, each ten letters: 1000 characters from
    // one reference. More levels of this kind would grow tenfold each.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<plist><string>&c;</string></plist>";
    // Expanding this entity would copy a file from the machine into the string.
    const std::string external = "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                 "<plist><string>&x;</string></plist>";
    // The other texts close a dictionary or an integer with the wrong tag, or have no root value.
    // Each must be refused as a whole.
    for (const std::string& text :
         {laughs, external, std::string("<plist><dict><key>a</key></array></plist>"),
          std::string("<plist><integer>1</string></plist>"), std::string("<plist></plist>")}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(propertyListFromData(bytesOf(text)), PropertyListError);
    }
}

} // namespace
