// The two readers of the binary form behind propertyListFromData.
//
// Both first check the file's structure (offsets, lengths, references, nesting and the number of
// values it expands to) and throw PropertyListError for damaged input. readCommonBinaryPropertyList
// then reads the objects straight into values, without libplist's tree of nodes; it answers none
// for the few values libplist does not read plainly (an integer of 16 bytes, a uid of an odd size
// or past 32 bits, a real that is not a number, a date outside 32-bit seconds, ASCII text with a
// NUL or a byte past ASCII, UTF-16 text that is empty or holds a NUL character or a lone
// surrogate), and the caller reads those bytes with libplist. Whatever the direct reader accepts,
// libplist reads to the same value (the binary property-list fuzz target of tests/fuzz checks that
// on arbitrary input).
#pragma once

#include "platform/foundation/property_list.h"

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

std::optional<PropertyListValue> readCommonBinaryPropertyList(std::span<const std::uint8_t> bytes,
                                                              const PropertyListLimits& limits);

PropertyListValue readBinaryPropertyListWithLibplist(std::span<const std::uint8_t> bytes,
                                                     const PropertyListLimits& limits);

} // namespace platform
