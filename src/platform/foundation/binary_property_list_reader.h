// The two readers of the binary form behind propertyListFromData.
//
// Nearly every binary property list the program reads is a keyed archive written by libplist or
// the platform: booleans, integers of up to eight bytes, reals, ASCII and UTF-16 strings, data,
// references (UIDs) of up to four bytes, arrays and dictionaries. readCommonBinaryPropertyList
// reads that shape straight from the bytes into values, without building libplist's tree first;
// it answers none for anything else (a date, a sixteen-byte integer, a string holding a NUL or a
// byte above 127 in its ASCII form, a UTF-16 string with a lone surrogate, a longer UID ...), and
// the caller then reads the bytes with libplist. Whatever the quick reader accepts, libplist
// reads to the same value.
#pragma once

#include "platform/foundation/property_list.h"

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// The value of a binary property list in the common shape, or none in any other shape (valid or
// not). Throws PropertyListError, as propertyListFromData does, for bytes whose structure is
// damaged or past the limits.
std::optional<PropertyListValue> readCommonBinaryPropertyList(std::span<const std::uint8_t> bytes,
                                                              const PropertyListLimits& limits);

// libplist's reading of the binary form, after the same structure checks; throws
// PropertyListError for bytes that are not a valid binary property list.
PropertyListValue readBinaryPropertyListWithLibplist(std::span<const std::uint8_t> bytes,
                                                     const PropertyListLimits& limits);

} // namespace platform
