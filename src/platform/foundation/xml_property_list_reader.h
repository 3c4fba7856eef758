// The two readers of the XML form behind propertyListFromData.
//
// Nearly every XML property list the program reads is in one common shape: what libplist, the
// platform and python's plistlib write (a prolog, a doctype without internal subset, <plist>, then
// dict, array, key, string, integer, real, true, false and data elements without attributes).
// readCommonXmlPropertyList reads that shape in one pass straight into values; it answers none for
// anything outside it (a comment, a CDATA section, a date, an entity other than the five
// predefined ones, a number in another notation, a duplicate key, text it does not expect, nesting
// past the limit ...), and the caller then reads the bytes with libplist, which reports what is
// wrong. Whatever the quick reader accepts, libplist reads to the same value (the property-list
// fuzz target of tests/fuzz checks that on arbitrary input).
#pragma once

#include "platform/foundation/property_list.h"

#include <optional>
#include <string_view>

namespace platform {

// The value of a property list in the common shape, or none when the text is in any other shape
// (valid or not). Never throws for any input.
std::optional<PropertyListValue> readCommonXmlPropertyList(std::string_view text,
                                                           const PropertyListLimits& limits);

// libplist's reading of the XML form, with the nesting checks done before it; throws
// PropertyListError for text that is not a valid property list.
PropertyListValue readXmlPropertyListWithLibplist(std::string_view text,
                                                  const PropertyListLimits& limits);

} // namespace platform
