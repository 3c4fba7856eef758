// An index path: the place of a row in a sectioned list (a table's section and row, or a picker's
// component and row). Index paths order by section, then row, so sets and sorted lists of them
// read top to bottom.
//
//   platform::IndexPath path = platform::IndexPath::indexPathForRow(3, 2); // row 3 of section 2
#pragma once

#include <compare>
#include <string>

namespace platform {

struct IndexPath {
    int section = 0;
    int row = 0;

    static constexpr IndexPath indexPathForRow(int row, int section) { return {section, row}; }

    constexpr auto operator<=>(const IndexPath&) const = default;
    constexpr bool operator==(const IndexPath&) const = default;

    std::string description() const {
        return "[" + std::to_string(section) + ", " + std::to_string(row) + "]";
    }
};

} // namespace platform
